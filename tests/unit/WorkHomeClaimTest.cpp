// The work home is cleaned only by a start that holds it alone: never under an
// instance that still works there, and always after one that was killed.

#include "platform/WorkHomeClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillet;

namespace {

// Gives each test its own temporary directory, so that claims of one test cannot meet those of
// another.
class WorkHomeClaimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Takes the claim; true when it cleaned.
    bool TakeCleans(WorkHomeClaim& claim) {
        // The flag is read as soon as Take returns, so the cleaning callback has to run inside
        // Take. A claim is expected to be held whether or not it cleaned.
        bool cleaned = false;
        claim = WorkHomeClaim::Take(folder, [&] { cleaned = true; });
        EXPECT_TRUE(claim.IsHeld());
        return cleaned;
    }

    QTemporaryDir tmp;
    // Built from tmp, so it must be declared after it. The cache parent does not exist yet either,
    // which leaves Take to make both levels.
    const QString folder = tmp.filePath(QStringLiteral("cache/quillet"));
};

} // namespace

TEST_F(WorkHomeClaimTest, AloneItCleansAndMakesTheFolder) {
    WorkHomeClaim claim;
    EXPECT_TRUE(TakeCleans(claim));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(WorkHomeClaimTest, NothingIsCleanedWhileAnotherHoldsIt) {
    WorkHomeClaim first, second, third;
    ASSERT_TRUE(TakeCleans(first));
    EXPECT_FALSE(TakeCleans(second));
    // Assigning an empty claim gives up the one held before.
    first = WorkHomeClaim();
    // The third did not clean, yet it holds the claim from here on, so both it and the second must
    // go before the last can clean.
    EXPECT_FALSE(TakeCleans(third)) << "the second still works there";
    second = WorkHomeClaim();
    third = WorkHomeClaim();
    WorkHomeClaim last;
    EXPECT_TRUE(TakeCleans(last));
}

TEST_F(WorkHomeClaimTest, AKilledHolderLeavesItToTheNextStart) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30); // never outlives a failed test
        // The claim is taken before the byte is written, so once the parent has read it, the
        // child's claim is in place.
        const WorkHomeClaim claim = WorkHomeClaim::Take(folder, [] {});
        const char held = claim.IsHeld() ? 'H' : 'N';
        if (::write(report[1], &held, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    // The wait is limited to 20 seconds, so a child that never reports fails the test instead of
    // blocking the read.
    pollfd ready{report[0], POLLIN, 0};
    char held = 0;
    ASSERT_EQ(::poll(&ready, 1, 20000), 1);
    ASSERT_EQ(::read(report[0], &held, 1), 1);
    ::close(report[0]);
    EXPECT_EQ(held, 'H');
    WorkHomeClaim during, after;
    EXPECT_FALSE(TakeCleans(during));
    // This claim would itself count as another holder and keep the next Take from cleaning.
    during = WorkHomeClaim();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no destructors, so the release cannot depend on the child's own code; waitpid
    // has made sure the child is gone.
    EXPECT_TRUE(TakeCleans(after));
}

TEST_F(WorkHomeClaimTest, ProgramsStartedByTheHolderDoNotKeepIt) {
    WorkHomeClaim holder, next;
    ASSERT_TRUE(TakeCleans(holder));
    QProcess started;
    started.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(started.waitForStarted());
    holder = WorkHomeClaim();
    // The sleep still runs here, so a claim it had inherited would stop the cleaning.
    EXPECT_TRUE(TakeCleans(next)) << "the started program holds the claim";
    started.kill();
    started.waitForFinished();
}

TEST_F(WorkHomeClaimTest, AFileInTheWayIsNeitherHeldNorCleaned) {
    // Makes only the parent, so that a plain file can take the path where the folder belongs.
    QDir().mkpath(tmp.filePath(QStringLiteral("cache")));
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bool cleaned = false;
    const WorkHomeClaim claim = WorkHomeClaim::Take(folder, [&] { cleaned = true; });
    EXPECT_FALSE(claim.IsHeld());
    EXPECT_FALSE(cleaned);
    EXPECT_TRUE(QFileInfo(folder).isFile());
}
