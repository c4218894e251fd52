#include "platform/WebBrowser.h"

#include <utility>

namespace quillet {

namespace {

std::size_t IndexOf(DocumentKind kind) {
    return kind == DocumentKind::Pdf ? 1 : 0;
}

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent) {}

// The engine views go before the widget that holds them.
TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::Navigate(const QUrl& url) {
    url_ = url;
    if (url == QUrl(QStringLiteral("about:blank"))) {
        DocumentView* shown = std::exchange(shown_, nullptr);
        if (shown) {
            shown->Widget()->hide();
            shown->Blank();
        }
        // A view that never showed a document needs no engine to be blank.
        if (!shown)
            SetReadyState(nullptr, 4);
        return;
    }
    DocumentView* view = ViewFor(DocumentKindOf(url));
    if (shown_ && shown_ != view) {
        shown_->Widget()->hide();
        shown_->Blank();
    }
    Show(view);
    view->Load(url);
}

QString TWebBrowser::LocationURL() const {
    return url_.isLocalFile() ? DocumentAddress(url_.toLocalFile()) : url_.toString();
}

void TWebBrowser::resizeEvent(QResizeEvent*) {
    if (shown_)
        shown_->Widget()->setGeometry(rect());
}

DocumentView* TWebBrowser::ViewFor(DocumentKind kind) {
    std::unique_ptr<DocumentView>& view = views_[IndexOf(kind)];
    if (!view) {
        DocumentEngine& engine = LoadDocumentEngine(kind);
        view = engine.CreateView(
            this, [this, kind](int state) { SetReadyState(views_[IndexOf(kind)].get(), state); });
        view->Widget()->hide();
    }
    return view.get();
}

void TWebBrowser::Show(DocumentView* view) {
    shown_ = view;
    view->Widget()->setGeometry(rect());
    view->Widget()->show();
}

// Only the view in front speaks for the control; one that is being blanked
// behind it is still heard until another document is shown.
void TWebBrowser::SetReadyState(DocumentView* from, int state) {
    if (from && shown_ && from != shown_)
        return;
    if (state == readyState_)
        return;
    readyState_ = state;
    emit ReadyStateChanged(state);
}

} // namespace quillet
