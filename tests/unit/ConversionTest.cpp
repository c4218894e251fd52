// The converter's option, how its output is read, and running it hidden.

#include "preview/Conversion.h"
#include "platform/HiddenProcess.h"
#include "text/CodePage.h"
#include "text/EncodeDetect.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillet;

// Five detector results have an option of their own. The others, the marked UTF-8 and big-endian
// UTF-16 included, fall back to "-s", and so does 42, which is no detector result.
TEST(Conversion, OptionFollowsTheDetector) {
    const struct {
        int result;
        const char* option;
    } rows[] = {
        {EncodingShiftJis, "-s"}, {EncodingEucJp, "-e"},   {EncodingIso2022Jp, "-j"},
        {EncodingUtf16Le, "-u"},  {EncodingUtf8, "-8"},    {EncodingUtf16Be, "-s"},
        {EncodingUtf8Bom, "-s"},  {EncodingUtf32Le, "-s"}, {EncodingUtf32Be, "-s"},
        {EncodingUtf7, "-s"},     {EncodingUnknown, "-s"}, {42, "-s"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ConverterOption(row.result).toStdString(), row.option) << row.result;
}

TEST(Conversion, OutputIsReadByItsMark) {
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xFEa"
    // would be read as one character. The same holds for the UTF-8 mark below.
    EXPECT_EQ(OutputCodePage("\xFF\xFE"
                             "a\0"),
              CP_UTF16LE);
    EXPECT_EQ(OutputCodePage("\xFE\xFF\0a"), CP_UTF16BE);
    EXPECT_EQ(OutputCodePage("\xEF\xBB\xBF"
                             "a"),
              CP_UTF8);
    // Output without a mark, empty output included, is read as UTF-8.
    EXPECT_EQ(OutputCodePage("plain"), CP_UTF8) << "the system code page is UTF-8";
    EXPECT_EQ(OutputCodePage(""), CP_UTF8);
}

TEST(HiddenProcess, OutputGoesToTheFileAndArgumentsStayWhole) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new, so a file that is overwritten but not cut first
    // would keep a tail of it and fail the comparison.
    old.write("left over from before, longer than the new output");
    old.close();
    int steps = 0;
    // The arguments reach printf as a list, with no shell between them: blanks, "&" and quotes
    // arrive unchanged, and the "%" survives because it stands in a value and not in the format.
    // The numbers are the step and the time limit in milliseconds.
    const HiddenRunOutcome run = RunHiddenAndWait(
        QStringLiteral("/usr/bin/printf"),
        {QStringLiteral("%s|%s"), QStringLiteral("a b & 100%"), QStringLiteral("\"quoted\" 名前")},
        out, 100, 10000, [&] { ++steps; });
    EXPECT_EQ(run, HiddenRunOutcome::Finished);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("a b & 100%|\"quoted\" 名前"));
}

TEST(HiddenProcess, FailuresToStart) {
    QTemporaryDir dir;
    // Two ways to get no process: the program is missing, or it exists but the folder for its
    // output does not. Both report the same outcome.
    EXPECT_EQ(RunHiddenAndWait(dir.filePath(QStringLiteral("missing")), {},
                               dir.filePath(QStringLiteral("out.txt")), 100, 1000, [] {}),
              HiddenRunOutcome::NotStarted);
    EXPECT_EQ(RunHiddenAndWait(QStringLiteral("/bin/true"), {},
                               dir.filePath(QStringLiteral("no/such/folder/out.txt")), 100, 1000,
                               [] {}),
              HiddenRunOutcome::NotStarted);
}

TEST(HiddenProcess, SlowProgramIsKilledAtTheLimitAndEventsRunMeanwhile) {
    QTemporaryDir dir;
    int steps = 0;
    QElapsedTimer clock;
    clock.start();
    const HiddenRunOutcome run =
        RunHiddenAndWait(QStringLiteral("/bin/sleep"), {QStringLiteral("30")},
                         dir.filePath(QStringLiteral("out.txt")), 50, 400, [&] { ++steps; });
    EXPECT_EQ(run, HiddenRunOutcome::TimedOut);
    EXPECT_GE(steps, 3) << "the window is served between the steps";
    EXPECT_LT(clock.elapsed(), 10000) << "killed, not waited for";
}

namespace {

// Waits up to Ms for the child Pid to end and reaps it; false when it still runs.
bool EndsWithin(pid_t pid, int ms) {
    const QDeadlineTimer deadline(ms);
    // waitpid gives 0 while the child runs and its id once it has ended, which also reaps it. For
    // a process that is not a child of this one it gives -1, and the loop would run into the
    // deadline and report false.
    while (::waitpid(pid, nullptr, WNOHANG) != pid) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10); // poll interval, not a wait for the condition
    }
    return true;
}

// The process id a program wrote into File; 0 while there is none.
pid_t WrittenId(const QString& file) {
    QFile f(file);
    // A file that exists but is still empty also gives 0, so a caller that polls simply tries
    // again.
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
}

} // namespace

// A program run by an instance that is killed goes with it, instead of running on
// past its limit. The test takes the orphan as its own child to see it end.
TEST(HiddenProcess, ProgramDoesNotOutliveTheProcessThatRanIt) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("id.txt"));
    // The runner's program becomes an orphan when the runner is killed. With this setting the
    // kernel hands it to the test process, and only then can waitpid see it end. The setting
    // belongs to the whole process, so the guard below takes it back for the tests that follow.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto restore = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    // The child must not return into the test framework, or the remaining tests would run twice.
    // It leaves through _exit, which skips exit handlers and buffers copied from the parent.
    if (runner == 0) {
        ::alarm(60); // never outlives a failed test
        // The shell writes its own id and then turns into sleep through exec, which keeps the id,
        // so the number in the file names the program that has to end.
        RunHiddenAndWait(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 60")}, out, 50,
                         60000, [] {});
        ::_exit(0);
    }
    pid_t program = 0;
    const QDeadlineTimer started(10000);
    while ((program = WrittenId(out)) == 0 && !started.hasExpired())
        QThread::msleep(10); // poll interval
    ::kill(runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);
    // Checked after the runner has been killed and reaped, because a failed assertion leaves the
    // test at once.
    ASSERT_NE(program, 0) << "the program did not start";
    // Five seconds is far below the program's own 60, so an end within them was not its normal
    // one.
    const bool ended = EndsWithin(program, 5000);
    if (!ended) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
    }
    EXPECT_TRUE(ended) << "the program ran on without the process that started it";
}
