// HTML and PDF documents in a slot's web view.

#include "app/Unit1.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace quillet {

namespace {

// A document that is not readable after this long is left as it is.
constexpr int DocumentTimeoutMs = 10000;
constexpr int DocumentStepMs = 100;

QUrl DocumentUrl(const QString& path) {
    // Escaped, so that "#", "%" and "?" in a name stay part of the file name.
    return QUrl::fromLocalFile(path);
}

} // namespace

void TQuilletMainForm::ShowWebPreview(const QString& path, int slot) {
    const int i = slot < 0 ? 0 : slot;
    // The area paints once, with the document readable: the engines draw aside.
    const PaintHold::Scope hold = HoldPreviewArea();
    if (slot == -1 || slot == 0)
        ClearingStep();
    if (slot == -1) {
        SelectedItem = path;
        MenuRun->setEnabled(true);
    }
    if (slot >= 0 && IsWin10 && AsciiLower(ExtractFileExt(path)) == u".pdf") {
        SVFileName[slot] = path;
        ABtnPlay[slot]->setText(QStringLiteral("表示"));
        ShowButtonCard(path, slot);
        return;
    }
    PlaceInSlot(APanelPreview[i], slot);
    APanelPreview[i]->show();
    APanelPreview[i]->raise();
    AWebBrowserPreview[i]->Navigate(DocumentUrl(path));
    WaitForWebView(AWebBrowserPreview[i], DocumentTimeoutMs, DocumentStepMs);
    if (slot == -1 || slot == 0)
        ActivateMainWindow();
}

void TQuilletMainForm::ShowWebDocumentInSlot(int slot) {
    PlaceInSlot(APanelPreview[slot], slot);
    APanelPreview[slot]->show();
    APanelPreview[slot]->raise();
    AWebBrowserPreview[slot]->Navigate(DocumentUrl(SVFileName[slot]));
    QCoreApplication::processEvents();
}

// Until the view is readable: events are processed, and the state is read again
// at least every Step, at once when it changes.
void TQuilletMainForm::WaitForWebView(const TWebBrowser* view, int timeoutMs, int stepMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (view->ReadyState() < 3 && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer step;
        step.setSingleShot(true);
        connect(&step, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(view, &TWebBrowser::ReadyStateChanged, &loop, &QEventLoop::quit);
        step.start(qMin<qint64>(stepMs, qMax<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
}

} // namespace quillet
