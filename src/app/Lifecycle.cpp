// The main window's close, destruction and activation, and the hand-off receiver.

#include "app/Unit1.h"

#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <stdexcept>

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

void TQuilletMainForm::ActivateMainWindow() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    show();
    raise();
    const WindowId id = winId();
    SetWindowAbove(id, true);
    QCoreApplication::processEvents();
    SetWindowAbove(id, false);
    if (!WindowManagerRunning()) {
        // No window manager: there is no title bar to click.
        activateWindow();
        return;
    }
    const ScreenSize screen = PrimaryScreenSize();
    const QRect frame = frameGeometry();
    const int x =
        PixelOfNormalised(NormalisedCoordinate(frame.left() + 50, screen.width), screen.width);
    const int y =
        PixelOfNormalised(NormalisedCoordinate(frame.top() + 10, screen.height), screen.height);
    ClickAt(x, y);
}

} // namespace quillet
