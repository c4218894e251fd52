// Previewing one file of the list below the preview area: a double-click on its
// line, or [Space] with the caret on it. The list stays as it is.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/FolderList.h"
#include "shell/Shortcuts.h"

#include <QCoreApplication>

namespace quillet {

void TQuilletMainForm::MemoFileNameListDblClick() {
    const int index = MemoFileNameList->CaretLine();
    if (index < 0 || index >= MemoFileNameList->LineCount())
        return;
    const QString name = NameOfListLine(MemoFileNameList->Line(index));
    // The list of an archive previews nothing until its back ends extract members.
    if (IsFolder(SelectedItem) && size_t(index) < listedPaths_.size())
        PreviewFolderMember(listedPaths_[size_t(index)], name);
    QCoreApplication::processEvents();
    Panel1->setFocus();
}

void TQuilletMainForm::MemoFileNameListKeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
    if (key == Qt::Key_Space)
        MemoFileNameListDblClick();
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
