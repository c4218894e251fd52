// The converter's option, how its output is read, and running it hidden.

#include "preview/Conversion.h"
#include "platform/HiddenProcess.h"
#include "text/CodePage.h"
#include "text/EncodeDetect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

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
    EXPECT_EQ(OutputCodePage("\xFF\xFE"
                             "a\0"),
              CP_UTF16LE);
    EXPECT_EQ(OutputCodePage("\xFE\xFF\0a"), CP_UTF16BE);
    EXPECT_EQ(OutputCodePage("\xEF\xBB\xBF"
                             "a"),
              CP_UTF8);
    EXPECT_EQ(OutputCodePage("plain"), CP_UTF8) << "the system code page is UTF-8";
    EXPECT_EQ(OutputCodePage(""), CP_UTF8);
}

TEST(HiddenProcess, OutputGoesToTheFileAndArgumentsStayWhole) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("left over from before, longer than the new output");
    old.close();
    int steps = 0;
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
