// The commands of the menu bar: start-up registration, the desktop shortcut,
// the [Space] option, opening the current item, help and the about window.

#include "app/Unit1.h"

#include "platform/KnownFolders.h"
#include "platform/MessageBox.h"
#include "platform/OpenDefault.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/TrustedLauncher.h"
#include "shell/Shortcuts.h"
#include "shell/Unit2.h"
#include "shell/UsageHint.h"

#include <QFile>

namespace quillet {

namespace {

// The menu text doubles as the state of the command: MenuStartupClick registers only while the
// item shows exactly RegisterCaption, and any other text means remove.
const QString RegisterCaption = QStringLiteral("スタートアップに登録(&U)");
const QString UnregisterCaption = QStringLiteral("スタートアップから削除(&U)");
const QString ShortcutName = QStringLiteral("Quillet");
constexpr unsigned TopmostInformation = MB_TOPMOST | MB_ICONINFORMATION;

void Tell(QWidget* owner, const QString& text, unsigned flags) {
    MessageBoxW(owner, text, QString::fromUtf16(ApplicationTitle), flags);
}

} // namespace

// Toggles the autostart entry, except while IsStart is set, when a click does nothing. The caption
// changes only after the file operation succeeded, so a failed attempt leaves the item ready to
// repeat the same action.
void TQuilletMainForm::MenuStartupClick() {
    if (IsStart)
        return;
    if (MenuStartup->text() != RegisterCaption) {
        if (QFile::remove(StartupLinkFilePath)) {
            ShowMessage(QStringLiteral("スタートアップから削除しました。"));
            MenuStartup->setText(RegisterCaption);
        } else {
            ShowMessage(QStringLiteral("スタートアップから削除できませんでした。"));
        }
        return;
    }
    const QString startup = KnownFolderPath(KnownFolder::Startup);
    const QString program = RunningProgramPath();
    if (startup.isEmpty() || !CreateShortcut(program, startup, ShortcutName)) {
        Tell(this, QStringLiteral("スタートアップに登録できませんでした。"), MB_ICONINFORMATION);
        return;
    }
    // CreateShortcut reports only success, so the path is computed again from the same three
    // arguments. The remove branch deletes exactly this file.
    StartupLinkFilePath = ShortcutFilePath(program, startup, ShortcutName);
    Tell(this, QStringLiteral("スタートアップに登録しました。"), MB_ICONINFORMATION);
    MenuStartup->setText(UnregisterCaption);
}

void TQuilletMainForm::MenuCreateShortcutClick() {
    const QString program = RunningProgramPath();
    const QString desktop = ExcludeTrailingDelimiter(DeskTopFoldaName);
    if (!CreateShortcut(program, desktop, ShortcutName)) {
        Tell(this, QStringLiteral("ショートカットの作成に失敗しました。"), TopmostInformation);
        return;
    }
    // Needs the file that CreateShortcut has just saved, so it comes after the success check.
    MarkLauncherTrusted(ShortcutFilePath(program, desktop, ShortcutName));
    // The enabled state is read again by MenuNoPreviewByKeyClick as the answer to whether the hint
    // should still advise making a shortcut.
    MenuCreateShortcut->setEnabled(false);
    MenuNoPreviewByKey->setEnabled(true);
    UpdateUsageHint(false);
}

void TQuilletMainForm::MenuNoPreviewByKeyClick() {
    if (IsStart)
        return;
    // The tick is flipped first because both the hint and the stored value are taken from the new
    // state.
    MenuNoPreviewByKey->setChecked(!MenuNoPreviewByKey->isChecked());
    UpdateUsageHint(MenuCreateShortcut->isEnabled());
    WriteProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"),
                     MenuNoPreviewByKey->isChecked(), ConfigFile());
}

void TQuilletMainForm::UpdateUsageHint(bool adviseShortcut) {
    // isHidden is true only for an explicitly hidden label, so a label whose window is not on
    // screen yet still counts as visible here.
    if (UsageHintMayChange(!Label1->isHidden(), Label1->Caption()))
        Label1->SetCaption(CommandUsageHint(MenuNoPreviewByKey->isChecked(), adviseShortcut));
}

void TQuilletMainForm::MenuRunClick() {
    if (!OpenWithDefaultProgram(SelectedItem))
        Tell(this, windowTitle() + QStringLiteral(" を開けませんでした。"), TopmostInformation);
}

void TQuilletMainForm::MenuShowHelpClick() {
    // Folda is joined without a delimiter and so has to end with one.
    if (!OpenWithDefaultProgram(Folda + QStringLiteral("ReadMe.txt")))
        Tell(this, QStringLiteral("ヘルプの表示に失敗しました。"), TopmostInformation);
}

void TQuilletMainForm::MenuVersionClick() {
    if (VersionForm)
        VersionForm->exec();
}

} // namespace quillet
