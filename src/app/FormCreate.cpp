// The main window's creation, first idle event and activation.

#include "app/Unit1.h"

#include "platform/Associations.h"
#include "platform/KnownFolders.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "shell/Shortcuts.h"
#include "shell/UsageHint.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

namespace quillet {

namespace {

constexpr int ReceiverId = 1000;

} // namespace

TQuilletMainForm::TQuilletMainForm(QWidget* parent, OsVersionQuery osVersions)
    : QMainWindow(parent), osVersions_(std::move(osVersions)) {
    BuildDesignedControls();
    // An error in a creation step ends the steps there; the window still opens.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
    // A window without its slots could not show any preview.
    if (!AImgPreview[0])
        BuildSlots();
}

void TQuilletMainForm::FormCreate() {
    DetectWindowsVersion();
    IsStart = true;
    Folda = IncludeTrailingDelimiter(QFileInfo(RunningProgramPath()).absolutePath());
    const QString docs = KnownFolderPath(KnownFolder::Documents);
    const QString data = docs + QStringLiteral("/Vantreel/QuilletData");
    if (docs.isEmpty() || !QDir().mkpath(data))
        throw std::runtime_error(
            QStringLiteral("データフォルダを作成できません: %1").arg(data).toStdString());
    DataFolda = IncludeTrailingDelimiter(data);
    EditReceve->setProperty("controlId", ReceiverId);
    BuildSlots();
    const QString desktop = KnownFolderPath(KnownFolder::Desktop);
    DeskTopFoldaName = desktop.isEmpty() ? QString() : IncludeTrailingDelimiter(desktop);
    InstallKeyboardHook();
    WarnAboutMissingPlayers();
    LoadSettings();
    FindShortcutStates();
    BuildUsageHint();
    Label1->show();
    CenterLabel1();
    PanelPreview->move(width() + 5, PanelPreview->y());
}

void TQuilletMainForm::DetectWindowsVersion() {
    IsWin10 = IsVersion10(osVersions_(), IsWin10);
}

void TQuilletMainForm::WarnAboutMissingPlayers() {
    const unsigned flags = MB_TOPMOST | MB_ICONINFORMATION;
    WavExeFile = FindAssociatedExe(QStringLiteral(".wav"));
    if (WavExeFile.isEmpty())
        MessageBoxW(this,
                    QStringLiteral("サウンドファイルのプレビューは再生できない可能性があります。"),
                    QStringLiteral("Quillet"), flags);
    AviExeFile = FindAssociatedExe(QStringLiteral(".avi"));
    if (AviExeFile.isEmpty())
        MessageBoxW(this,
                    QStringLiteral("ビデオファイルのプレビューは表示できない可能性があります。"),
                    QStringLiteral("Quillet"), flags);
}

QString TQuilletMainForm::ConfigFile() const {
    return DataFolda + QStringLiteral("config.ini");
}

// The window's size is stored without the window manager's frame, which is not
// ours and differs between desktops.
void TQuilletMainForm::LoadSettings() {
    const QString file = ConfigFile();
    if (!QFileInfo::exists(file))
        return;
    MenuNoPreviewByKey->setChecked(
        ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), false, file));
    const QSize around = size() - centralWidget()->size(); // the menu bar
    // Never larger than the screen can show: a huge stored size would only cost
    // memory and time.
    const QSize most = screen()->availableGeometry().size();
    const int w =
        ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), width(), file);
    resize(std::min(w, most.width()), height());
    const int h =
        ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), height(), file);
    resize(width(), std::min(h, most.height()));
    // A window not shown yet lays out its client area, and gets its resize
    // events, only when it is shown; the usage hint is laid out before that.
    SetClientSize(width() - around.width(), height() - around.height());
    FormResize();
}

void TQuilletMainForm::FindShortcutStates() {
    const QString program = RunningProgramPath();
    const QString startup = KnownFolderPath(KnownFolder::Startup);
    if (!startup.isEmpty()) {
        StartupLinkFilePath = FindShortcutTo(program, startup);
        MenuStartup->setText(StartupLinkFilePath.isEmpty()
                                 ? QStringLiteral("スタートアップに登録(&U)")
                                 : QStringLiteral("スタートアップから削除(&U)"));
    }
    // Without a desktop folder there is no desktop shortcut to find.
    const bool onDesktop =
        !DeskTopFoldaName.isEmpty() &&
        !FindShortcutTo(program, ExcludeTrailingDelimiter(DeskTopFoldaName)).isEmpty();
    if (onDesktop) {
        MenuCreateShortcut->setEnabled(false);
        MenuNoPreviewByKey->setEnabled(true);
    } else {
        MenuCreateShortcut->setEnabled(true);
        MenuNoPreviewByKey->setChecked(false);
        MenuNoPreviewByKey->setEnabled(false);
    }
}

void TQuilletMainForm::BuildUsageHint() {
    Label1->SetCaption(
        StartupUsageHint(MenuNoPreviewByKey->isChecked(), MenuCreateShortcut->isEnabled()));
}

void TQuilletMainForm::FormShow() {
    Panel1->setFocus();
}

void TQuilletMainForm::showEvent(QShowEvent* event) {
    if (!shownOnce_) {
        shownOnce_ = true;
        CenterOnScreen();
    }
    QMainWindow::showEvent(event);
    FormShow();
}

void TQuilletMainForm::CenterOnScreen() {
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TQuilletMainForm::ApplicationEvents1Idle() {
    if (!IsStart)
        return;
    const QString arg = FirstArgument;
    if (arg == u"/S")
        setWindowState(Qt::WindowMinimized);
    else if (!arg.isEmpty())
        PreviewPath(arg);
    IsStart = false;
}

void TQuilletMainForm::EditReceveChange() {
    const QString text = EditReceve->text();
    if (!text.isEmpty())
        PreviewPath(text);
}

bool TQuilletMainForm::IsPreviewSettled() const {
    for (const TWebBrowser* view : AWebBrowserPreview) {
        if (view->isVisible() && (view->ReadyState() < 4 || !view->IsPainted()))
            return false;
    }
    return true;
}

} // namespace quillet
