// An archive in the single preview: its stored files listed below the preview
// area, the first previewable ones extracted into the work folder and shown.

#include "app/Unit1.h"

#include "archive/ArchiveNaming.h"
#include "archive/plArchiever7ZIP.h"
#include "archive/plArchieverLZH.h"
#include "platform/ArchivePack.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "preview/FolderList.h"

#include <QCoreApplication>

namespace quillet {

namespace {

// Equals the number of preview slots, so extraction stops once there is enough to fill them.
constexpr int ShownMembers = 4;

bool IsPreviewableName(const QString& name) {
    return !IsNoPreviewExtension(AsciiLower(ExtractFileExt(name)));
}

} // namespace

// ExtractToDir is set before any back end runs, because each one extracts into it and the member
// preview later builds its target paths from it.
void TQuilletMainForm::ShowArchivePreview(const QString& path, PreviewRow row) {
    ExtractToDir = ArchiveExtractFolder(WorkHome(), path);
    PrepareWorkFolder();
    bool listed = false;
    switch (row) {
    case PreviewRow::Cab:
        listed = ListWithCabExtractor(path);
        break;
    case PreviewRow::Lzh:
    case PreviewRow::SevenZip:
        if (!ListWithArchiever(path, row)) {
            ShowArchiveFailure(path);
            // Must follow ShowArchiveFailure, which sets SelectedItem to the path. A failed LZH or
            // 7z archive thus ends with no selection, while the failure branch below keeps the
            // path.
            SelectedItem.clear();
            return;
        }
        listed = true;
        break;
    default:
        // A new component for each archive, so that the ForceType and ArchiveType set for a tar or
        // bz2 do not carry over to a zip. It stays alive afterwards for ExtractArchiveMember.
        delete AbUnZipper1;
        AbUnZipper1 = new TAbUnZipper(this);
        listed = ListWithUnzipper(AbUnZipper1, path, ExtractToDir, QString());
        break;
    }
    if (!listed) {
        ShowArchiveFailure(path);
        return;
    }
    ShowExtractedFiles(path);
}

void TQuilletMainForm::ShowArchiveFailure(const QString& path) {
    if (!IsMediaPlayerShowing)
        CloseMediaPlayer();
    SelectedItem = path;
    ShowCannotPreview(QString());
    Panel1->setFocus();
    MenuRun->setEnabled(false);
}

// The list lines of a pack component: its item index, gaps where a name has no extension.
void TQuilletMainForm::ListPackItems(const TAbArchive& archive) {
    QStringList lines;
    lines.reserve(archive.Count());
    archiveNames_.clear();
    archiveNames_.reserve(size_t(archive.Count()));
    for (int i = 0; i < archive.Count(); ++i) {
        const QString& name = archive.Items(i).FileName;
        if (!HasExtension(name))
            continue;
        // The line carries the item index, not the line number, since ExtractArchiveMember passes
        // that number to ExtractAt. If item 0 has no extension and item 1 is "a.txt", the first
        // line carries 1.
        lines << ListLine(i, name);
        // Pushed together with the line, so that StoredNameOfLine finds the name by line number
        // although item indexes have gaps.
        archiveNames_.push_back(name);
    }
    MemoFileNameList->SetLines(std::move(lines));
}

// Sets the component up by extension, lists the items and extracts previewable ones up to the
// limit. Any exception, even from a single member, turns the whole result into false.
bool TQuilletMainForm::ListWithUnzipper(TAbUnZipper* unzipper, const QString& path,
                                        const QString& base, const QString& password) {
    try {
        const QString ext = AsciiUpper(ExtractFileExt(path));
        unzipper->TempDirectory = KnownFolderPath(KnownFolder::Temp);
        unzipper->BaseDirectory = base;
        unzipper->Password = password.toUtf8();
        if (ext == u".ZIP") {
            unzipper->ExtractOptions = eoCreateDirs | eoRestorePath;
            unzipper->SetFileName(path);
        } else if (ext == u".TAR") {
            // The type is forced before SetFileName, so the component already has it when it
            // receives the file.
            unzipper->ForceType = true;
            unzipper->ArchiveType = atTar;
            unzipper->SetFileName(path);
            unzipper->ExtractOptions = eoCreateDirs | eoRestorePath;
        } else if (ext == u".BZ2") {
            unzipper->ForceType = true;
            unzipper->ArchiveType = atBzip2;
            unzipper->SetFileName(path);
            unzipper->ExtractOptions = eoCreateDirs;
            // A bz2 is unpacked whole and returns here, so no list lines are made for it.
            unzipper->ExtractFiles(QStringLiteral("*.*"));
            return true;
        }
        if (unzipper->Count() >= 1)
            ListPackItems(*unzipper);
        for (int i = 0; i < unzipper->Count(); ++i) {
            if (!IsPreviewableName(unzipper->Items(i).FileName))
                continue;
            unzipper->ExtractAt(i, QString());
            QCoreApplication::processEvents();
            // The limit goes by what CountPreviewableExtracted reports, not by the number of
            // ExtractAt calls.
            if (CountPreviewableExtracted() >= ShownMembers)
                break;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQuilletMainForm::ListWithCabExtractor(const QString& path) {
    if (!AbCabExtractor1)
        AbCabExtractor1 = new TAbCabExtractor(this);
    TAbCabExtractor* cab = AbCabExtractor1;
    cab->TempDirectory = KnownFolderPath(KnownFolder::Temp);
    cab->BaseDirectory = ExtractToDir;
    cab->ExtractOptions = eoCreateDirs | eoRestorePath;
    // Outside any try block here: an exception from opening the cabinet passes through to the
    // caller instead of becoming false.
    cab->SetFileName(path);
    // A cabinet without items counts as a failure, whereas ListWithUnzipper returns true for an
    // empty archive.
    if (cab->Count() <= 0)
        return false;
    ListPackItems(*cab);
    for (int i = 0; i < cab->Count(); ++i) {
        if (!IsPreviewableName(cab->Items(i).FileName))
            continue;
        try {
            cab->ExtractAt(i, QString());
        } catch (const std::exception&) {
            // A member that cannot be extracted is passed over.
        }
        QCoreApplication::processEvents();
        if (CountPreviewableExtracted() >= ShownMembers)
            break;
    }
    return true;
}

// Creates each adapter on first use and keeps it, as ExtractArchiveMember needs the same one
// later. Every row other than Lzh gets the 7z adapter, so callers pass only Lzh or SevenZip.
TplArchiever* TQuilletMainForm::ArchieverFor(PreviewRow row) {
    if (row == PreviewRow::Lzh) {
        if (!LLhaArch)
            LLhaArch = new TplArchieverLZH(this);
        return LLhaArch;
    }
    if (!L7ZipArch)
        L7ZipArch = new TplArchiever7ZIP(this);
    return L7ZipArch;
}

bool TQuilletMainForm::ListWithArchiever(const QString& path, PreviewRow row) {
    try {
        TplArchiever* archiever = ArchieverFor(row);
        QStringList names;
        if (!archiever->GetFileNames(path, names))
            return false;
        QStringList lines;
        lines.reserve(names.size());
        for (qsizetype i = 0; i < names.size(); ++i)
            lines << ListLine(i, names[i]);
        // No name is left out here, unlike in ListPackItems, so line number, list number and index
        // in archiveNames_ all agree.
        archiveNames_.assign(names.begin(), names.end());
        MemoFileNameList->SetLines(std::move(lines));
        QCoreApplication::processEvents();
        int extracted = 0;
        for (const QString& name : names) {
            if (!IsPreviewableName(name))
                continue;
            QString message;
            // Adds up the adapter's return values, so a member that yields 0 does not use up the
            // limit: with 1, 0, 1, 1, 1 the loop stops after the fifth previewable name.
            extracted += archiever->UnPackFiles(path, ExtractToDir, name, message);
            QCoreApplication::processEvents();
            if (extracted >= ShownMembers)
                break;
        }
        return true;
    } catch (const std::exception&) {
        // The caller answers false with the failure card, so errors from the adapter do not travel
        // further.
        return false;
    }
}

} // namespace quillet
