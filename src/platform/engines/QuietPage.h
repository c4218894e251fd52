#pragma once
// A previewed page shows what it is and asks the user nothing: its dialogs,
// pickers and requests are answered at once, as a user who declines would, and
// no window opens. A page that is being left is always let go, so that the next
// preview is never held back.

#include <QObject>
#include <QWebEnginePage>

class QWebEngineView;

namespace quillet {

// True for the question the engine asks before a page with an unload handler is left.
bool IsLeaveQuestion(const QString& message);

class QuietPage : public QWebEnginePage {
public:
    QuietPage(QWebEngineProfile* profile, QObject* parent);

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString& message) override {
        return IsLeaveQuestion(message);
    }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// The view opens the colour chooser itself, with no way for the page to answer
// it: every dialog the view makes is kept off the screen and turned down.
class ViewDialogGuard : public QObject {
public:
    explicit ViewDialogGuard(QWebEngineView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWebEngineView* view_;
};

} // namespace quillet
