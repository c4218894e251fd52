// The launcher's own decisions and the plain pieces it shares with the window
// program: what a start does, the instance probe, the answer limit, the command
// path that shortcuts name.

#include "HandOffFixture.h"

#include "instance/AbsolutePath.h"
#include "instance/InstanceLockFile.h"
#include "instance/StartPlan.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace quillet;

namespace {

// One start and the plan expected for it. The label becomes part of the test's name, where gtest
// takes only letters, digits and underscores. The views in args point at string literals, which
// outlive the tests.
struct PlanCase {
    const char* label;
    std::vector<std::string_view> args;
    bool startedByBus;
    StartPlan plan;
};

class StartPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(StartPlanTest, OnlyAPathIsHandedOverByTheLauncher) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(PlanStart(c.args, c.startedByBus), c.plan);
}

// The first argument decides, and an empty one counts as none even if a path follows. --help and
// --version are options only when they stand alone; with more behind them they are taken as paths.
// --snapshot goes to the window program even without its value. A start by the bus differs where
// there is no argument or an empty one: QuietWhenRunning instead of WindowProgram.
INSTANTIATE_TEST_SUITE_P(
    Table, StartPlanTest,
    ::testing::Values(
        PlanCase{"absolute_path", {"/home/u/a.txt"}, false, StartPlan::HandOff},
        PlanCase{"relative_path", {"a.txt"}, false, StartPlan::HandOff},
        PlanCase{"only_the_first_counts", {"a.txt", "--help"}, false, StartPlan::HandOff},
        PlanCase{"minimise_switch", {"/S"}, false, StartPlan::HandOff},
        PlanCase{"path_from_the_bus", {"/a.txt"}, true, StartPlan::HandOff},
        PlanCase{"unknown_option_is_a_path", {"--nope"}, false, StartPlan::HandOff},
        PlanCase{"help_with_more_is_a_path", {"--help", "x"}, false, StartPlan::HandOff},
        PlanCase{"version_with_more_is_a_path", {"--version", "x"}, false, StartPlan::HandOff},
        PlanCase{"help", {"--help"}, false, StartPlan::WindowProgram},
        PlanCase{"version", {"--version"}, false, StartPlan::WindowProgram},
        PlanCase{"snapshot", {"--snapshot", "o.png", "a"}, false, StartPlan::WindowProgram},
        PlanCase{"state", {"--state", "o.json"}, false, StartPlan::WindowProgram},
        PlanCase{"snapshot_without_value", {"--snapshot"}, false, StartPlan::WindowProgram},
        PlanCase{"no_argument_shows_the_box", {}, false, StartPlan::WindowProgram},
        PlanCase{"empty_argument_shows_the_box", {""}, false, StartPlan::WindowProgram},
        PlanCase{"empty_then_a_path", {"", "a.txt"}, false, StartPlan::WindowProgram},
        PlanCase{"bus_without_argument", {}, true, StartPlan::QuietWhenRunning},
        PlanCase{"bus_with_empty_argument", {""}, true, StartPlan::QuietWhenRunning},
        PlanCase{"bus_asks_for_help", {"--help"}, true, StartPlan::WindowProgram}),
    [](const auto& info) { return std::string(info.param.label); });

// The launcher works on the bytes of a name, which need not be UTF-8.
TEST(AbsolutePathTest, KeepsBytesThatAreNoUtf8) {
    // The "." step is dropped and the rest is joined to the folder byte for byte. Decoding
    // \x82\xa0 or \xff as UTF-8 and encoding it again would give the name of another file.
    EXPECT_EQ(AbsolutePath("\x82\xa0/./b\xff.txt", "/w/\xe3\x81\x82"),
              "/w/\xe3\x81\x82/\x82\xa0/b\xff.txt");
    // ".." takes off the last folder: /w/x becomes /w before the name is added.
    EXPECT_EQ(AbsolutePath("../\x82\xa0", "/w/x"), "/w/\x82\xa0");
}

using InstanceProbeTest = handoff_test::RuntimeFolderTest;

// Goes through the three states in order: no lock file, a file that is held, a file that nobody
// holds. The file's existence therefore cannot be the answer; the lock on it is.
TEST_F(InstanceProbeTest, SeesAHolderAndLeavesTheLockFree) {
    EXPECT_FALSE(InstanceRuns()) << "no lock file yet";
    EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("/QuilletX64Mutex.lock")))
        << "a look makes nothing";
    {
        // The lock lives in this block and is let go at its end. It is held by the process that
        // asks, so the probe must also see a lock of its own process.
        const auto lock = InstanceLock::TryAcquire();
        ASSERT_TRUE(lock && lock->IsHeld());
        EXPECT_TRUE(InstanceRuns());
    }
    EXPECT_FALSE(InstanceRuns()) << "the lock file stays, nobody holds it";
    const auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock && lock->IsHeld()) << "the look kept the lock";
}

TEST_F(InstanceProbeTest, AFolderThatIsNotPrivateHasNoInstance) {
    const auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock && lock->IsHeld());
    // The lock stays held throughout, so the mode of the folder alone changes the answer: with
    // 0755 others can read the folder and its lock does not count, with 0700 it counts again.
    ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0755), 0);
    EXPECT_FALSE(InstanceRuns());
    ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0700), 0);
    EXPECT_TRUE(InstanceRuns());
}

// No value means the variable is unset, which is a different case from one set to an empty string.
// Both end at the default limit.
struct LimitCase {
    const char* label;
    std::optional<const char*> value;
    std::chrono::milliseconds limit;
};

class AnswerLimitTest : public ::testing::TestWithParam<LimitCase> {
protected:
    // The environment belongs to the whole process, so a value left behind would change the limit
    // for later tests.
    void TearDown() override { ::unsetenv("QUILLET_HANDOFF_WAIT_MS"); }
};

TEST_P(AnswerLimitTest, ComesFromTheEnvironmentWhenPositive) {
    const LimitCase& c = GetParam();
    // The unset case removes the variable explicitly, because the test run may have been started
    // with it set.
    if (c.value)
        ::setenv("QUILLET_HANDOFF_WAIT_MS", *c.value, 1);
    else
        ::unsetenv("QUILLET_HANDOFF_WAIT_MS");
    EXPECT_EQ(HandOffAnswerLimitFromEnvironment(), c.limit);
}

using std::chrono::milliseconds;
// The whole value has to be a positive number, spaces around it aside: "12ms" is refused and not
// read as 12. The last value is more than a signed 64-bit number holds. Whatever is refused gives
// the default limit, not zero and not an error.
INSTANTIATE_TEST_SUITE_P(Table, AnswerLimitTest,
                         ::testing::Values(LimitCase{"unset", std::nullopt, HandOffAnswerLimit},
                                           LimitCase{"milliseconds", "500", milliseconds(500)},
                                           LimitCase{"spaces_around", " 750 ", milliseconds(750)},
                                           LimitCase{"zero", "0", HandOffAnswerLimit},
                                           LimitCase{"negative", "-5", HandOffAnswerLimit},
                                           LimitCase{"empty", "", HandOffAnswerLimit},
                                           LimitCase{"not_a_number", "soon", HandOffAnswerLimit},
                                           LimitCase{"trailing_text", "12ms", HandOffAnswerLimit},
                                           LimitCase{"too_large", "99999999999999999999",
                                                     HandOffAnswerLimit}),
                         [](const auto& info) { return std::string(info.param.label); });

// Shortcuts the window program makes start the launcher beside it.
class CommandPathTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // Makes an empty file with exactly these permissions, since only the name and the right to run
    // matter here. EXPECT is used because gtest's ASSERT cannot return from a function that has a
    // result.
    QString Make(const QString& name, QFile::Permissions permissions) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }
    static constexpr QFile::Permissions Executable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QTemporaryDir folder;
};

// The launcher is looked for by name in the folder of the window program. Given the launcher
// itself, the path comes back unchanged, so applying the function twice does no harm.
TEST_F(CommandPathTest, TheWindowProgramIsStartedThroughTheLauncher) {
    const QString window = Make(QStringLiteral("quillet-window"), Executable);
    const QString launcher = Make(QStringLiteral("quillet"), Executable);
    EXPECT_EQ(CommandPathOf(window), launcher);
    EXPECT_EQ(CommandPathOf(launcher), launcher);
}

// The order matters: the first check needs a folder without any launcher, and the next one adds a
// file of that name.
TEST_F(CommandPathTest, WithoutARunnableLauncherTheProgramItself) {
    const QString window = Make(QStringLiteral("quillet-window"), Executable);
    EXPECT_EQ(CommandPathOf(window), window) << "no launcher";
    // The file is there but has no right to execute, so a check for existence alone would pick it
    // and make shortcuts that cannot start.
    Make(QStringLiteral("quillet"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(CommandPathOf(window), window) << "a launcher that cannot run";
    const QString other = Make(QStringLiteral("quillet_unit"), Executable);
    EXPECT_EQ(CommandPathOf(other), other);
}

} // namespace
