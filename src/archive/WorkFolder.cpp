// The work folder where archive members are extracted (beside the program, or in
// the user's cache when the program folder cannot be written): made anew for
// every archive, emptied of earlier archives, removed at close, and what a
// killed instance left there removed at the next start.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/FolderRemoval.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "preview/FolderList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace quillet {

QString TQuilletMainForm::WorkHome() const {
    return WorkHomeFor(Folda, IsWritableFolder(Folda), KnownFolderPath(KnownFolder::Cache));
}

QString TQuilletMainForm::WorkFolder() const {
    return WorkHome() + QStringLiteral("Zip");
}

void TQuilletMainForm::PrepareWorkFolder() {
    if (!IsMediaPlayerShowing)
        CloseMediaPlayer();
    ShowCannotPreview(QStringLiteral("プレビュー表示中..."));
    MemoFileNameList->clear();
    listedPaths_.clear();
    archiveNames_.clear();
    const QString work = WorkFolder();
    if (IsFolder(work)) {
        DeleteFilesDirectlyIn(work);
        RemoveTreeQuietly(work);
        QCoreApplication::processEvents();
    }
    QDir().mkpath(ExtractToDir);
}

void TQuilletMainForm::ClaimWorkHome() {
    workHomeClaim_ = WorkHomeClaim::Take(WorkHome(), [this] {
        RemoveTreeQuietly(WorkFolder()); // a link there goes as a link
        QFile::remove(ConverterOutputFile());
    });
}

int TQuilletMainForm::CountPreviewableExtracted() const {
    int count = 0;
    for (const FolderFile& file : CollectFolderFiles(ExtractToDir))
        count += !IsNoPreviewExtension(AsciiLower(ExtractFileExt(file.path)));
    return count;
}

void TQuilletMainForm::ShowExtractedFiles(const QString& archive) {
    const std::vector<FolderFile> files = CollectFolderFiles(ExtractToDir);
    SelectedItem = archive;
    MenuRun->setEnabled(false);
    if (files.empty()) {
        ShowCannotPreview(QString());
        return;
    }
    if (files.size() == 1) {
        ShowFilePreview(files.front().path, -1, true);
        SelectedItem = archive;
        MenuRun->setEnabled(false);
        return;
    }
    int slot = 0;
    for (const FolderFile& file : files) {
        if (ExtractFileExt(file.path).isEmpty())
            continue;
        if (slot > 3)
            break;
        ShowFilePreview(file.path, slot++, true);
    }
}

void TQuilletMainForm::RemoveWorkFolder() {
    try {
        const QString home = WorkHome();
        const QString work = home + QStringLiteral("Zip");
        if (IsFolder(work)) {
            HideAllPreviews();
            DeleteFilesDirectlyIn(work);
            RemoveTreeQuietly(work);
        }
        // The folder in the user's cache goes too once empty.
        if (home != Folda)
            QDir().rmdir(home);
    } catch (...) {
        // Closing never reports: what cannot be deleted stays.
    }
}

} // namespace quillet
