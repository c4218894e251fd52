// HTML and PDF documents in the web views: where they go, the "表示" card, the
// recorded address, blanking, pages that must not reach the network, and pages
// whose questions are answered without a window.

#include "support/Encode.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>
#include <functional>

using namespace quillet;

namespace {

// Absolute path of the sample documents. QUILLET_FIXTURES must be a string literal supplied by the
// build, since the compiler joins it to the rest.
const QString Documents = QStringLiteral(QUILLET_FIXTURES "/documents/");

// Polls the condition while running the event loop, because the engines report their progress
// through events. The condition is tested before the deadline, so one that already holds succeeds
// without processing anything. The 20 ms only bounds one turn and is not a sleep.
bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The engine's view inside a web view, read through its properties only.
QObject* EngineView(const TWebBrowser* view, const char* className) {
    // The search goes through all descendants and matches base classes too, so a subclass of the
    // named class is found. The first match wins, and null means that the engine has not created
    // its view.
    for (QObject* child : view->findChildren<QObject*>())
        if (child->inherits(className))
            return child;
    return nullptr;
}

// Empty while the view holds no HTML engine, so a wait for a title can start before the engine is
// loaded.
QString PageTitle(const TWebBrowser* view) {
    QObject* page = EngineView(view, "QWebEngineView");
    return page ? page->property("title").toString() : QString();
}

// The text the PDF view shows instead of pages, if any.
QString PdfErrorText(const TWebBrowser* view) {
    // A label counts as visible only if its parents are shown as well, so a hidden view yields an
    // empty text.
    for (const QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisible())
            return label->text();
    return {};
}

// Looks for the name in the process's own memory map, which lists the shared libraries mapped at
// this moment. A map that cannot be opened counts as not loaded.
bool EngineModuleLoaded(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// A page that names itself once its own script has run.
QByteArray TitledPage(const QByteArray& body, const QByteArray& title = "loaded") {
    // The script comes last in the body, so the title appears only after the markup before it was
    // parsed. The title goes unescaped into a single-quoted string and must not contain a quote.
    return "<html><body>" + body + "<script>document.title = '" + title +
           "';</script></body></html>";
}

class WebPreview : public FormFixture {
protected:
    // The target name must be new, since QFile::copy does not overwrite. A failed copy marks the
    // test as failed but still returns the path.
    QString CopyDocument(const QString& name, const QString& as) {
        const QString path = Tmp(as);
        EXPECT_TRUE(QFile::copy(Documents + name, path));
        return path;
    }
    TWebBrowser* View(int i) const { return form->AWebBrowserPreview[i]; }
};

} // namespace

TEST_F(WebPreview, HtmlFillsTheAreaAndIsReadableWhenShown) {
    const QString page = MakeFile(QStringLiteral("page.html"), TitledPage("<p>hello</p>"));
    StartWith(page);
    EXPECT_TRUE(form->APanelPreview[0]->isVisible());
    EXPECT_EQ(form->APanelPreview[0]->geometry(), QRect(QPoint(0, 0), form->Panel1->size()));
    EXPECT_GE(View(0)->ReadyState(), 3) << "shown only once readable";
    EXPECT_EQ(form->SelectedItem, page);
    EXPECT_TRUE(form->MenuRun->isEnabled());
    // Being readable does not mean that the page's script has run, so the title is awaited
    // separately.
    EXPECT_TRUE(WaitUntil([&] { return PageTitle(View(0)) == u"loaded"; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Slot 2 is the lower left quarter: an area of 800 by 600 gives the rectangle at (0, 300), 400
// wide and 300 high. The upper-case extension must be recognised as HTML too.
TEST_F(WebPreview, HtmlInQuarterTwo) {
    const QString page = MakeFile(QStringLiteral("quarter.HTM"), TitledPage("<p>2</p>"));
    form->ShowWebPreview(page, 2);
    const QSize area = form->Panel1->size();
    EXPECT_EQ(form->APanelPreview[2]->geometry(),
              QRect(0, area.height() / 2, area.width() / 2, area.height() / 2));
    EXPECT_TRUE(form->APanelPreview[2]->isVisible());
    EXPECT_FALSE(form->APanelPreview[0]->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return PageTitle(View(2)) == u"loaded"; }));
}

// One row per platform behaviour. The label becomes the end of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct PdfQuarterCase {
    const char* label;
    bool win10;
    bool waitsBehindButton;
};

class PdfInQuarter : public WebPreview, public ::testing::WithParamInterface<PdfQuarterCase> {};

TEST_P(PdfInQuarter, LoadsAtOnceOrAfterTheShowButton) {
    const QString pdf =
        CopyDocument(QStringLiteral("pdfjs_vertical.pdf"), QStringLiteral("縦書き.PDF"));
    // Has to be set before the preview starts, because the choice between loading and showing the
    // card is made there.
    form->IsWin10 = GetParam().win10;
    form->ShowWebPreview(pdf, 2);
    // Only the waiting case passes through the card. After the click both cases must reach the
    // same result, so the checks below are shared.
    if (GetParam().waitsBehindButton) {
        EXPECT_FALSE(form->APanelPreview[2]->isVisible());
        EXPECT_TRUE(form->APanelForDir[2]->isVisible());
        EXPECT_EQ(form->ABtnPlay[2]->text(), QStringLiteral("表示"));
        EXPECT_EQ(form->ALblForDir[2]->Caption(), QStringLiteral("縦書き.PDF"));
        EXPECT_EQ(form->SVFileName[2], pdf);
        // State 0 tells an untouched view from a blanked one, which reports 4.
        EXPECT_EQ(View(2)->ReadyState(), 0) << "nothing loaded before the click";
        form->ABtnPlay[2]->click();
        EXPECT_TRUE(form->APanelForDir[2]->isVisible()) << "the card stays behind the document";
    }
    EXPECT_TRUE(form->APanelPreview[2]->isVisible());
    const QSize area = form->Panel1->size();
    EXPECT_EQ(form->APanelPreview[2]->geometry(),
              QRect(0, area.height() / 2, area.width() / 2, area.height() / 2));
    // A complete document may not have been drawn yet, so both conditions are awaited together.
    EXPECT_TRUE(WaitUntil([&] { return View(2)->ReadyState() == 4 && View(2)->IsPainted(); }));
    EXPECT_EQ(View(2)->LocationURL(), QStringLiteral("file://") + pdf);
    QObject* pages = EngineView(View(2), "QPdfView");
    ASSERT_NE(pages, nullptr);
    // The cast from QObject is valid because the object was found by its class name and QPdfView
    // is a widget.
    EXPECT_TRUE(static_cast<QWidget*>(pages)->isVisible());
    EXPECT_TRUE(PdfErrorText(View(2)).isEmpty());
}

// With an empty prefix the names read PdfInQuarter.LoadsAtOnceOrAfterTheShowButton/win10 and the
// same with /win7.
INSTANTIATE_TEST_SUITE_P(, PdfInQuarter,
                         ::testing::Values(PdfQuarterCase{"win10", true, true},
                                           PdfQuarterCase{"win7", false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WebPreview, PdfInTheWholeAreaLoadsAtOnceOnWindows10) {
    // The same setting makes a PDF in a quarter wait behind the button; in the whole area it must
    // not.
    form->IsWin10 = true;
    StartWith(
        CopyDocument(QStringLiteral("pdfjs_90ms_rksj_h_sample.pdf"), QStringLiteral("a.pdf")));
    EXPECT_TRUE(form->APanelPreview[0]->isVisible());
    EXPECT_FALSE(form->APanelForDir[0]->isVisible());
    // Checked without a wait, so StartWith itself may return only after the PDF is complete.
    EXPECT_EQ(View(0)->ReadyState(), 4) << "the first page is rendered before the preview ends";
}

TEST_F(WebPreview, AddressKeepsSpacesAndJapaneseAsTheyAre) {
    const QString page = MakeFile(QStringLiteral("My Docs/資料 一覧.htm"), TitledPage("x"));
    StartWith(page);
    // Put together from plain text on purpose: an address with the space written as %20 or the
    // Japanese percent-encoded would not match.
    const QString expected =
        QStringLiteral("file://") + Tmp(QStringLiteral("My Docs/資料 一覧.htm"));
    EXPECT_EQ(View(0)->LocationURL(), expected);
    EXPECT_TRUE(WaitUntil([&] { return PageTitle(View(0)) == u"loaded"; }));
}

TEST_F(WebPreview, NamesWithHashPercentAndQuestionMarkOpenTheirOwnFile) {
    // Read unescaped, "#" would start a fragment and "?" a query: another file.
    MakeFile(QStringLiteral("a"), TitledPage("", "wrong"));
    const QString page = MakeFile(QStringLiteral("a#1 100%?.html"), TitledPage("", "right"));
    StartWith(page);
    // Waits for whichever title comes first, so opening the wrong file fails on the comparison
    // below instead of running into the time limit.
    EXPECT_TRUE(WaitUntil([&] { return !PageTitle(View(0)).isEmpty(); }));
    EXPECT_EQ(PageTitle(View(0)).toStdString(), "right");
    EXPECT_EQ(View(0)->LocationURL(), QStringLiteral("file://") + page);
    // Cut at "#", this name would be "b", which the test does not create, so a wrong path would
    // show up as an error text. The same view also has to change from HTML to PDF here.
    const QString pdf =
        CopyDocument(QStringLiteral("pdfjs_vertical.pdf"), QStringLiteral("b#2.pdf"));
    form->ShowWebPreview(pdf, -1);
    EXPECT_TRUE(WaitUntil([&] { return View(0)->ReadyState() == 4; }));
    EXPECT_TRUE(PdfErrorText(View(0)).isEmpty()) << PdfErrorText(View(0)).toStdString();
}

TEST_F(WebPreview, BlankingViewsThatNeverShowedADocumentLoadsNoEngine) {
    // A module that is already mapped would make the checks for its absence fail whatever this
    // test does.
    if (EngineModuleLoaded("quillet-html.so") || EngineModuleLoaded("quillet-pdf.so"))
        GTEST_SKIP() << "an earlier test in this process loaded an engine";
    form->HideAllPreviews();
    // The second call covers views that are already blank.
    form->HideAllPreviews();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(View(i)->ReadyState(), 4);
        EXPECT_EQ(View(i)->LocationURL(), QStringLiteral("about:blank"));
    }
    EXPECT_FALSE(EngineModuleLoaded("quillet-html.so"));
    EXPECT_FALSE(EngineModuleLoaded("quillet-pdf.so"));
    // Proves that the earlier checks can fail: the same lookup finds the HTML module once a page
    // needs it.
    form->ShowWebPreview(MakeFile(QStringLiteral("p.html"), TitledPage("x")), -1);
    EXPECT_TRUE(EngineModuleLoaded("quillet-html.so"));
    EXPECT_FALSE(EngineModuleLoaded("quillet-pdf.so")) << "each engine comes when needed";
}

TEST_F(WebPreview, PageStuckInAScriptIsDroppedWhenBlanked) {
    // Stuck before it is readable, and stuck after it was complete.
    const QString early = MakeFile(QStringLiteral("early.html"),
                                   "<html><head><script>for (;;) {}</script></head></html>");
    // The timer is set inside the load handler, so the endless loop starts only after the load
    // event is over and the page can reach state 4 first.
    const QString late = MakeFile(
        QStringLiteral("late.html"),
        TitledPage("<script>addEventListener('load', () => setTimeout(() => { for (;;) {} }, 0));"
                   "</script>"));
    // The panel is placed and the view navigated by hand, because this page never becomes readable
    // and the test has to look at the view while it is still loading.
    form->PlaceInSlot(form->APanelPreview[0], -1);
    form->APanelPreview[0]->show();
    View(0)->Navigate(QUrl::fromLocalFile(early));
    EXPECT_EQ(View(0)->ReadyState(), 1);
    form->HideAllPreviews();
    EXPECT_EQ(View(0)->ReadyState(), 4);

    form->ShowWebPreview(late, -1);
    // Without this the page might be blanked before its loop could matter, and the rest would test
    // the early case again.
    ASSERT_TRUE(WaitUntil([&] { return View(0)->ReadyState() == 4; }));
    form->HideAllPreviews();
    EXPECT_EQ(View(0)->ReadyState(), 4) << "blank within the blanking wait";
    // The state was 4 before blanking as well, so the address is what shows that the stuck page is
    // gone.
    EXPECT_EQ(View(0)->LocationURL(), QStringLiteral("about:blank"));
    // The view still works afterwards.
    form->ShowWebPreview(MakeFile(QStringLiteral("next.html"), TitledPage("next")), -1);
    // "next" is only the body text; the title is the default one of TitledPage.
    EXPECT_TRUE(WaitUntil([&] { return PageTitle(View(0)) == u"loaded"; }));
}

TEST_F(WebPreview, UndeclaredShiftJisPageReadsAsJapanese) {
    const QString text = QStringLiteral("日本語のページです。こんにちは、世界。");
    const QByteArray page = "<html><body><p>" + Encode(text, "CP932") +
                            "</p><script>document.title = document.body.textContent.indexOf("
                            "'\\u3053\\u3093\\u306b\\u3061\\u306f') >= 0 ? 'japanese' : "
                            "'other';</script></body></html>";
    StartWith(MakeFile(QStringLiteral("sjis.html"), page));
    EXPECT_TRUE(WaitUntil([&] { return !PageTitle(View(0)).isEmpty(); }));
    EXPECT_EQ(PageTitle(View(0)), QStringLiteral("japanese"));
}

TEST_F(WebPreview, BrokenPdfsShowWhyInsteadOfPages) {
    // A null file name stands for a PDF of zero bytes, which is made on the spot instead of
    // copied.
    const struct {
        const char* file;
        QString reason;
    } rows[] = {
        {"pdfium_encrypted.pdf", QStringLiteral("パスワード")},
        {"pdfjs_bug1020226.pdf", QStringLiteral("読めません")},
        {nullptr, QStringLiteral("読めません")},
    };
    for (const auto& row : rows) {
        const QString path =
            row.file ? CopyDocument(QString::fromLatin1(row.file), QString::fromLatin1(row.file))
                     : MakeFile(QStringLiteral("empty.pdf"), QByteArray());
        form->PreviewPath(path);
        // A PDF that fails must still end as complete, or whoever waits for the view would wait in
        // vain.
        EXPECT_EQ(View(0)->ReadyState(), 4) << path.toStdString();
        const QString shown = PdfErrorText(View(0));
        EXPECT_TRUE(shown.startsWith(QStringLiteral("PDF を表示できません。")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(row.reason)) << shown.toStdString();
    }
    // The reason belongs in the view alone; none of the three documents may raise an error
    // besides.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A server on this computer that counts who knocks.
class KnockCounter : public QTcpServer {
public:
    KnockCounter() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The sockets belong to the server and are released early through the event
            // loop.
            while (QTcpSocket* s = nextPendingConnection()) {
                ++knocks;
                s->deleteLater();
            }
        });
    }
    int knocks = 0;
};

TEST_F(WebPreview, PagesNeverReachTheNetwork) {
    KnockCounter server;
    // No port is given, so the system picks a free one. It must be known before the addresses are
    // built.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    // Tries an image, a style sheet, a script, a frame, a fetch, a web socket, a popup and finally
    // leaving the page. allSettled is needed because a refused fetch rejects its promise, which
    // would end Promise.all early. The socket's promise resolves on error or close, so "tried"
    // appears only after each of the three has ended.
    const QByteArray body = "<img src='" + origin + "/img.png'><link rel=stylesheet href='" +
                            origin + "/s.css'><script src='" + origin +
                            "/s.js'></script><iframe src='" + origin +
                            "/frame'></iframe><script>"
                            "Promise.allSettled([fetch('" +
                            origin +
                            "/fetch'),"
                            " new Promise(r => { const ws = new WebSocket('ws://127.0.0.1:" +
                            QByteArray::number(server.serverPort()) +
                            "/ws'); ws.onerror = r; ws.onclose = r; }),"
                            " new Promise(r => { const w = window.open('" +
                            origin +
                            "/popup'); r(w); })])"
                            ".then(() => { location.href = '" +
                            origin +
                            "/away'; document.title = 'tried'; });"
                            "</script>";
    StartWith(MakeFile(QStringLiteral("remote.html"), "<html><body>" + body + "</body></html>"));
    ASSERT_TRUE(WaitUntil([&] { return PageTitle(View(0)) == u"tried"; }));
    // Whatever was to leave has had its chance.
    form->HideAllPreviews();
    // The system accepts connections before the server object hears of them, so pending ones are
    // delivered before counting.
    QCoreApplication::processEvents();
    // A bare connection already counts, even if no request was sent over it.
    EXPECT_EQ(server.knocks, 0);
}

namespace {

// Windows other than the main one that reach the screen, as they appear. Each is
// closed again at once, so that a modal one cannot hold the test up.
class WindowWatch {
public:
    // The timer also fires inside the event loop of a modal dialog, which is how such a dialog
    // gets closed while its caller is blocked. The main window is not owned and must outlive the
    // watch.
    explicit WindowWatch(const QWidget* main) : main_(main) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    QStringList seen;

private:
    void Look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A widget can be marked visible without having a window on the screen, so its native
            // window is checked too.
            if (w == main_ || !w->isVisible() || !w->windowHandle() ||
                !w->windowHandle()->isVisible())
                continue;
            seen << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->windowTitle();
            // Rejecting ends a modal dialog's loop with the answer "cancelled"; other windows have
            // no such result and are only hidden.
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->hide();
        }
    }

    const QWidget* main_;
    QTimer timer_;
};

// The page's answers, which it writes into its title as JSON.
QJsonObject PageAnswers(const TWebBrowser* view) {
    // A title that is not JSON gives an empty object, so waiting for an answer can begin before
    // the page has written one.
    return QJsonDocument::fromJson(PageTitle(view).toUtf8()).object();
}

// A reader's click in the middle of the page.
void ClickPage(const TWebBrowser* view) {
    // Call this only after an HTML page has been shown, since neither the engine's view nor its
    // focus proxy is checked for null.
    auto* engine = static_cast<QWidget*>(EngineView(view, "QWebEngineView"));
    // The engine receives input in this inner widget, so events sent to the outer view would not
    // reach the page.
    QWidget* surface = engine->focusProxy();
    const QPointF at = QRectF(surface->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &press);
    // The button state describes what is held after the event, hence none for the release and the
    // left one for the press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &release);
}

// One expected entry of the page's JSON: the key it is stored under and its value.
struct Answer {
    const char* call;
    QJsonValue expected;
};

} // namespace

TEST_F(WebPreview, PageQuestionsAreDeclinedWithoutAWindow) {
    // Starts before the page loads, so windows opened during loading are caught too.
    const WindowWatch watch(form.get());
    StartWith(CopyDocument(QStringLiteral("page_questions.html"), QStringLiteral("q.html")));
    EXPECT_GE(View(0)->ReadyState(), 3);
    const auto answered = [&](const char* call) {
        return WaitUntil([&] { return PageAnswers(View(0)).contains(QLatin1String(call)); });
    };
    // These are answered asynchronously, so each is awaited before the clicks begin.
    for (const char* call : {"geolocation", "notification", "camera"})
        EXPECT_TRUE(answered(call))
            << call << " never settled: " << PageTitle(View(0)).toStdString();
    // One click a step: the file chooser, the colour chooser, full screen, a
    // window, the pointer lock.
    for (int step = 0; step < 5; ++step) {
        // Waiting for the answer after each click keeps the steps in order; the next click would
        // otherwise reach a page still busy with the last one.
        ClickPage(View(0));
        const QByteArray call = "click" + QByteArray::number(step);
        EXPECT_TRUE(answered(call.constData())) << call.constData();
    }
    // A click's own answer only says that the question was put; the outcome arrives later under a
    // separate key.
    for (const char* call : {"fullscreen", "popup", "pointer"})
        EXPECT_TRUE(answered(call))
            << call << " never settled: " << PageTitle(View(0)).toStdString();

    const Answer answers[] = {
        {"alert", QStringLiteral("undefined")},
        {"confirm", false},
        {"prompt", QJsonValue::Null},
        {"print", QStringLiteral("returned")},
        {"open", true},
        {"geolocation", QStringLiteral("refused:1")},
        {"notification", QStringLiteral("refused:denied")},
        // Refused before it is asked when the computer has no camera.
        {"camera", QStringLiteral("refused:")},
        {"click0", QStringLiteral("asked")},
        {"click1", QStringLiteral("asked")},
        {"fullscreen", QStringLiteral("refused:TypeError")},
        {"click3", QStringLiteral("asked")},
        {"popup", true},
        {"pointer", QStringLiteral("refused:error")},
    };
    const QJsonObject got = PageAnswers(View(0));
    for (const Answer& a : answers) {
        // A missing key gives an undefined value, which differs from JSON null, so a prompt that
        // was never answered does not pass as declined.
        const QJsonValue value = got.value(QLatin1String(a.call));
        // A text that ends in ':' is the beginning of the answer.
        const bool prefix = a.expected.isString() && a.expected.toString().endsWith(u':');
        // "refused:1" has to match as a whole, while "refused:" accepts whatever reason follows.
        EXPECT_TRUE(prefix ? value.toString().startsWith(a.expected.toString())
                           : value == a.expected)
            << a.call << " in " << PageTitle(View(0)).toStdString();
    }
    EXPECT_TRUE(watch.seen.isEmpty()) << watch.seen.join(u'\n').toStdString();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WebPreview, APageThatAsksBeforeItIsLeftGivesWayToTheNextPreview) {
    const WindowWatch watch(form.get());
    StartWith(CopyDocument(QStringLiteral("page_questions.html"), QStringLiteral("q.html")));
    ASSERT_TRUE(WaitUntil([&] { return PageAnswers(View(0)).contains(u"camera"); }));
    // The engine asks before leaving only a page its reader has touched.
    ClickPage(View(0));
    // This answer proves that the click arrived, so the page now counts as touched.
    ASSERT_TRUE(WaitUntil([&] { return PageAnswers(View(0)).contains(u"click0"); }));
    // A page that was left has the next one in its history; one that would not
    // go is thrown away after a wait, and the next document starts a new history.
    const QString next = MakeFile(QStringLiteral("next.html"),
                                  "<script>document.title = history.length > 1 ? 'went on' : "
                                  "'started again';</script>");
    form->PreviewPath(next);
    EXPECT_GE(View(0)->ReadyState(), 3);
    // The old page's title is a JSON object and starts with a brace, so the wait lasts until that
    // title is gone.
    EXPECT_TRUE(WaitUntil([&] { return !PageTitle(View(0)).startsWith(u'{'); }));
    EXPECT_EQ(PageTitle(View(0)), QStringLiteral("went on"));
    EXPECT_EQ(View(0)->LocationURL(), QStringLiteral("file://") + next);
    EXPECT_TRUE(watch.seen.isEmpty()) << watch.seen.join(u'\n').toStdString();
}
