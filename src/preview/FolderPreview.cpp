// A folder's preview: the list of every file in its tree, and one file in the
// whole area or the first four previewable files in the quarters.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/Paths.h"
#include "preview/FolderList.h"
#include "shell/Shortcuts.h"

namespace quillet {

namespace {

bool Previewable(const QString& path) {
    return !IsNoPreviewExtension(AsciiLower(FileExtOf(path)));
}

bool IsShortcut(const QString& path) {
    return IsShortcutFileName(ExtractFileName(path));
}

} // namespace

void TQuilletMainForm::ShowFolderPreview(const QString& folder) {
    SelectedItem = folder;
    PanelFileNameList->SetCaption(QStringLiteral("格納されているファイル:"));
    FolderWalkCut cut;
    const std::vector<FolderFile> files = CollectFolderFiles(folder, &cut);
    QStringList lines = FolderListLines(files, &listedPaths_);
    // The note comes after every file's line, so the lines keep their numbers.
    if (const QString note = FolderWalkNote(cut); !note.isEmpty())
        lines.append(note);
    MemoFileNameList->SetLines(std::move(lines));
    if (files.empty()) {
        if (!IsMediaPlayerShowing)
            CloseMediaPlayer();
        ShowCannotPreview(QString());
    } else if (files.size() == 1) {
        ShowOneFolderFile(files.front());
    } else {
        ShowFolderQuarters(files);
    }
    SelectedItem = folder;
    MenuRun->setEnabled(true);
}

// A single file fills the area; a shortcut only when its target can be previewed.
void TQuilletMainForm::ShowOneFolderFile(const FolderFile& file) {
    if (!Previewable(file.path)) {
        ShowCannotPreview(QString());
    } else if (!IsShortcut(file.path)) {
        ShowFilePreview(file.path, -1, true);
    } else {
        const QString target = ResolveShortcut(file.path);
        if (IsExistingFile(target) && Previewable(target))
            ShowFilePreview(target, -1, true);
        else
            ShowCannotPreview(QString());
    }
}

void TQuilletMainForm::ShowFolderQuarters(const std::vector<FolderFile>& files) {
    int slot = 0;
    for (const FolderFile& file : files) {
        if (slot == 4)
            break;
        if (!Previewable(file.path))
            continue;
        if (IsShortcut(file.path))
            ShowShortcutInQuarter(file.path, slot);
        else
            ShowFilePreview(file.path, slot, true);
        ++slot;
    }
    if (slot == 0)
        ShowCannotPreview(QString());
}

// A shortcut's existing target goes to the quarter whatever it is; a shortcut
// whose target is missing shows its own card there.
void TQuilletMainForm::ShowShortcutInQuarter(const QString& shortcut, int slot) {
    const QString target = ResolveShortcut(shortcut);
    if (IsExistingFile(target)) {
        ShowFilePreview(target, slot, true);
        return;
    }
    const PaintHold::Scope hold = HoldPreviewArea();
    if (slot == 0)
        HideAllPreviews();
    ShowInfoCard(shortcut, slot);
    if (slot == 0)
        ActivateMainWindow();
}

} // namespace quillet
