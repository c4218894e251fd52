#pragma once
// What a document engine module gives the web view. The HTML and the PDF engine
// are modules of their own, loaded the first time a document needs one, so a
// Quillet that never shows one never loads it.

#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

namespace quillet {

// Ready states of a document, as the web view reports them.
enum DocumentReadyState : int {
    ReadyUninitialised = 0,
    ReadyLoading = 1,
    ReadyInteractive = 3,
    ReadyComplete = 4,
};

// One document view. The widget belongs to the parent given when it was made.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    virtual QWidget* Widget() = 0;
    // Starts showing the document; the ready state follows through the callback.
    virtual void Load(const QUrl& url) = 0;
    // Drops the document; the view ends complete on an empty page.
    virtual void Blank() = 0;
    // True once the document's first screen has been drawn in the widget.
    virtual bool IsPainted() const = 0;
};

using ReadyStateSink = std::function<void(int)>;

class DocumentEngine {
public:
    virtual ~DocumentEngine() = default;
    virtual std::unique_ptr<DocumentView> CreateView(QWidget* parent, ReadyStateSink sink) = 0;
};

} // namespace quillet

#define QuilletDocumentEngine_iid "org.quillet.DocumentEngine/1"
Q_DECLARE_INTERFACE(quillet::DocumentEngine, QuilletDocumentEngine_iid)
