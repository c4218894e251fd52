// Previewing one file of the list below the preview area: a double-click on its
// line, or [Space] with the caret on it. The list stays as it is.

#include "app/Unit1.h"

#include "archive/ArchiveNaming.h"
#include "archive/plArchiever7ZIP.h"
#include "archive/plArchieverLZH.h"
#include "platform/ArchivePack.h"
#include "platform/ArchiveRules.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/FolderList.h"
#include "shell/Shortcuts.h"

#include <QCoreApplication>
#include <QFile>
#include <stdexcept>

namespace quillet {

void TQuilletMainForm::MemoFileNameListDblClick() {
    const int index = MemoFileNameList->CaretLine();
    if (index < 0 || index >= MemoFileNameList->LineCount())
        return;
    // The list is the one being built: a click waits for nothing and does nothing.
    if (previewBuilding_)
        return;
    const BuildScope building(this);
    const QString line = MemoFileNameList->Line(index);
    const QString name = NameOfListLine(line);
    if (IsFolder(SelectedItem)) {
        if (size_t(index) < listedPaths_.size())
            PreviewFolderMember(listedPaths_[size_t(index)], name);
    } else {
        const int backEnd = ArchiveBackEnd(AsciiLower(ExtractFileExt(SelectedItem)));
        if (backEnd >= 0)
            PreviewArchiveMember(backEnd, line, StoredNameOfLine(index, name));
    }
    QCoreApplication::processEvents();
    Panel1->setFocus();
}

void TQuilletMainForm::MemoFileNameListKeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
    if (key == Qt::Key_Space)
        MemoFileNameListDblClick();
}

// The stored name behind a line: the line shows it with line breaks replaced.
QString TQuilletMainForm::StoredNameOfLine(int index, const QString& shown) const {
    return size_t(index) < archiveNames_.size() ? archiveNames_[size_t(index)] : shown;
}

void TQuilletMainForm::PreviewArchiveMember(int backEnd, const QString& line, const QString& name) {
    const QString saved = SelectedItem;
    const qsizetype dot = line.indexOf(u'.');
    if (dot >= 0 && !IsNoPreviewExtension(AsciiLower(ExtractFileExt(name)))) {
        if (!ExtractArchiveMember(backEnd, line.left(dot).toInt(), name))
            return;
    } else if (dot >= 0) {
        SelectedItem = name;
        ShowCannotPreview(QString());
    }
    SelectedItem = saved;
    MenuRun->setEnabled(false);
    setWindowTitle(DisplayName(ExtractFileName(saved)) + QStringLiteral("のプレビュー"));
    // The name as its line shows it: decoded, on one line.
    PanelFileNameList->SetCaption(dot >= 0 ? NameOfListLine(line) : QString());
}

// Extracts the member anew and previews it; false when an adapter could not
// extract it, with the archive's card shown.
bool TQuilletMainForm::ExtractArchiveMember(int backEnd, int number, const QString& name) {
    const QString saved = SelectedItem;
    const QString target = ExtractToDir + PathDelim + name;
    const bool inside = !RelativeTargetPath(name, true).isEmpty();
    if (backEnd == ArchiveUnzipper || backEnd == ArchiveCabinet) {
        // A name that leaves the work folder is a member that cannot be extracted.
        if (!inside)
            throw std::runtime_error(
                QStringLiteral("書庫の外を指す名前のファイルは取り出せません: %1")
                    .arg(DisplayName(name))
                    .toStdString());
        RemoveExtractedCopy(target);
        TAbArchive* archive =
            backEnd == ArchiveUnzipper ? static_cast<TAbArchive*>(AbUnZipper1) : AbCabExtractor1;
        if (!archive)
            throw std::runtime_error("書庫が開かれていません。");
        archive->ExtractAt(number, QString());
    } else {
        bool unpacked = false;
        if (inside) {
            RemoveExtractedCopy(target);
            try {
                QString message;
                TplArchiever* archiever =
                    backEnd == ArchiveLzh ? static_cast<TplArchiever*>(LLhaArch) : L7ZipArch;
                unpacked =
                    archiever && archiever->UnPackFiles(SelectedItem, ExtractToDir, name, message);
            } catch (const std::exception&) {
                unpacked = true; // errors of the call are ignored: the preview goes ahead
            }
        }
        if (!unpacked) {
            ShowCannotPreview(QString());
            SelectedItem = saved;
            MenuRun->setEnabled(false);
            return false;
        }
    }
    QCoreApplication::processEvents();
    ShowFilePreview(target, -1, true);
    return true;
}

// An earlier copy of the member goes before it is extracted again.
void TQuilletMainForm::RemoveExtractedCopy(const QString& target) {
    if (!IsExistingFile(target))
        return;
    QFile copy(target);
    if (!copy.remove())
        throw std::runtime_error(QStringLiteral("ファイルを削除できません: %1\n%2")
                                     .arg(DisplayName(target), copy.errorString())
                                     .toStdString());
}

// Path keeps the name's exact bytes; Name is the line's text.
void TQuilletMainForm::PreviewFolderMember(const QString& path, const QString& name) {
    const QString saved = SelectedItem;
    if (IsNoPreviewExtension(AsciiLower(ExtractFileExt(path)))) {
        SelectedItem = path;
        ShowCannotPreview(QString());
    } else if (!IsShortcutFileName(ExtractFileName(path))) {
        ShowFilePreview(path, -1, true);
    } else {
        PreviewShortcutMember(path);
    }
    SelectedItem = saved;
    MenuRun->setEnabled(true);
    setWindowTitle(DisplayName(ExtractFileName(saved)) + QStringLiteral("のプレビュー"));
    PanelFileNameList->SetCaption(name);
}

// A target that is no file (a folder, or missing) reads "cannot preview"; a
// program's or an archive's target shows its card.
void TQuilletMainForm::PreviewShortcutMember(const QString& shortcut) {
    const QString target = ResolveShortcut(shortcut);
    if (IsExistingFile(target) && !IsNoPreviewExtension(AsciiLower(ExtractFileExt(target)))) {
        ShowFilePreview(target, -1, true);
        return;
    }
    SelectedItem = target;
    ShowCannotPreview(QString());
}

} // namespace quillet
