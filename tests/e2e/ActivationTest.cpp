// The real program brought to the front by hand-offs, under a window manager
// and without one: the pointer stays where the user left it, nothing is
// clicked for the user, and a window lying over Quillet does not keep it behind.

#include "ProgramHome.h"
#include "WindowManager.h"
#include "Windows.h"
#include "XDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Nowhere near where a window manager puts a new window's title bar.
const QPoint UsersPointer(1217, 983);

std::string Text(QPoint p) {
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

class Activation : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(x.IsOpen());
        ASSERT_TRUE(IsValid());
    }

    // The programs go before their window manager.
    void TearDown() override {
        for (QProcess* p : {&first, &second, &third}) {
            p->kill();
            p->waitForFinished(5000);
        }
        wm.reset();
    }

    bool StartWindowManager() {
        wm = std::make_unique<WindowManager>();
        return wm->IsManaging();
    }

    QString MakeText(const QString& name) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello\n");
        return path;
    }

    // An archive of four text files: its preview fills the four quarters, one
    // after the other.
    QString MakeFourMemberZip() {
        QDir(home.path()).mkpath(QStringLiteral("members"));
        QStringList names;
        for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt"}) {
            names << QString::fromLatin1(name);
            MakeText(QStringLiteral("members/") + names.last());
        }
        const QString archive = home.filePath(QStringLiteral("four.zip"));
        QProcess bsdtar;
        bsdtar.start(QStandardPaths::findExecutable(QStringLiteral("bsdtar")),
                     QStringList{QStringLiteral("--format"), QStringLiteral("zip"),
                                 QStringLiteral("-cf"), archive, QStringLiteral("-C"),
                                 home.filePath(QStringLiteral("members"))} +
                         names);
        EXPECT_TRUE(bsdtar.waitForFinished(60000) && bsdtar.exitCode() == 0)
            << "bsdtar (libarchive-tools) could not pack the archive";
        return archive;
    }

    // The main window of the first instance: its viewable window of class
    // quillet (the toolkit keeps a hidden helper window of the same name),
    // once the window manager, when there is one, has taken it on.
    XDisplay::WindowId MainWindow() {
        XDisplay::WindowId found = 0;
        WaitFor([&] {
            QProcess search;
            search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--all"),
                                   QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(first.processId()), QStringLiteral("--class"),
                                   QStringLiteral("quillet")});
            search.waitForFinished(5000);
            for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
                const XDisplay::WindowId w = id.trimmed().toULong();
                if (w != 0 && (!wm || !x.Values(w, "_NET_WM_ALLOWED_ACTIONS").empty())) {
                    found = w;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Hands Path over to the running instance as a second start would, and
    // waits until the running instance shows it (the second start ends as soon
    // as the path is taken).
    void HandOver(const QString& path) {
        Start(second, {path});
        ASSERT_TRUE(second.waitForFinished(30000)) << "the hand-off did not end";
        ASSERT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(ShowsPreviewOf(xdotool, path, 20000)) << path.toStdString();
    }

    XDisplay::WindowId Active() const {
        const auto v = x.Values(x.Root(), "_NET_ACTIVE_WINDOW");
        return v.empty() ? 0 : v[0];
    }

    XDisplay::WindowId TopOfStack() const {
        const auto v = x.Values(x.Root(), "_NET_CLIENT_LIST_STACKING");
        return v.empty() ? 0 : v.back();
    }

    bool Maximised(XDisplay::WindowId w) const {
        const QStringList state = x.AtomNames(w, "_NET_WM_STATE");
        return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) ||
               state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }

    bool Hidden(XDisplay::WindowId w) const {
        return x.AtomNames(w, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    }

    QString xdotool;
    XDisplay x;
    std::unique_ptr<WindowManager> wm;
};

// How the program is started and what is handed over to it right after.
struct HandOffRow {
    const char* name;
    bool startWithText;  // quillet a.txt, then the hand-offs
    bool handOverZip;    // a ZIP of four members: four previews, one after the other
    int textsHandedOver; // quillet b.txt ...
};

void PrintTo(const HandOffRow& row, std::ostream* out) {
    *out << row.name;
}

class QuickHandOffs : public Activation, public ::testing::WithParamInterface<HandOffRow> {};

// Title-bar clicks made for the user would move the pointer, and two of them
// in quick succession are a double click that maximises the window.
TEST_P(QuickHandOffs, LeaveThePointerAndTheWindowsSizeAsTheyWere) {
    ASSERT_TRUE(StartWindowManager()) << wm->Problem().toStdString();
    const HandOffRow& row = GetParam();
    x.MovePointer(UsersPointer);
    const QString a = MakeText(QStringLiteral("a.txt"));
    Start(first, row.startWithText ? QStringList{a} : QStringList{});
    const XDisplay::WindowId w = MainWindow();
    ASSERT_NE(w, 0u) << "no managed main window";
    if (row.handOverZip)
        HandOver(MakeFourMemberZip());
    for (int i = 0; i < row.textsHandedOver; ++i)
        HandOver(MakeText(QStringLiteral("b%1.txt").arg(i)));
    ASSERT_TRUE(WaitFor([&] { return Active() == w; })) << "not in front";
    ASSERT_TRUE(x.SyncWithWindowManager()) << "the window manager does not answer";
    EXPECT_EQ(Text(x.Pointer()), Text(UsersPointer));
    EXPECT_FALSE(Maximised(w)) << x.AtomNames(w, "_NET_WM_STATE").join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Activation, QuickHandOffs,
    ::testing::Values(HandOffRow{"StartedWithATextThenOneHandedOver", true, false, 1},
                      HandOffRow{"TwoTextsHandedOver", false, false, 2},
                      HandOffRow{"FourMemberZipHandedOver", false, true, 0}),
    [](const ::testing::TestParamInfo<HandOffRow>& info) { return info.param.name; });

// A window the user put over Quillet, as large as the screen: Quillet comes
// above it and takes the keyboard focus.
TEST_F(Activation, CoveredWindowComesToTheFrontWithTheFocus) {
    ASSERT_TRUE(StartWindowManager()) << wm->Problem().toStdString();
    Start(first, {});
    const XDisplay::WindowId w = MainWindow();
    ASSERT_NE(w, 0u) << "no managed main window";
    const XDisplay::WindowId cover = x.OpenWindow("cover", QRect(0, 0, 1280, 1024));
    ASSERT_TRUE(WaitFor([&] { return Active() == cover && TopOfStack() == cover; }))
        << "the covering window did not come to the front";
    x.MovePointer(UsersPointer);

    HandOver(MakeText(QStringLiteral("covered.txt")));
    EXPECT_TRUE(WaitFor([&] { return Active() == w; })) << "active: " << Active();
    EXPECT_TRUE(WaitFor([&] { return TopOfStack() == w; })) << "on top: " << TopOfStack();
    EXPECT_TRUE(WaitFor([&] { return x.FocusedWindow() == w; })) << "focus: " << x.FocusedWindow();
    EXPECT_EQ(Text(x.Pointer()), Text(UsersPointer));
}

// Minimised by the user through the window manager, the window comes back in front.
TEST_F(Activation, MinimisedWindowComesBackInFront) {
    ASSERT_TRUE(StartWindowManager()) << wm->Problem().toStdString();
    Start(first, {});
    const XDisplay::WindowId w = MainWindow();
    ASSERT_NE(w, 0u) << "no managed main window";
    QProcess::execute(
        xdotool, {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(w)});
    ASSERT_TRUE(WaitFor([&] { return Hidden(w); })) << "not minimised";

    HandOver(MakeText(QStringLiteral("restored.txt")));
    EXPECT_TRUE(WaitFor([&] { return !Hidden(w) && Active() == w; }))
        << x.AtomNames(w, "_NET_WM_STATE").join(u' ').toStdString() << ", active " << Active();
    EXPECT_EQ(x.FocusedWindow(), w);
}

// With no window manager the program raises its window and takes the focus itself.
TEST_F(Activation, WithoutWindowManagerTheWindowTakesTheFocus) {
    Start(first, {});
    const XDisplay::WindowId w = MainWindow();
    ASSERT_NE(w, 0u) << "no main window";
    const XDisplay::WindowId other = x.OpenWindow("other", QRect(0, 0, 1280, 1024));
    x.Focus(other);
    ASSERT_TRUE(WaitFor([&] { return x.FocusedWindow() == other; }));
    x.MovePointer(UsersPointer);

    HandOver(MakeText(QStringLiteral("unmanaged.txt")));
    EXPECT_TRUE(WaitFor([&] { return x.FocusedWindow() == w; })) << "focus: " << x.FocusedWindow();
    EXPECT_EQ(Text(x.Pointer()), Text(UsersPointer));
}

} // namespace
