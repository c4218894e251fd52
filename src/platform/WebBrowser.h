#pragma once
// The web view of a slot: HTML and PDF documents behind one control with ready
// states 0 uninitialised, 1 loading, 3 interactive, 4 complete. The engines are
// made the first time a document needs one; blanking a view that never showed a
// document is complete at once.

#include "platform/DocumentEngines.h"

#include <QWidget>
#include <array>
#include <memory>

namespace quillet {

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // A file address or "about:blank". Throws when the document's engine cannot be loaded.
    void Navigate(const QUrl& url);
    int ReadyState() const { return readyState_; }
    // True once the document in front has drawn its first screen (or when none is).
    bool IsPainted() const { return !shown_ || shown_->IsPainted(); }
    // The document address as text: "file://" and the path, nothing escaped.
    QString LocationURL() const;

signals:
    void ReadyStateChanged(int state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DocumentView* ViewFor(DocumentKind kind);
    void Show(DocumentView* view);
    void SetReadyState(DocumentView* from, int state);

    std::array<std::unique_ptr<DocumentView>, 2> views_;
    DocumentView* shown_ = nullptr;
    QUrl url_;
    int readyState_ = 0;
};

} // namespace quillet
