// The one entry of the preview engine: folder, shortcut or file, and which
// presentation a file gets.

#include "app/Unit1.h"

#include "platform/Associations.h"
#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "shell/Shortcuts.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTimer>

namespace quillet {

namespace {

// Every request as it is built or left to wait, one line each, for tests and
// bug reports: QUILLET_VERBOSE set and QT_LOGGING_RULES="quillet.preview.debug=true".
Q_LOGGING_CATEGORY(PreviewTrace, "quillet.preview", QtWarningMsg)

// Names resolved as shortcuts: exact comparison, letter case included.
bool IsShortcutExtension(const QString& ext) {
    return ext == u".lnk" || ext == u".desktop";
}

} // namespace

TQuilletMainForm::BuildScope::BuildScope(TQuilletMainForm* form) : form_(form) {
    form_->previewBuilding_ = true;
}

// The newest request that waited runs once the current preview has finished,
// unless a request built before it got its turn, which is newer still.
TQuilletMainForm::BuildScope::~BuildScope() {
    form_->previewBuilding_ = false;
    if (form_->hasPendingPreview_) {
        QTimer::singleShot(0, form_, [f = form_] {
            if (!f->hasPendingPreview_)
                return;
            f->hasPendingPreview_ = false;
            f->PreviewPath(QString(f->pendingPreview_));
        });
    }
}

void TQuilletMainForm::PreviewPath(const QString& path) {
    // A request that arrives while a preview is being built waits; the newest one
    // runs when the current preview has finished.
    if (previewBuilding_) {
        qCDebug(PreviewTrace).noquote() << "defer" << path;
        pendingPreview_ = path;
        hasPendingPreview_ = true;
        return;
    }
    qCDebug(PreviewTrace).noquote() << "build" << path;
    hasPendingPreview_ = false; // a request still waiting came before this one
    const BuildScope building(this);
    // The area paints once, when the request has placed its content.
    const PaintHold::Scope hold = HoldPreviewArea();
    DoPreviewPath(path);
}

void TQuilletMainForm::DoPreviewPath(const QString& path) {
    setWindowTitle(DisplayName(ExtractFileName(path)) + QStringLiteral("のプレビュー"));
    SelectedItem.clear();
    if (IsFolder(path)) {
        ShowFolderPreview(path);
        return;
    }
    if (!IsShortcutExtension(ExtractFileExt(path))) {
        ShowFilePreview(path, -1, false);
        return;
    }
    const QString target = ResolveShortcut(path);
    if (target.isEmpty()) {
        if (!IsMediaPlayerShowing)
            CloseMediaPlayer();
        ShowCannotPreview(QString());
        SelectedItem.clear();
        MenuRun->setEnabled(false);
    } else if (IsFolder(target)) {
        ShowFolderPreview(target);
    } else {
        ShowFilePreview(target, -1, false);
    }
}

void TQuilletMainForm::ShowSingleCard(const QString& path) {
    if (!IsMediaPlayerShowing)
        CloseMediaPlayer();
    SelectedItem = path;
    ShowCannotPreview(QString());
    MenuRun->setEnabled(true);
}

void TQuilletMainForm::ShowQuarterCard(const QString& path, int slot) {
    const PaintHold::Scope hold = HoldPreviewArea();
    if (slot == 0)
        ClearingStep();
    ShowInfoCard(path, slot);
    if (slot == 0)
        ActivateMainWindow();
}

void TQuilletMainForm::ShowFilePreview(const QString& path, int slot, bool keepFileList) {
    struct FocusPanel1 {
        TPanel* panel;
        ~FocusPanel1() { panel->setFocus(); }
    } focus{Panel1};

    const QString lowerExt = AsciiLower(ExtractFileExt(path));
    if (slot == -1) {
        Is4FilesShowing = false;
        if (!keepFileList) {
            MemoFileNameList->clear();
            listedPaths_.clear();
            PanelFileNameList->SetCaption(QStringLiteral("格納されているファイル:"));
        }
        switch (PrepareSingle(path, lowerExt)) {
        case SinglePreparation::EmptyPath:
            ShowSingleCard(path);
            MenuRun->setEnabled(false);
            return;
        case SinglePreparation::ProgramCard:
            ShowSingleCard(path);
            return;
        case SinglePreparation::NoExtensionCard:
            ShowSingleCard(path);
            SelectedItem.clear();
            MenuRun->setEnabled(false);
            return;
        case SinglePreparation::Table:
            break;
        }
    } else {
        Is4FilesShowing = true;
        if (QuarterCardOnly(lowerExt)) {
            ShowQuarterCard(path, slot);
            return;
        }
    }

    // Named pipes, sockets and devices are never read: they would block or never end.
    if (KindOfPath(path) == PathKind::Special) {
        if (slot == -1)
            ShowSingleCard(path);
        else
            ShowQuarterCard(path, slot);
        return;
    }

    const RowProbes probes{
        [&] { return !WavExeFile.isEmpty() && FindFileExecutable(path) == WavExeFile; },
        [&] { return !AviExeFile.isEmpty() && FindFileExecutable(path) == AviExeFile; },
        [&] { return QFileInfo::exists(Folda + QStringLiteral("xdoc2txt")); },
    };
    PresentRow(ChoosePreviewRow(AsciiLower(ExtractFileName(path)), lowerExt, probes), path, slot);
}

} // namespace quillet
