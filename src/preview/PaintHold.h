#pragma once
// Keeps the preview area from painting while a preview replaces its content, so
// its emptied state never reaches the screen: it paints once, with the new content.

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillet {

class PaintHold : public QObject {
public:
    // Holds while it lives; holds nest and the area paints when the outermost ends,
    // also when it ends by an exception.
    class Scope {
    public:
        explicit Scope(PaintHold* hold) : hold_(hold) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope() { hold_->Release(); }

    private:
        PaintHold* hold_;
    };

    [[nodiscard]] Scope Hold(QWidget* area);

protected:
    // A modal window (a message box) shown during the hold ends it at once: the
    // box must stand over what the area holds now, not over a picture that is not
    // painted any more.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Release();
    void Lift();

    QPointer<QWidget> area_;
    int depth_ = 0;
    bool held_ = false;
};

} // namespace quillet
