// The snapshot mode's last resort: a preview stuck in one call still ends in time.

#include "app/SnapshotWatchdog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace quillet;

namespace {

// Stands for a preview that never returns (a call blocked on the GUI thread).
void Stuck() {
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

} // namespace

TEST(SnapshotWatchdogDeathTest, WritesTheStateAndEndsAStuckPreview) {
    // Forked, so that the child writes where the parent looks.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    CommandLine cl;
    cl.stateJson = dir.filePath(QStringLiteral("state.json"));
    cl.firstArgument = QStringLiteral("/x/slow.txt");
    EXPECT_EXIT(
        {
            const SnapshotWatchdog watchdog(cl, 10000, 200);
            Stuck();
        },
        ::testing::ExitedWithCode(1), "did not settle in time");
    QFile file(cl.stateJson);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_TRUE(state[QStringLiteral("timedOut")].toBool());
    EXPECT_EQ(state[QStringLiteral("argument")].toString(), cl.firstArgument);
    EXPECT_TRUE(state[QStringLiteral("errors")].toArray().first().toString().contains(
        QStringLiteral("10秒")));

    // A picture was asked for and cannot be drawn: that is a failure to write.
    cl.snapshotPng = dir.filePath(QStringLiteral("shot.png"));
    EXPECT_EXIT(
        {
            const SnapshotWatchdog watchdog(cl, 10000, 200);
            Stuck();
        },
        ::testing::ExitedWithCode(2), "");
}

TEST(SnapshotWatchdogTest, StaysQuietWhenThePreviewEndsInTime) {
    QTemporaryDir dir;
    CommandLine cl;
    cl.stateJson = dir.filePath(QStringLiteral("state.json"));
    { const SnapshotWatchdog watchdog(cl, 10000, 60000); }
    EXPECT_FALSE(QFile::exists(cl.stateJson));
}
