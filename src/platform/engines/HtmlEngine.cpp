// The HTML engine module: a browser engine view per slot that never reaches the
// network and reports the document's ready state.

#include "platform/DocumentEngine.h"
#include "platform/engines/QuietPage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <unistd.h>

namespace quillet {

namespace {

// A page that blanks normally is complete well before this; a renderer stuck in
// a script never gets there and is dropped with its page.
constexpr int BlankGuardMs = 1000;

// The injected script reports the document's state on the console with this mark.
const QString StateMark = QStringLiteral("quillet-ready-state:");
// Reported once the page has drawn a frame after its load finished.
constexpr int PaintedMark = -1;
// How long a frame may still be on its way once the page has drawn it.
constexpr int FrameMomentMs = 20;

// Only what is on this computer is loaded: local files, inline data and blank pages.
bool IsLocalScheme(const QString& scheme) {
    return scheme == u"file" || scheme == u"data" || scheme == u"about" || scheme == u"blob";
}

class LocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!IsLocalScheme(info.requestUrl().scheme()))
            info.block(true);
    }
};

void AppendChromiumFlag(const char* flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

// Settings the engine reads once, when it starts.
void PrepareEngineStart() {
    // The engine refuses to start as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Undeclared encodings and Han glyph shapes follow the language.
    AppendChromiumFlag("--lang=ja");
    // Started after the application, the engine has no shared GL context: it
    // draws in software, and its start-up report would read that context.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

QWebEngineProfile* MakeProfile() {
    // Off the record: nothing the pages do is kept on disk.
    auto* profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpAcceptLanguage(QStringLiteral("ja"));
    profile->setUrlRequestInterceptor(new LocalOnly(profile));
    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, false);

    QWebEngineScript watch;
    watch.setName(QStringLiteral("quillet-ready-state"));
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setWorldId(QWebEngineScript::ApplicationWorld);
    watch.setRunsOnSubFrames(false);
    watch.setSourceCode(QStringLiteral("document.addEventListener('readystatechange', () => "
                                       "console.log('%1' + document.readyState));")
                            .arg(StateMark));
    profile->scripts()->insert(watch);
    return profile;
}

// Tells when a widget shows the page's latest frame. The page's frames and its
// messages come by different ways, so the widget is asked to paint and given a
// moment for a frame still on its way; it has painted at least once by then.
class FrameWatch : public QObject {
public:
    FrameWatch() {
        moment_.setSingleShot(true);
        moment_.setInterval(FrameMomentMs);
        connect(&moment_, &QTimer::timeout, this, [this] { Check(); });
    }
    void Watch(QWidget* widget, std::function<void()> shown) {
        Stop();
        widget_ = widget;
        shown_ = std::move(shown);
        paints_ = 0;
        widget->installEventFilter(this);
        widget->update();
        moment_.start();
    }
    void Stop() {
        moment_.stop();
        if (widget_)
            widget_->removeEventFilter(this);
        widget_ = nullptr;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints_;
            Check();
        }
        return false;
    }

private:
    void Check() {
        if (paints_ == 0 || moment_.isActive())
            return;
        Stop();
        shown_();
    }

    QTimer moment_;
    QPointer<QWidget> widget_;
    std::function<void()> shown_;
    int paints_ = 0;
};

class PreviewPage : public QuietPage {
public:
    PreviewPage(QWebEngineProfile* profile, QObject* parent, std::function<void(int)> onState)
        : QuietPage(profile, parent), onState_(std::move(onState)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (message == StateMark + QStringLiteral("interactive"))
            onState_(ReadyInteractive);
        else if (message == StateMark + QStringLiteral("painted"))
            onState_(PaintedMark);
    }
    // Links leave no trace outside: a page can move only to local documents.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return IsLocalScheme(url.scheme());
    }

private:
    std::function<void(int)> onState_;
};

class HtmlView : public DocumentView {
public:
    HtmlView(QWebEngineProfile* profile, QWidget* parent, ReadyStateSink sink)
        : profile_(profile), view_(new QWebEngineView(parent)), sink_(std::move(sink)) {
        new ViewDialogGuard(view_);
        view_->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view_, &QWidget::customContextMenuRequested, view_,
                         [this](const QPoint& at) { ShowMenu(at); });
        guard_.setSingleShot(true);
        guard_.setInterval(BlankGuardMs);
        QObject::connect(&guard_, &QTimer::timeout, [this] { DropPage(); });
        SetPage(MakePage());
    }
    ~HtmlView() override {
        // The page goes before its view and long before the profile.
        delete page_;
        delete view_;
    }

    QWidget* Widget() override { return view_; }
    bool IsPainted() const override { return painted_; }

    void Load(const QUrl& url) override {
        // A page still loading may be stuck in a script: it is not reused.
        if (state_ != ReadyComplete && state_ != ReadyUninitialised)
            SetPage(MakePage());
        guard_.stop();
        Report(ReadyLoading);
        page_->load(url);
    }

    void Blank() override {
        if (state_ < ReadyComplete) {
            // Still loading, perhaps for ever: the page and its script go.
            DropPage();
            return;
        }
        Report(ReadyLoading);
        page_->load(QUrl(QStringLiteral("about:blank")));
        guard_.start();
    }

private:
    PreviewPage* MakePage() {
        auto* page = new PreviewPage(profile_, nullptr, [this](int s) { Raise(s); });
        QObject::connect(page, &QWebEnginePage::loadStarted, [this] {
            painted_ = false;
            frameWatch_.Stop();
            Report(ReadyLoading);
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, [this, page](bool) {
            guard_.stop();
            Report(ReadyComplete);
            // Two animation frames later the page's first screen is on its way.
            page->runJavaScript(QStringLiteral("requestAnimationFrame(() => requestAnimationFrame("
                                               "() => console.log('%1painted')));")
                                    .arg(StateMark),
                                QWebEngineScript::ApplicationWorld);
        });
        return page;
    }

    void SetPage(PreviewPage* page) {
        PreviewPage* old = page_;
        page_ = page;
        view_->setPage(page);
        delete old;
    }

    // A new empty page; the old one's renderer ends with it.
    void DropPage() {
        guard_.stop();
        SetPage(MakePage());
        Report(ReadyComplete);
    }

    void Raise(int state) {
        if (state == PaintedMark)
            AwaitFrame();
        else if (state > state_)
            Report(state);
    }

    void Report(int state) {
        state_ = state;
        sink_(state);
    }

    void AwaitFrame() {
        if (painted_ || state_ != ReadyComplete)
            return;
        auto* surface = view_->findChild<QQuickWidget*>();
        if (!surface) {
            painted_ = true;
            return;
        }
        frameWatch_.Watch(surface, [this] { painted_ = true; });
    }

    void ShowMenu(const QPoint& at) {
        QMenu menu;
        menu.addAction(page_->action(QWebEnginePage::Copy));
        menu.addAction(page_->action(QWebEnginePage::SelectAll));
        menu.exec(view_->mapToGlobal(at));
    }

    QWebEngineProfile* profile_;
    QWebEngineView* view_;
    PreviewPage* page_ = nullptr;
    ReadyStateSink sink_;
    QTimer guard_;
    int state_ = ReadyUninitialised;
    bool painted_ = false;
    FrameWatch frameWatch_;
};

} // namespace

class HtmlEngine : public QObject, public DocumentEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuilletDocumentEngine_iid)
    Q_INTERFACES(quillet::DocumentEngine)
public:
    std::unique_ptr<DocumentView> CreateView(QWidget* parent, ReadyStateSink sink) override {
        if (!profile_) {
            PrepareEngineStart();
            profile_ = MakeProfile();
        }
        return std::make_unique<HtmlView>(profile_, parent, std::move(sink));
    }

private:
    QPointer<QWebEngineProfile> profile_;
};

} // namespace quillet

#include "HtmlEngine.moc"
