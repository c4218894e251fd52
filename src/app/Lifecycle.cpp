// The main window's close, destruction and activation, and the hand-off receiver.

#include "app/Unit1.h"

#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <stdexcept>
#include <utility>

namespace quillet {

TQuilletMainForm::~TQuilletMainForm() {
    FormDestroy();
}

void TQuilletMainForm::ReceiveHandOff(const QString& text) {
    EditReceve->setText(text);
    try {
        EditReceveChange();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
}

// While minimised or maximised the restored window's size is stored.
void TQuilletMainForm::FormCloseQuery() {
    const QSize size = isMinimized() || isMaximized() ? normalGeometry().size() : this->size();
    const QString file = ConfigFile();
    WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), size.width(), file);
    WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), size.height(), file);
}

void TQuilletMainForm::FormClose() {
    RemoveWorkFolder();
}

void TQuilletMainForm::closeEvent(QCloseEvent* event) {
    // A size that cannot be saved is reported; the window still closes.
    try {
        FormCloseQuery();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
    try {
        FormClose();
    } catch (const std::exception&) {
    }
    event->accept();
}

// The web views go before the other controls.
void TQuilletMainForm::FormDestroy() {
    RemoveKeyboardHook();
    for (TWebBrowser*& view : AWebBrowserPreview) {
        delete view;
        view = nullptr;
    }
}

// The window comes forward the way the desktop's own taskbar brings one, never
// by input made up for it: a click would move the user's pointer and land on
// whatever lies over the title bar.
void TQuilletMainForm::ActivateMainWindow() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    show();
    raise();
    const WindowId id = winId();
    SetWindowAbove(id, true);
    QCoreApplication::processEvents();
    SetWindowAbove(id, false);
    // Off X11 the toolkit asks the compositor, with the activation token the
    // program or the last hand-off's sender was started with, when there is one;
    // the toolkit takes it from the environment and removes it there.
    const QByteArray token = std::exchange(HandOffActivationToken, QByteArray());
    if (ActivateWindow(id))
        return;
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    activateWindow();
}

} // namespace quillet
