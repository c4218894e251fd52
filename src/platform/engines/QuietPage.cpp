#include "platform/engines/QuietPage.h"

#include <QAuthenticator>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineView>

namespace quillet {

bool IsLeaveQuestion(const QString& message) {
    // The engine's own wording, translated as it translates it.
    return message == QCoreApplication::translate("QWebEnginePage",
                                                  "Are you sure you want to leave this page? "
                                                  "Changes that you made may not be saved.");
}

namespace {

void CancelAuthentication(QAuthenticator* authenticator) {
    // A null authenticator is the engine's "cancelled".
    *authenticator = QAuthenticator();
}

// Parent by parent: a dialog is a window of its own, which isAncestorOf stops at.
bool IsOwnedBy(const QWidget* widget, const QWidget* owner) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w == owner)
            return true;
    }
    return false;
}

void StayWindowed(QWebEngineFullScreenRequest request) {
    // Either answer leaves the page out of full screen.
    if (request.toggleOn())
        request.reject();
    else
        request.accept();
}

} // namespace

QuietPage::QuietPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this, &StayWindowed);
    connect(this, &QWebEnginePage::quotaRequested, this,
            [](QWebEngineQuotaRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    connect(
        this, &QWebEnginePage::authenticationRequired, this,
        [](const QUrl&, QAuthenticator* authenticator) { CancelAuthentication(authenticator); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                CancelAuthentication(authenticator);
            });
}

ViewDialogGuard::ViewDialogGuard(QWebEngineView* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    // A dialog made elsewhere on the view's behalf is caught as it is shown: the
    // show event comes before the window is put on the screen.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ViewDialogGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded && watched == view_) {
        // Still being made: only its window type is known yet.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && static_cast<QWidget*>(child)->windowType() == Qt::Dialog)
            static_cast<QWidget*>(child)->setAttribute(Qt::WA_DontShowOnScreen);
    } else if (event->type() == QEvent::Show) {
        // Turned down once its opener has connected to its answer.
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && IsOwnedBy(dialog, view_)) {
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace quillet
