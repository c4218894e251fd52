// The item selected on the desktop or in the folder window in front, previewed
// when it is the only one.

#include "app/Unit1.h"

#include "platform/MessageBox.h"
#include "platform/UriList.h"

#include <QAction>

namespace quillet {

QString PreviewFailureText(bool createShortcutEnabled) {
    const QString hint =
        createShortcutEnabled
            ? QStringLiteral(
                  "メニューの[本アプリのショートカットをデスクトップに作る]をクリックして"
                  "ショートカットを作成した後に"
                  "そのショートカットにアイコンをドラッグ&ドロップすれば"
                  "プレビューが表示されます。")
            : QStringLiteral("デスクトップ上の本アプリのショートカットにアイコンをドラッグ&"
                             "ドロップすれば"
                             "プレビューが表示されます。");
    return QStringLiteral("プレビュー表示に失敗しました。\r\n") + hint;
}

void TQuilletMainForm::ReportPreviewFailure() {
    MessageBoxW(this, PreviewFailureText(MenuCreateShortcut->isEnabled()),
                QStringLiteral("Quillet"), MB_TOPMOST | MB_ICONINFORMATION);
}

void TQuilletMainForm::PreviewShellSelection() {
    if (MenuNoPreviewByKey->isChecked())
        return;
    // A [Space] handled while the clipboard is in use for the previous one is
    // read once that one is done.
    if (selectionReading_) {
        selectionWanted_ = true;
        return;
    }
    do {
        selectionWanted_ = false;
        PreviewShellSelectionOnce();
    } while (selectionWanted_);
}

void TQuilletMainForm::PreviewShellSelectionOnce() {
    const ShellSelection selection = [this] {
        selectionReading_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{selectionReading_};
        return ReadShellSelection(GetForegroundWindow(), PreviewerDoorOpen);
    }();
    if (selection.kind == ShellSelection::Failed) {
        ReportPreviewFailure();
        return;
    }
    // Items that are no local files (trash:, sftp: ...) have no path to preview.
    if (selection.uris.size() != 1)
        return;
    if (const std::optional<QString> path = LocalPathOfUri(selection.uris.first()))
        PreviewPath(*path);
}

} // namespace quillet
