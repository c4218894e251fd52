// Starts with no display to show a window on: one line on stderr and exit code 2
// instead of the toolkit's abort. A path for a running instance gets there all
// the same, and the snapshot mode runs offscreen.

#include "ProgramHome.h"
#include "Windows.h"
#include "support/FreeDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QByteArray NoDisplayLine =
    "quillet: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set or "
    "cannot be opened); --snapshot and --state work without one\n";

// Stands for a display number that no server answers to.
const char* const Dead = "dead";

// The display variables as given (nullptr: unset); nothing else the run has names
// a display or a platform.
std::function<void(QProcessEnvironment&)> Displays(const char* display = nullptr,
                                                   const char* wayland = nullptr) {
    return [display, wayland](QProcessEnvironment& env) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (display)
            env.insert(QStringLiteral("DISPLAY"),
                       display == Dead ? FreeDisplayName() : QString::fromUtf8(display));
        if (wayland)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromUtf8(wayland));
    };
}

const QString WindowProgram =
    QFileInfo(QStringLiteral(QUILLET_BIN)).dir().filePath(QStringLiteral("quillet-window"));

class NoDisplay : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override { ASSERT_TRUE(IsValid()); }

    QString MakeFile(const QString& name) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text\n");
        return path;
    }

    // Ended by itself with Code, not by a signal (an abort dumps core).
    static ::testing::AssertionResult EndedWith(QProcess& p, int code) {
        if (!p.waitForFinished(20000))
            return ::testing::AssertionFailure() << "still running";
        if (p.exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure() << "killed by a signal";
        if (p.exitCode() != code)
            return ::testing::AssertionFailure() << "exit code " << p.exitCode() << ": "
                                                 << p.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Starts a first instance on the run's X display.
    void StartFirstOnTheDisplay() {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        Start(first, {});
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(HandOffSocket()); }));
    }

    QString xdotool;
};

struct DisplayCase {
    const char* label;
    const char* display; // nullptr: unset
    const char* wayland; // nullptr: unset
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.label;
}

class WithoutAnyDisplay : public NoDisplay, public ::testing::WithParamInterface<DisplayCase> {};

// With a path and without one, through the launcher and the window program alike.
TEST_P(WithoutAnyDisplay, AStartSaysSoAndEnds) {
    const DisplayCase& c = GetParam();
    const QString file = MakeFile(QStringLiteral("shown.txt"));
    for (const QString& program : {QStringLiteral(QUILLET_BIN), WindowProgram}) {
        for (const QStringList& args : {QStringList{file}, QStringList{}}) {
            SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
            QProcess p;
            Start(p, args, {}, program, Displays(c.display, c.wayland));
            ASSERT_TRUE(EndedWith(p, 2));
            EXPECT_EQ(p.readAllStandardError().toStdString(), NoDisplayLine.toStdString());
            EXPECT_FALSE(QFileInfo::exists(HandOffSocket())) << "it listened for paths";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutAnyDisplay,
    ::testing::Values(DisplayCase{"nothing_set", nullptr, nullptr},
                      DisplayCase{"x_display_nobody_serves", Dead, nullptr},
                      DisplayCase{"wayland_name_nobody_serves", nullptr, "wayland-quillet-none"},
                      DisplayCase{"wayland_path_nobody_serves", nullptr, "/nonexistent/wayland-0"},
                      DisplayCase{"both_nobody_serves", Dead, "wayland-quillet-none"}),
    [](const auto& info) { return std::string(info.param.label); });

// The hand-off is a socket of our own: it needs no display, from either program.
TEST_F(NoDisplay, APathStillReachesTheRunningInstance) {
    StartFirstOnTheDisplay();
    int n = 0;
    for (const QString& program : {QStringLiteral(QUILLET_BIN), WindowProgram}) {
        for (const char* display : {static_cast<const char*>(nullptr), Dead}) {
            SCOPED_TRACE(
                (program + u' ' + (display ? u"dead display"_qs : u"unset"_qs)).toStdString());
            const QString file = MakeFile(QStringLiteral("handed-%1.txt").arg(++n));
            QProcess p;
            Start(p, {file}, {}, program, Displays(display));
            ASSERT_TRUE(EndedWith(p, 0));
            EXPECT_EQ(p.readAllStandardError().toStdString(), "");
            EXPECT_TRUE(ShowsPreviewOf(xdotool, file, 20000));
        }
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The "already running" box is a window too.
TEST_F(NoDisplay, TheAlreadyRunningBoxIsALineWithoutADisplay) {
    StartFirstOnTheDisplay();
    Start(second, {}, {}, QStringLiteral(QUILLET_BIN), Displays());
    ASSERT_TRUE(EndedWith(second, 2));
    EXPECT_EQ(second.readAllStandardError().toStdString(), NoDisplayLine.toStdString());
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A named display that cannot be opened is no display either: the snapshot mode
// goes offscreen, as it does with none named.
TEST_F(NoDisplay, TheSnapshotModeRunsWhenTheDisplayCannotBeOpened) {
    const QString file = MakeFile(QStringLiteral("snapped.txt"));
    for (const char* display : {static_cast<const char*>(nullptr), Dead}) {
        SCOPED_TRACE(display ? "dead display" : "unset");
        const QString json = home.filePath(QStringLiteral("state.json"));
        QFile::remove(json);
        Start(first, {QStringLiteral("--state"), json, file}, {}, QStringLiteral(QUILLET_BIN),
              Displays(display));
        ASSERT_TRUE(EndedWith(first, 0));
        QFile state(json);
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        EXPECT_TRUE(state.readAll().contains("snapped.txt"));
    }
}

} // namespace
