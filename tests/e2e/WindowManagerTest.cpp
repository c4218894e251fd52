// The real program under a real window manager: what its windows ask the
// manager for, and a main window that is maximised all the same.

#include "WindowManager.h"
#include "ProgramHome.h"
#include "XDisplay.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations.
constexpr unsigned long MwmFunctions = 1, MwmDecorations = 2;
constexpr unsigned long MwmAll = 1, FuncResize = 2, FuncMinimize = 8, FuncMaximize = 16;
constexpr unsigned long DecorResizeHandle = 4, DecorMinimize = 32, DecorMaximize = 64;

const char* const MaximiseActions[] = {"_NET_WM_ACTION_MAXIMIZE_HORZ",
                                       "_NET_WM_ACTION_MAXIMIZE_VERT"};

// Where the usage hint's purple text is, left and right edge, in the rows above
// the file list; (-1, -1) when there is none.
std::pair<int, int> HintColumns(const QImage& shot) {
    int left = -1, right = -1;
    for (int y = 0; y < shot.height() - 110; ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) - qGreen(c) < 60 || qBlue(c) - qGreen(c) < 60)
                continue;
            left = left < 0 ? x : std::min(left, x);
            right = std::max(right, x);
        }
    }
    return {left, right};
}

// The hint is laid out for the window's width when its text is centred there,
// give or take the blank side of a closing "。".
bool HintCentredIn(const QImage& shot) {
    const auto [left, right] = HintColumns(shot);
    return left >= 0 && std::abs(left + right + 1 - shot.width()) <= 20;
}

class UnderWindowManager : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(x.IsOpen());
        ASSERT_TRUE(IsValid());
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->IsManaging()) << wm->Problem().toStdString();
    }

    // The programs go before their window manager.
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            p->kill();
            p->waitForFinished(5000);
        }
        wm.reset();
    }

    // The window of Process whose name matches Pattern, once the manager has
    // taken it on (it tells the window what it allows); 0 when none comes.
    XDisplay::WindowId ManagedWindow(const QProcess& process, const QString& pattern) {
        XDisplay::WindowId found = 0;
        WaitFor([&] {
            QProcess search;
            search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--all"),
                                   QStringLiteral("--pid"), QString::number(process.processId()),
                                   QStringLiteral("--name"), pattern});
            search.waitForFinished(5000);
            for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
                const XDisplay::WindowId w = id.trimmed().toULong();
                if (w != 0 && !x.Values(w, "_NET_WM_ALLOWED_ACTIONS").empty()) {
                    found = w;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The window asks for no maximise function or button, and keeps the rest.
    void ExpectNoMaximiseAsked(XDisplay::WindowId w, unsigned long functions,
                               unsigned long decorations) {
        const auto hints = x.Values(w, "_MOTIF_WM_HINTS");
        ASSERT_GE(hints.size(), 3u);
        EXPECT_EQ(hints[0] & (MwmFunctions | MwmDecorations), MwmFunctions | MwmDecorations);
        EXPECT_EQ(hints[1] & (MwmAll | FuncMaximize), 0u) << "functions " << hints[1];
        EXPECT_EQ(hints[1] & functions, functions) << "functions " << hints[1];
        EXPECT_EQ(hints[2] & (MwmAll | DecorMaximize), 0u) << "decorations " << hints[2];
        EXPECT_EQ(hints[2] & decorations, decorations) << "decorations " << hints[2];
    }

    QString xdotool;
    XDisplay x;
    std::unique_ptr<WindowManager> wm;
};

} // namespace

// openbox offers maximising to every window that can be resized, whatever the
// window asks for; the maximised window is then laid out for its new size.
TEST_F(UnderWindowManager, MainWindowAsksForNoMaximiseAndIsLaidOutWhenMaximised) {
    Start(first, {});
    const XDisplay::WindowId w = ManagedWindow(first, QStringLiteral("^Quillet$"));
    ASSERT_NE(w, 0u) << "no managed main window";
    ExpectNoMaximiseAsked(w, FuncResize | FuncMinimize, DecorResizeHandle | DecorMinimize);
    const QStringList actions = x.AtomNames(w, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE"})
        EXPECT_TRUE(actions.contains(QLatin1String(action))) << action;
    const QSize designed = x.Size(w);
    ASSERT_TRUE(WaitFor([&] { return HintCentredIn(x.Grab(w)); })) << "laid out at the start";

    x.RequestState(w, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_TRUE(WaitFor([&] { return x.Size(w).width() > designed.width() + 200; }))
        << "not maximised";
    EXPECT_TRUE(WaitFor([&] { return HintCentredIn(x.Grab(w)); }))
        << "the hint is not centred in the maximised window";

    x.RequestState(w, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_TRUE(WaitFor([&] { return x.Size(w) == designed; })) << "not restored";
    EXPECT_TRUE(WaitFor([&] { return HintCentredIn(x.Grab(w)); }))
        << "the hint is not centred in the restored window";
}

// The size kept for the next start is the window's own, not the screen's.
TEST_F(UnderWindowManager, ClosingAMaximisedWindowKeepsItsNormalSize) {
    Start(first, {});
    const XDisplay::WindowId w = ManagedWindow(first, QStringLiteral("^Quillet$"));
    ASSERT_NE(w, 0u) << "no managed main window";
    const QSize designed = x.Size(w);
    x.RequestState(w, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_TRUE(WaitFor([&] { return x.Size(w).width() > designed.width() + 200; }))
        << "not maximised";
    x.RequestClose(w);
    ASSERT_TRUE(first.waitForFinished(20000));
    QFile config(home.filePath(QStringLiteral("Documents/Vantreel/QuilletData/config.ini")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    EXPECT_TRUE(text.contains("Width=" + QByteArray::number(designed.width()) + "\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Height=" + QByteArray::number(designed.height())))
        << text.toStdString();
}

// Dialogs cannot be resized: the manager offers no maximising for them.
TEST_F(UnderWindowManager, MessageBoxOffersNoMaximise) {
    Start(first, {});
    ASSERT_NE(ManagedWindow(first, QStringLiteral("^Quillet$")), 0u);
    Start(second, {QString()}); // "already running", in a message box
    const XDisplay::WindowId box = ManagedWindow(second, QStringLiteral("^Quillet$"));
    ASSERT_NE(box, 0u) << "no managed message box";
    ExpectNoMaximiseAsked(box, 0, 0);
    const QStringList actions = x.AtomNames(box, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action : MaximiseActions)
        EXPECT_FALSE(actions.contains(QLatin1String(action))) << action;
}
