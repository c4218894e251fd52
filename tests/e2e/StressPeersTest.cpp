// Slow and garbage peers on the hand-off socket while previews run: real
// hand-offs still get through at once, a slow but whole one is taken, every
// preview asked for is built or replaced by a newer one, and the peers the
// server drops leave no descriptor behind.

#include "PeerCrowd.h"
#include "PreviewTrace.h"
#include "ProgramHome.h"
#include "StressSeed.h"
#include "Windows.h"
#include "support/Slowdown.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <poll.h>

namespace {

using namespace std::chrono_literals;

// Longer than the server's 5 s limit for a silent peer, so that it drops peers
// while the real hand-offs go on.
constexpr int CrowdMs = 6500;
// A real hand-off among the peers is answered within this.
constexpr int PromptMs = 3000 * Slowdown;

// Sockets the process with Pid has open.
int SocketsOf(qint64 pid) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int sockets = 0;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        sockets += fd.symLinkTarget().contains(QStringLiteral("socket:")) ? 1 : 0;
    return sockets;
}

// Sends Text's frame one byte at a time, then waits for the answer: true when
// the server confirmed it.
bool HandOffSlowly(const sockaddr_un& address, const std::string& text) {
    handoff_test::TestFd peer(handoff_test::ConnectRaw(address));
    if (peer.fd < 0)
        return false;
    for (char byte : handoff_test::Frame(quint32(text.size()), text)) {
        if (::send(peer.fd, &byte, 1, MSG_NOSIGNAL) != 1)
            return false;
        std::this_thread::sleep_for(20ms); // the peer's pace
    }
    pollfd answer{peer.fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&answer, 1, PromptMs) == 1 && ::recv(peer.fd, &byte, 1, 0) == 1 && byte == 1;
}

class StressPeers : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(IsValid());
    }

    // The N-th request: a text, a picture, a folder of texts or an archive, each
    // under a name of its own.
    QString MakeRequest(int n) {
        const QString samples = QStringLiteral(QUILLET_SAMPLES "/");
        const QString name = QStringLiteral("r%1").arg(n, 3, 10, QLatin1Char('0'));
        const QString path = home.filePath(name);
        switch (n % 4) {
        case 0:
            QFile::copy(samples + QStringLiteral("readme-utf8.txt"), path + QStringLiteral(".txt"));
            return path + QStringLiteral(".txt");
        case 1:
            QFile::copy(samples + QStringLiteral("gradient.png"), path + QStringLiteral(".png"));
            return path + QStringLiteral(".png");
        case 2:
            QDir(home.path()).mkpath(name);
            for (const char* text : {"memo-eucjp.txt", "memo-sjis.txt", "readme-utf8.txt"})
                QFile::copy(samples + QLatin1String(text), path + u'/' + QLatin1String(text));
            return path;
        default:
            QFile::copy(samples + QStringLiteral("documents.zip"), path + QStringLiteral(".zip"));
            return path + QStringLiteral(".zip");
        }
    }

    // Hands Path over through a second start; "" when it got there within the limit,
    // else what went wrong.
    QString HandOver(const QString& path, qint64* tookMs = nullptr) {
        QProcess launcher;
        QElapsedTimer clock;
        clock.start();
        Start(launcher, {path});
        if (!launcher.waitForFinished(PromptMs)) {
            launcher.kill();
            launcher.waitForFinished(5000);
            return path + QStringLiteral(": no answer within the limit");
        }
        if (tookMs)
            *tookMs = clock.elapsed();
        if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0)
            return path + QStringLiteral(": ") + QString::fromUtf8(launcher.readAllStandardError());
        return {};
    }

    bool Shows(const QString& path) { return ShowsPreviewOf(xdotool, path, PromptMs); }

    QString xdotool;
};

} // namespace

TEST_F(StressPeers, RealHandOffsGetThroughSlowAndGarbagePeers) {
    const unsigned seed = StressSeed();
    SCOPED_TRACE(SeedNote(seed));
    const QString traceFile = home.filePath(QStringLiteral("trace.log"));
    StartTraced(*this, first, traceFile);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(HandOffSocket()); }));
    QStringList asked;
    // Each kind of preview once, so that what it opens for good is open.
    for (int n = 0; n < 4; ++n) {
        asked << MakeRequest(n);
        ASSERT_EQ(HandOver(asked.back()).toStdString(), "");
        ASSERT_TRUE(Shows(asked.back()));
    }
    const int sockets = SocketsOf(first.processId());

    const sockaddr_un address = handoff_test::Address(HandOffSocket());
    QStringList failures;
    qint64 slowest = 0;
    int dropped = 0;
    {
        PeerCrowd crowd(address, seed);
        const QString slowPath = MakeRequest(int(asked.size()));
        asked << slowPath;
        std::atomic<bool> slowTaken{false};
        std::thread slow([&] { slowTaken = HandOffSlowly(address, slowPath.toStdString()); });
        const QDeadlineTimer crowded(CrowdMs);
        while (!crowded.hasExpired()) {
            asked << MakeRequest(int(asked.size()));
            qint64 took = 0;
            const QString failure = HandOver(asked.back(), &took);
            if (!failure.isEmpty())
                failures << failure;
            slowest = std::max(slowest, took);
        }
        slow.join();
        EXPECT_TRUE(slowTaken) << "a slow but whole hand-off was refused";
        crowd.Stop();
        dropped = crowd.Dropped();
        EXPECT_GT(crowd.Connected(), 100);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_GT(dropped, 0) << "the server dropped none of the peers";
    ASSERT_EQ(first.state(), QProcess::Running) << LastLines(traceFile);

    // Every connection is closed again once its peer has gone.
    EXPECT_TRUE(WaitFor([&] { return SocketsOf(first.processId()) <= sockets; }, 10000))
        << SocketsOf(first.processId()) << " sockets open, " << sockets << " before the peers";
    asked << MakeRequest(int(asked.size()));
    EXPECT_EQ(HandOver(asked.back()).toStdString(), "");
    EXPECT_TRUE(Shows(asked.back()));

    // Garbage that happened to be a whole text reached the preview too; only
    // what was asked for is judged.
    std::vector<TraceLine> trace = ReadPreviewTrace(traceFile);
    std::erase_if(trace, [&](const TraceLine& line) { return !asked.contains(line.path); });
    EXPECT_EQ(TraceProblems(trace, asked).join(u'\n').toStdString(), "");
    RecordProperty("slowest_hand_off_ms", int(slowest));
}
