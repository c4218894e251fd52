// The hand-off under a flood of same-user peers, towards a running instance that
// does not answer, and in a runtime folder whose path is too long for a socket
// address.

#include "HandOffFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>

using namespace handoff_test;

namespace {
using handoff_test::PrintTo;

// Processor time this thread has used.
std::chrono::milliseconds ThreadCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
}

// Bytes the allocator has handed out and not had back; 0 when it does not say
// (a sanitizer's allocator).
qint64 AllocatedBytes() {
    const struct mallinfo2 m = ::mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// Lowers this process's open-file limit so that Spare descriptors are left to
// open, for the object's life.
// The sanitizers check a virtual call through a pipe of their own: with no
// descriptor left they report one that is sound.
bool SanitizersNeedDescriptors() {
#ifdef QUILLET_SANITIZE
    return true;
#else
    return false;
#endif
}

class FileLimit {
public:
    explicit FileLimit(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lower = saved_;
        lower.rlim_cur = rlim_t(LimitLeaving(spare));
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

private:
    // New descriptors take the lowest free numbers below the limit.
    static int LimitLeaving(int spare) {
        QSet<int> open;
        for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System))
            open.insert(name.toInt());
        int limit = 0;
        for (int free = 0; free < spare; ++limit)
            free += open.contains(limit) ? 0 : 1;
        return limit;
    }
    rlimit saved_{};
};

// Forks a process that opens Silent connections to the hand-off socket that never
// say a word, writes 'F' on Report, hands "/real" over and writes the result as
// one byte.
pid_t FloodThenHandOff(const sockaddr_un& address, int silent, int report) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::alarm(30);
    rlimit limit{}; // the parent's may have been lowered
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::deque<TestFd> peers; // open until the process ends
    for (int i = 0; i < silent; ++i)
        peers.emplace_back(ConnectRaw(address));
    if (::write(report, "F", 1) != 1)
        ::_exit(1);
    const char result = char(HandOff(u"/real"_qs));
    ::_exit(::write(report, &result, 1) == 1 ? 0 : 1);
}

// Serves events until Fd has a byte to read or Limit passes; the byte, or -1.
int ServeUntilByte(int fd, std::chrono::milliseconds limit) {
    const bool readable = ServeUntil(
        [fd] {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1;
        },
        limit);
    char byte = 0;
    return readable && ::read(fd, &byte, 1) == 1 ? byte : -1;
}

using HandOffUnderLoad = HandOffTest;

// Silent peers hold every descriptor the server may open: the newcomer is worth
// more than the peer silent longest, so the real hand-off is not queued behind them.
TEST_F(HandOffUnderLoad, ArrivesWhileSilentPeersUseUpTheDescriptors) {
    if (SanitizersNeedDescriptors())
        GTEST_SKIP() << "the sanitizers need free descriptors for their own checks";
    StartServer(60s); // long enough that silence frees nothing during the test
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    TestFd readEnd(report[0]), writeEnd(report[1]);
    const FileLimit limit(8);
    const pid_t child = FloodThenHandOff(Address(SocketPath()), 200, writeEnd.fd);
    writeEnd.Close();
    ASSERT_EQ(ServeUntilByte(readEnd.fd, 20s), 'F');
    const int result = ServeUntilByte(readEnd.fd, 5s);
    EXPECT_EQ(result, int(HandOffResult::Delivered)) << "the hand-off waited behind silent peers";
    if (result < 0)
        ::kill(child, SIGKILL);
    EXPECT_EQ(WaitForChild(child), result < 0 ? -1 : 0);
    EXPECT_EQ(received, std::vector<QString>{u"/real"_qs});
}

// With no descriptor left and nobody to drop, a waiting connection keeps the
// listener readable: the server must not spin on it, and takes it once it can.
TEST_F(HandOffUnderLoad, WaitsQuietlyForAFreeDescriptor) {
    if (SanitizersNeedDescriptors())
        GTEST_SKIP() << "the sanitizers need free descriptors for their own checks";
    StartServer();
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    TestFd readEnd(report[0]), writeEnd(report[1]);
    std::deque<TestFd> fillers;
    pid_t child = -1;
    {
        const FileLimit limit(8);
        child = FloodThenHandOff(Address(SocketPath()), 1, writeEnd.fd);
        writeEnd.Close();
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.emplace_back(fd);
        ASSERT_EQ(ServeUntilByte(readEnd.fd, 20s), 'F');
        const std::chrono::milliseconds before = ThreadCpuTime();
        ServeUntil([] { return false; }, 500ms); // the window in which a spin would show
        EXPECT_LT(ThreadCpuTime() - before, 150ms) << "the server spins on a failing accept";
        fillers.clear();
    }
    const int result = ServeUntilByte(readEnd.fd, 5s);
    EXPECT_EQ(result, int(HandOffResult::Delivered));
    if (result < 0)
        ::kill(child, SIGKILL);
    WaitForChild(child);
    EXPECT_EQ(received, std::vector<QString>{u"/real"_qs});
}

// Hands Text over from this thread, the whole frame sent before the server can take
// the connection, and serves events until the answer; false without one. It comes
// back only once the server has taken every connection made before it.
bool HandOffInOnePiece(const sockaddr_un& address, const std::string& text) {
    TestFd peer(ConnectRaw(address));
    const std::string frame = Frame(quint32(text.size()), text);
    return peer.fd >= 0 &&
           ::send(peer.fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size()) &&
           ServeUntil([&] { return StateOf(peer.fd) != PeerState::Open; }, 5s) &&
           StateOf(peer.fd) == PeerState::Answered;
}

TEST_F(HandOffUnderLoad, BeyondThePeerLimitThePeerSilentLongestGoes) {
    StartServer(60s);
    const sockaddr_un address = Address(SocketPath());
    std::deque<TestFd> peers;
    for (int i = 0; i < MaxHandOffPeers; ++i)
        peers.emplace_back(ConnectRaw(address));
    ASSERT_TRUE(HandOffInOnePiece(address, "/within"));
    const std::string part = Frame(5, "ab");
    ASSERT_EQ(::send(peers[0].fd, part.data(), part.size(), MSG_NOSIGNAL), ssize_t(part.size()));
    ASSERT_TRUE(HandOffInOnePiece(address, "/heard"));
    constexpr int over = 3;
    for (int i = 0; i < over; ++i)
        peers.emplace_back(ConnectRaw(address));
    ASSERT_TRUE(HandOffInOnePiece(address, "/after"));
    std::vector<size_t> dropped;
    for (size_t i = 0; i < peers.size(); ++i)
        if (StateOf(peers[i].fd) == PeerState::ClosedWithoutAnswer)
            dropped.push_back(i);
    EXPECT_EQ(dropped, (std::vector<size_t>{1, 2, 3})) << "the first peer spoke last";
    EXPECT_EQ(received, (std::vector<QString>{u"/within"_qs, u"/heard"_qs, u"/after"_qs}));
}

TEST_F(HandOffUnderLoad, APeerCostsOnlyTheBytesItHasSent) {
    if (AllocatedBytes() == 0)
        GTEST_SKIP() << "the allocator does not say what it has handed out";
    StartServer(60s);
    const sockaddr_un address = Address(SocketPath());
    const std::string announced = Frame(MaxHandOffBytes, std::string(100, 'x'));
    const qint64 before = AllocatedBytes();
    std::deque<TestFd> peers;
    for (int i = 0; i < 48; ++i) {
        peers.emplace_back(ConnectRaw(address));
        ASSERT_EQ(::send(peers.back().fd, announced.data(), announced.size(), MSG_NOSIGNAL),
                  ssize_t(announced.size()));
    }
    ASSERT_EQ(HandOffBeside(u"/after"_qs), HandOffResult::Delivered);
    EXPECT_LT(AllocatedBytes() - before, 8 << 20) << "48 peers that announced 1 MiB each";
}

struct StuckCase {
    const char* label;
    int backlog;      // of the listener that never accepts
    int queuedBefore; // connections already waiting in it
    qsizetype textBytes;
};

class StuckInstance : public RuntimeFolderTest, public ::testing::WithParamInterface<StuckCase> {};

// A running instance that is stuck still has its socket: the kernel takes the
// connection and the text, and the answer never comes.
TEST_P(StuckInstance, TheSenderGivesUpAfterItsLimit) {
    const StuckCase& c = GetParam();
    const sockaddr_un address = Address(SocketPath());
    TestFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener.fd, c.backlog), 0);
    std::deque<TestFd> queued;
    for (int i = 0; i < c.queuedBefore; ++i)
        queued.emplace_back(ConnectRaw(address));
    QElapsedTimer timer;
    timer.start();
    Client client(QString(c.textBytes, u'x'), {}, 300ms);
    const bool gaveUp = ServeUntil([&] { return client.Done(); }, 10s);
    const qint64 waited = timer.elapsed();
    listener.Close(); // releases a sender that still waits
    ServeUntil([&] { return client.Done(); });
    ASSERT_TRUE(gaveUp) << "the sender still waited after 10 s";
    EXPECT_GE(waited, 300);
    EXPECT_EQ(client.Result(), HandOffResult::Failed);
    EXPECT_TRUE(client.Why().contains(u"did not take the path within 0.3 s"_qs))
        << client.Why().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, StuckInstance,
                         ::testing::Values(StuckCase{"never_answers", 8, 0, 10},
                                           StuckCase{"never_reads_a_long_text", 8, 0,
                                                     qsizetype(MaxHandOffBytes)},
                                           StuckCase{"never_takes_a_full_queue", 0, 1, 10}),
                         [](const auto& info) { return std::string(info.param.label); });

// The limit is for taking the text: what the receiver then does may take longer.
TEST_F(HandOffTest, AReceiverSlowerThanTheLimitDoesNotFailTheSender) {
    StartServer();
    onReceive = [&](const QString& text) {
        ServeUntil([] { return false; }, 1s);
        received.push_back(text);
    };
    Client client(u"/slow"_qs, {}, 300ms);
    EXPECT_EQ(Finish(client), HandOffResult::Delivered) << client.Why().toStdString();
    EXPECT_TRUE(ServeUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QString>{u"/slow"_qs});
}

struct FolderLengthCase {
    const char* label;
    qsizetype bytes;
};

class LongRuntimeFolder : public HandOffTest,
                          public ::testing::WithParamInterface<FolderLengthCase> {};

TEST_P(LongRuntimeFolder, TheSocketIsReachedWhateverTheFolderLength) {
    UseFolderOfLength(GetParam().bytes);
    ASSERT_EQ(QFile::encodeName(Folder()).size(), GetParam().bytes);
    EXPECT_EQ(HandOffSocketPath(), SocketPath());
    EXPECT_EQ(HandOff(u"/early"_qs), HandOffResult::NoInstance);
    StartServer();
    EXPECT_EQ(HandOffBeside(u"/far"_qs), HandOffResult::Delivered);
    HandOffServer rival;
    EXPECT_FALSE(rival.Listen([](const QString&) {})) << "took over a live server's socket";
    EXPECT_EQ(HandOffBeside(u"/still"_qs), HandOffResult::Delivered);
    EXPECT_EQ(received, (std::vector<QString>{u"/far"_qs, u"/still"_qs}));
    server_.reset();
    EXPECT_FALSE(QFile::exists(SocketPath()));
    EXPECT_EQ(HandOff(u"/late"_qs), HandOffResult::NoInstance);
}

// A socket address holds 107 bytes of path: the folder, "/" and 21 of the name.
INSTANTIATE_TEST_SUITE_P(Table, LongRuntimeFolder,
                         ::testing::Values(FolderLengthCase{"fits_the_address", 85},
                                           FolderLengthCase{"one_byte_too_long", 86},
                                           FolderLengthCase{"two_hundred_bytes", 200},
                                           FolderLengthCase{"three_thousand_bytes", 3000}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
