// Real processes on one display: the hand-off, the "already running" box, a
// crashed first instance, relative paths and the options that print and end.

#include "ProgramHome.h"
#include "WindowManager.h"
#include "Windows.h"
#include "support/Slowdown.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>

namespace {

class Instances : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(IsValid());
    }

    QString MakeFile(const QString& name) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    // Names of windows whose name contains Needle.
    QStringList WindowNames(const QString& needle) { return ::WindowNames(xdotool, needle); }
    // Message boxes on screen: they are titled "Quillet", which the main window no
    // longer is once it shows a preview.
    int BoxesShown() {
        return int(::WindowNames(xdotool, QStringLiteral("^Quillet$"), true).size());
    }

    // Windows of the first instance on screen.
    int FirstWindowsShown() {
        QProcess search;
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(first.processId())});
        search.waitForFinished(5000);
        return int(search.readAllStandardOutput().trimmed().split('\n').size());
    }

    bool WindowShows(const QString& caption, const QString& needle) {
        return WaitFor([&] { return WindowNames(needle).contains(caption); });
    }

    bool SocketReady() {
        return WaitFor([&] { return QFileInfo(HandOffSocket()).exists(); });
    }

    // The programs go before their window manager.
    void TearDown() override {
        for (QProcess* p : {&first, &second, &third}) {
            p->kill();
            p->waitForFinished(5000);
        }
        wm.reset();
    }

    // Runs the rest of the test under a real window manager, as users have it.
    void ManageWindows() {
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->IsManaging()) << wm->Problem().toStdString();
    }

    QString xdotool;
    std::unique_ptr<WindowManager> wm;
};

} // namespace

TEST_F(Instances, SecondStartHandsItsPathToTheFirst) {
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    const QString file = MakeFile(QStringLiteral("handed-over.xyz"));
    Start(second, {file, MakeFile(QStringLiteral("ignored.xyz"))});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        WindowShows(QStringLiteral("handed-over.xyzのプレビュー"), QStringLiteral("handed-over")));
    EXPECT_TRUE(WindowNames(QStringLiteral("ignored")).isEmpty()) << "only the first argument";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(Instances, SecondStartWithoutArgumentSaysAlreadyRunning) {
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    Start(second, {QString()});
    // The box and the main window share the title; the box is the second one.
    ASSERT_TRUE(WaitFor([&] { return WindowNames(QStringLiteral("^Quillet$")).size() >= 2; }));
    EXPECT_EQ(second.state(), QProcess::Running) << "the box waits for the user";
    // Answer the box as a user would: focus it and press Return, until it goes.
    const bool answered = WaitFor([&] {
        QProcess search;
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--all"),
                               QStringLiteral("--pid"), QString::number(second.processId()),
                               QStringLiteral("--name"), QStringLiteral("^Quillet$")});
        search.waitForFinished(5000);
        const QString box = QString::fromLatin1(search.readAllStandardOutput().split('\n').first());
        for (const QStringList& args :
             {QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), box},
              QStringList{QStringLiteral("key"), QStringLiteral("Return")}}) {
            QProcess step;
            step.start(xdotool, args);
            step.waitForFinished(5000);
        }
        return second.waitForFinished(500);
    });
    ASSERT_TRUE(answered);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The session bus starts the program for a previewer name that another previewer
// has just let go; with Quillet already running that start ends without a box.
TEST_F(Instances, AStartByTheSessionBusEndsQuietly) {
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    qputenv("DBUS_STARTER_BUS_TYPE", "session");
    Start(second, {});
    qunsetenv("DBUS_STARTER_BUS_TYPE");
    ASSERT_TRUE(second.waitForFinished(10000)) << "it waits for a box";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(BoxesShown(), 1) << "only the main window is titled Quillet";
}

TEST_F(Instances, AKilledFirstInstanceLeavesTheLockToTheNextStart) {
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    const QString file = MakeFile(QStringLiteral("after-crash.xyz"));
    Start(second, {file});
    EXPECT_TRUE(
        WindowShows(QStringLiteral("after-crash.xyzのプレビュー"), QStringLiteral("after-crash")));
    EXPECT_EQ(second.state(), QProcess::Running) << "the new start is the first instance now";
}

// A message box runs its own event loop; a hand-off that arrives meanwhile is
// previewed there and its sender ends, instead of waiting for the box to close.
TEST_F(Instances, AHandOffIsHandledWhileAnErrorBoxIsOpen) {
    ManageWindows();
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    Start(second, {home.filePath(QStringLiteral("missing.txt"))});
    ASSERT_TRUE(WindowShows(QStringLiteral("missing.txtのプレビュー"), QStringLiteral("missing")));
    ASSERT_TRUE(WaitFor([&] { return BoxesShown() == 1; }));
    const QString file = MakeFile(QStringLiteral("while-boxed.xyz"));
    Start(third, {file});
    EXPECT_TRUE(third.waitForFinished(10000)) << "the hand-off waits for the box";
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(
        WindowShows(QStringLiteral("while-boxed.xyzのプレビュー"), QStringLiteral("while-boxed")));
    EXPECT_EQ(BoxesShown(), 1) << "the box stays";
}

// A page whose script greets its reader with alert() is shown as it is: no box,
// and neither that hand-off nor the next one waits for a reader.
TEST_F(Instances, AnAlertingPageHoldsNoHandOffUp) {
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    const QString page = home.filePath(QStringLiteral("greeting.html"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QUILLET_FIXTURES "/documents/data_uri_alert.html"), page));
    Start(second, {page});
    ASSERT_TRUE(
        WindowShows(QStringLiteral("greeting.htmlのプレビュー"), QStringLiteral("greeting")));
    EXPECT_TRUE(second.waitForFinished(20000)) << "the hand-off waits for a reader";
    EXPECT_EQ(second.exitCode(), 0);
    const QString next = MakeFile(QStringLiteral("after-greeting.xyz"));
    Start(third, {next});
    EXPECT_TRUE(WindowShows(QStringLiteral("after-greeting.xyzのプレビュー"),
                            QStringLiteral("after-greeting")))
        << "the next hand-off waits behind the page";
    EXPECT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(FirstWindowsShown(), 1) << "only the main window";
}

// The sender is done once the running instance has taken the path: a preview that
// ends in an error box, which waits for a person, answers it at once all the same.
TEST_F(Instances, APreviewThatEndsInAnErrorBoxDoesNotHoldUpItsSender) {
    ManageWindows();
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    QElapsedTimer took;
    took.start();
    Start(second, {QStringLiteral("/nonexistent/ファイル.txt")});
    ASSERT_TRUE(second.waitForFinished(5000 * Slowdown)) << "the sender waits for the box";
    EXPECT_LT(took.elapsed(), 5000 * Slowdown);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(), "");
    EXPECT_TRUE(
        WindowShows(QStringLiteral("ファイル.txtのプレビュー"), QStringLiteral("ファイル")));
    EXPECT_TRUE(WaitFor([&] { return BoxesShown() == 1; })) << "no error box";
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A relative path names a file in the folder of the process given it, not in the
// running instance's; a trailing delimiter does not empty the caption.
TEST_F(Instances, RelativePathsAreTheCallersOwn) {
    ManageWindows();
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    QDir(home.path()).mkpath(QStringLiteral("files/tree"));
    MakeFile(QStringLiteral("files/small.txt"));
    const QString files = home.filePath(QStringLiteral("files"));
    Start(second, {QStringLiteral("small.txt")}, files);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_TRUE(WindowShows(QStringLiteral("small.txtのプレビュー"), QStringLiteral("small")));
    EXPECT_EQ(BoxesShown(), 0) << "an error box opened";
    Start(third, {QStringLiteral("tree/")}, files);
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_TRUE(WindowShows(QStringLiteral("treeのプレビュー"), QStringLiteral("tree")));
}

// A runtime folder too long for a socket address still carries the hand-off.
TEST_F(Instances, AHandOffReachesTheFirstInALongRuntimeFolder) {
    ASSERT_TRUE(UseRuntimeFolderOfLength(200));
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    const QString file = MakeFile(QStringLiteral("far-away.xyz"));
    Start(second, {file});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        WindowShows(QStringLiteral("far-away.xyzのプレビュー"), QStringLiteral("far-away")));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A stopped first instance still has its socket but takes nothing; a launcher
// gives up after its limit and says why, instead of hanging the desktop that
// started it.
TEST_F(Instances, AStuckFirstInstanceDoesNotHoldUpTheNextStart) {
    Start(first, {});
    ASSERT_TRUE(WindowShows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(SocketReady());
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    qputenv("QUILLET_HANDOFF_WAIT_MS", "500");
    Start(second, {MakeFile(QStringLiteral("unanswered.xyz"))});
    qunsetenv("QUILLET_HANDOFF_WAIT_MS");
    const bool ended = second.waitForFinished(10000);
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    ASSERT_TRUE(ended) << "the second start waits for the stopped one";
    EXPECT_EQ(second.exitCode(), 1);
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("did not take the path within 0.5 s")) << said.toStdString();
    EXPECT_TRUE(said.contains("unanswered.xyz")) << said.toStdString();
}

// The lock is held but nobody listens (here: this test holds it): the path cannot
// be handed over, and the start says so instead of ending as if it had been.
TEST_F(Instances, APathThatNobodyTakesIsNotDroppedSilently) {
    QFile lock(RuntimeFolder() + QStringLiteral("/QuilletX64Mutex.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    Start(second, {MakeFile(QStringLiteral("untaken.xyz"))});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("untaken.xyz")) << said.toStdString();
    EXPECT_TRUE(WindowNames(QStringLiteral("Quillet")).isEmpty()) << "a window opened";
}

TEST_F(Instances, HelpAndVersionPrintAndEnd) {
    // The usage is in the user's language, the variables read as gettext reads them.
    const struct {
        const char* lcAll;
        const char* lang;
        const char* usage;
    } locales[] = {{"", "C.UTF-8", "usage: quillet"},
                   {"", "ja_JP.UTF-8", "使い方: quillet"},
                   {"C", "ja_JP.UTF-8", "usage: quillet"}};
    for (const auto& locale : locales) {
        Start(first, {QStringLiteral("--help")}, {}, QStringLiteral(QUILLET_BIN),
              [&](QProcessEnvironment& env) {
                  env.insert(QStringLiteral("LC_ALL"), QString::fromUtf8(locale.lcAll));
                  env.insert(QStringLiteral("LC_MESSAGES"), QString());
                  env.insert(QStringLiteral("LANG"), QString::fromUtf8(locale.lang));
              });
        ASSERT_TRUE(first.waitForFinished(10000));
        EXPECT_EQ(first.exitCode(), 0);
        const QByteArray usage = first.readAllStandardOutput();
        EXPECT_TRUE(usage.startsWith(locale.usage)) << locale.lang << ": " << usage.toStdString();
    }
    Start(second, {QStringLiteral("--version")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().startsWith("quillet 1."));
    EXPECT_TRUE(WindowNames(QStringLiteral("Quillet")).isEmpty()) << "no window opened";
}
