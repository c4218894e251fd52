/*
 * Builds the hint text out of fixed Japanese pieces and decides when it may be shown. Both public
 * builders pick their key hint, or an empty one when the [Space] key is turned off, and hand it to
 * Compose.
 */
#include "shell/UsageHint.h"

namespace quillet {

namespace {

const QString StartupKeyHint = QStringLiteral(
    "デスクトップ上のアイコン/"
    "エクスプローラのファイルをクリックしてから[Space]キーを押せばプレビューが表示されます。");
const QString CommandKeyHint = QStringLiteral(
    "デスクトップ上のアイコンをクリックしてから[Space]キーを押せばプレビューが表示されます。");
// Has to stay above ShortcutAdvice, which appends it during static initialization; within one file
// that runs in order of definition.
const QString CrLf2 = QStringLiteral("\r\n\r\n");
const QString ShortcutAdvice =
    QStringLiteral("メニューの[設定]-[本アプリのショートカットをデスクトップに作る]"
                   "をクリックすればショートカットを作成できます。") +
    CrLf2;
// The label shows "&&" as one ampersand.
const QString DropHint =
    QStringLiteral(
        "デスクトップ上の本アプリのショートカットへ、アイコンをドラッグ&&ドロップしても") +
    QStringLiteral("プレビューが表示されます。");

QString Compose(const QString& keyHint, bool adviseShortcut) {
    return adviseShortcut ? ShortcutAdvice + keyHint : keyHint + CrLf2 + DropHint;
}

} // namespace

QString StartupUsageHint(bool noPreviewByKey, bool canCreateShortcut) {
    return Compose(noPreviewByKey ? QString() : StartupKeyHint, canCreateShortcut);
}

QString CommandUsageHint(bool noPreviewByKey, bool adviseShortcut) {
    return Compose(noPreviewByKey ? QString() : CommandKeyHint, adviseShortcut);
}

bool UsageHintMayChange(bool labelVisible, const QString& labelText) {
    // The view makes this a comparison of text, not of pointers.
    return labelVisible && labelText != QStringView(CannotPreviewText);
}

} // namespace quillet
