// The instance lock and the hand-off socket, each test in its own private runtime
// folder. Clients run in other threads or processes while this thread serves events.

#include "HandOffFixture.h"

#include "platform/MessageBox.h"
#include "platform/NativeNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quillet;
using namespace std::chrono_literals;

namespace {
using namespace handoff_test;
using handoff_test::PrintTo;

using InstanceLockTest = RuntimeFolderTest;

TEST_F(InstanceLockTest, PrivateFolderNamesTheLockAndTheSocket) {
    EXPECT_EQ(RuntimeFolder(), Folder());
    // A slash at the end of the variable's value is dropped, so both spellings give the same lock
    // and socket paths.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder() + u'/'));
    EXPECT_EQ(RuntimeFolder(), Folder());
    EXPECT_EQ(HandOffSocketPath(), SocketPath());
    const auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->IsHeld());
    EXPECT_EQ(lock->Problem(), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Folder() + u"/QuilletX64Mutex.lock"_qs).constData(), &st),
              0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// flock conflicts between open file descriptions, not between processes: a second
// open in this process is refused exactly as another process would be.
TEST_F(InstanceLockTest, OneHolderAtATimeAndFreeAgainWhenReleased) {
    auto first = InstanceLock::TryAcquire();
    ASSERT_TRUE(first && first->IsHeld());
    // A null result means that someone else holds the lock. A lock that could not be made at all
    // comes back as an object whose IsHeld is false, so the caller can tell the two apart.
    EXPECT_EQ(InstanceLock::TryAcquire(), nullptr);
    first.reset();
    const auto again = InstanceLock::TryAcquire();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsHeld());
}

// The child takes the lock, reports H or N through the pipe and then sleeps with the lock still in
// scope. SIGKILL leaves it no chance to clean up, so the lock must be freed by the kernel when the
// descriptors close.
TEST_F(InstanceLockTest, HeldByAnotherProcessUntilThatProcessIsKilled) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    TestFd readEnd(report[0]), writeEnd(report[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30); // never outlives a failed test
        const auto lock = InstanceLock::TryAcquire();
        const char got = lock && lock->IsHeld() ? 'H' : 'N';
        if (::write(writeEnd.fd, &got, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    // Without this the parent would hold a write end itself, and a child that died without
    // reporting would not show as end of file.
    writeEnd.Close();
    char got = 0;
    ASSERT_EQ(ReadPipe(readEnd.fd, &got), 1);
    EXPECT_EQ(got, 'H');
    EXPECT_EQ(InstanceLock::TryAcquire(), nullptr);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const auto after = InstanceLock::TryAcquire();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->IsHeld());
}

TEST_F(InstanceLockTest, OurLockTurnsAnotherProcessAway) {
    const auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock && lock->IsHeld());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child inherits the parent's lock descriptor, yet TryAcquire opens the file anew and that
    // second open file description conflicts with the first. _exit ends the child without running
    // the fixture's clean-up, which belongs to the parent.
    if (child == 0)
        ::_exit(InstanceLock::TryAcquire() == nullptr ? 0 : 1);
    EXPECT_EQ(WaitForChild(child), 0);
}

// An flock lock can last as long as a descriptor of its open file description stays open. If the
// lock descriptor survived exec, sleep could go on holding the lock after the parent dropped it.
TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock && lock->IsHeld());
    int started[2]; // closed on exec: end of file here means the program runs
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    TestFd readEnd(started[0]), writeEnd(started[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writeEnd.Close();
    char none = 0;
    // A result of 0 is end of file: the child's copy of the write end closed at exec, so an
    // inherited close-on-exec lock descriptor is closed by now too.
    EXPECT_EQ(ReadPipe(readEnd.fd, &none), 0);
    lock.reset();
    // Tried while sleep still runs, since killing it first would free a leaked descriptor and hide
    // the leak. The result is checked after the kill, so a failure leaves no process behind.
    const auto next = InstanceLock::TryAcquire();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->IsHeld());
}

struct UnsafeFolderCase {
    const char* label;
    bool needsRoot;
    // Spoils Folder, or returns another value for XDG_RUNTIME_DIR (null: unset it).
    std::optional<QByteArray> (*spoil)(const QString& folder);
};

class UnsafeRuntimeFolder : public RuntimeFolderTest,
                            public ::testing::WithParamInterface<UnsafeFolderCase> {};

std::optional<QByteArray> Mode(const QString& folder, mode_t mode) {
    ::chmod(QFile::encodeName(folder).constData(), mode);
    return QFile::encodeName(folder);
}

// Names something inside Folder, which itself stays private, so the fault lies in the named
// object.
std::optional<QByteArray> Sub(const QString& folder, const char* name) {
    return QFile::encodeName(folder) + '/' + name;
}

// The runtime folder is refused: no lock, no socket, and the process goes on alone.
TEST_P(UnsafeRuntimeFolder, IsRefusedAndNothingIsPutThere) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    const std::optional<QByteArray> value = GetParam().spoil(Folder());
    if (value)
        qputenv("XDG_RUNTIME_DIR", *value);
    else
        qunsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(RuntimeFolder(), QString());
    EXPECT_EQ(HandOffSocketPath(), QString());
    // Here the lock object exists but holds nothing and says why in Problem. A null result would
    // mean that another instance runs, although there is none to hand the work to.
    const auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock) << "a missing lock must make this process the first instance";
    EXPECT_FALSE(lock->IsHeld());
    EXPECT_FALSE(lock->Problem().isEmpty());
    HandOffServer server;
    EXPECT_FALSE(server.Listen([](const QString&) {}));
    EXPECT_EQ(HandOff(QStringLiteral("/x")), HandOffResult::NoInstance);
    ::chmod(QFile::encodeName(Folder()).constData(), 0700);
    // The whole of Folder is searched, subfolders too, because the symbolic link leads to inner.
    // QDir::System is needed for Qt to list a socket.
    QDirIterator ours(Folder(), {u"QuilletX64Mutex.lock"_qs, u"TQuilletMainForm-1000"_qs},
                      QDir::AllEntries | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(ours.hasNext()) << ours.next().toStdString();
}

// Both halves of the mode rule are covered: bits for group or others are refused, down to the lone
// enter bit of 0701, and so is a folder its owner cannot write, as with 0500. The other rows spoil
// the owner, the kind of object, the path or the variable.
INSTANTIATE_TEST_SUITE_P(
    Table, UnsafeRuntimeFolder,
    ::testing::Values(
        UnsafeFolderCase{"open_to_group_and_others", false,
                         [](const QString& f) { return Mode(f, 0755); }},
        UnsafeFolderCase{"others_may_enter", false, [](const QString& f) { return Mode(f, 0701); }},
        UnsafeFolderCase{"group_may_write", false, [](const QString& f) { return Mode(f, 0730); }},
        UnsafeFolderCase{"owner_cannot_write", false,
                         [](const QString& f) { return Mode(f, 0500); }},
        UnsafeFolderCase{"owned_by_someone_else", true,
                         [](const QString& f) {
                             if (::chown(QFile::encodeName(f).constData(), Nobody, Nobody) != 0)
                                 ADD_FAILURE() << "chown";
                             // The explicit optional gives the lambda the exact return type of
                             // spoil; without a matching signature it would not convert to that
                             // function pointer.
                             return std::optional(QFile::encodeName(f));
                         }},
        UnsafeFolderCase{"symbolic_link", false,
                         [](const QString& f) {
                             // inner has mode 0700 and the right owner, so the link itself is the
                             // one thing to refuse.
                             const QByteArray inner = QFile::encodeName(f) + "/inner";
                             ::mkdir(inner.constData(), 0700);
                             ::symlink(inner.constData(), (inner + "-link").constData());
                             return std::optional(inner + "-link");
                         }},
        UnsafeFolderCase{"plain_file", false,
                         [](const QString& f) {
                             QFile file(f + u"/plain-file"_qs);
                             if (!file.open(QIODevice::WriteOnly))
                                 ADD_FAILURE() << "cannot create the file";
                             return Sub(f, "plain-file");
                         }},
        UnsafeFolderCase{"missing", false, [](const QString& f) { return Sub(f, "missing"); }},
        UnsafeFolderCase{"relative", false,
                         [](const QString&) { return std::optional(QByteArray("run/user")); }},
        UnsafeFolderCase{"unset", false,
                         [](const QString&) { return std::optional<QByteArray>(); }}),
    [](const auto& info) { return std::string(info.param.label); });

struct TextCase {
    const char* label;
    QString (*text)();
};

class HandOffText : public HandOffTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(HandOffText, ArrivesExactlyAsSent) {
    StartServer();
    const QString text = GetParam().text();
    EXPECT_EQ(HandOffBeside(text), HandOffResult::Delivered);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), text.size());
    EXPECT_TRUE(received[0] == text);
}

// The text travels as UTF-8 and the limit counts bytes. "/深い" takes 1 + 3 + 3 = 7 of them, so
// 102400 / 7 = 14628 repeats make 102396 bytes, and /end.txt brings 102404. The longest text uses
// x, one byte each, to meet MaxHandOffBytes exactly. An empty text is still a delivery, and the
// leading U+FEFF must not be swallowed as a mark.
INSTANTIATE_TEST_SUITE_P(
    Table, HandOffText,
    ::testing::Values(
        TextCase{"japanese", [] { return u"/home/利用者/デスクトップ/報告書　最終版.txt"_qs; }},
        TextCase{"empty", [] { return QString(); }},
        TextCase{"characters_not_allowed_in_paths", [] { return u"/tmp/a|b\n<c>\"d\te\r"_qs; }},
        TextCase{"switch_text", [] { return u"/S"_qs; }},
        TextCase{"outside_the_basic_plane", [] { return u"/写真/😀𠮷.png"_qs; }},
        TextCase{"leading_byte_order_mark", [] { return QChar(0xFEFF) + u"/x/a.txt"_qs; }},
        TextCase{"hundred_kilobytes",
                 [] { return u"/深い"_qs.repeated(100 * 1024 / 7) + u"/end.txt"_qs; }},
        TextCase{"longest_allowed", [] { return QString(qsizetype(MaxHandOffBytes), u'x'); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HandOffTest, TooLongTextIsRefusedBeforeConnecting) {
    StartServer();
    QString why;
    // One byte more than the longest allowed text. HandOff runs on this thread, where the server
    // is not being served meanwhile, so it must refuse by itself and fill why.
    EXPECT_EQ(HandOff(QString(qsizetype(MaxHandOffBytes) + 1, u'x'), &why), HandOffResult::Failed);
    EXPECT_FALSE(why.isEmpty());
    // The condition is never true, so this serves events for 50 ms and gives a stray text time to
    // arrive before the check that none did.
    ServeUntil([] { return false; }, 50ms);
    EXPECT_TRUE(received.empty());
}

struct BusyReceiverCase {
    const char* label;
    bool processesEvents; // a nested loop, as a message box runs; else it never comes back
};

class BusyReceiver : public HandOffTest, public ::testing::WithParamInterface<BusyReceiverCase> {};

// Waits on this thread without serving its events until Done holds or Limit passes.
bool BlockUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        std::this_thread::sleep_for(1ms); // poll interval, not a wait for the condition
    // Asked once more, since the condition may have come true during the last sleep.
    return done();
}

// The sender is answered once its text is taken, before the receiver runs: a
// receiver that waits for a person, or does not come back, does not hold it up.
TEST_P(BusyReceiver, DoesNotHoldUpTheSender) {
    StartServer();
    std::unique_ptr<Client> client;
    bool answeredWhileReceiving = false;
    onReceive = [&](const QString& text) {
        received.push_back(text);
        const auto answered = [&] { return client->Done(); };
        // The result is taken while the receiver still runs. In the blocking row the server gets
        // no turn on this thread, so the sender can finish within 5 s only if its answer left
        // before the receiver was called.
        answeredWhileReceiving =
            GetParam().processesEvents ? ServeUntil(answered, 5s) : BlockUntil(answered, 5s);
    };
    client = std::make_unique<Client>(u"/busy"_qs);
    EXPECT_EQ(Finish(*client), HandOffResult::Delivered) << client->Why().toStdString();
    EXPECT_TRUE(answeredWhileReceiving) << "the sender waited for the receiver";
    EXPECT_EQ(received, std::vector<QString>{u"/busy"_qs});
}

INSTANTIATE_TEST_SUITE_P(Table, BusyReceiver,
                         ::testing::Values(BusyReceiverCase{"nested_event_loop", true},
                                           BusyReceiverCase{"never_comes_back", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A receiver that waits for a person (a message box runs its own event loop) takes
// later texts inside that loop, so their senders return without waiting for it.
TEST_F(HandOffTest, TextsArrivingWhileTheReceiverWaitsAreHandledInsideIt) {
    StartServer();
    int nesting = 0, deepest = 0;
    std::unique_ptr<Client> second;
    bool secondReturnedInside = false;
    onReceive = [&](const QString& text) {
        deepest = std::max(deepest, ++nesting);
        if (text == u"box") {
            second = std::make_unique<Client>(u"second"_qs);
            secondReturnedInside = ServeUntil([&] { return second->Done(); }, 5s);
        }
        received.push_back(text);
        --nesting;
    };
    Client first(u"box"_qs);
    EXPECT_EQ(Finish(first), HandOffResult::Delivered);
    ASSERT_TRUE(second);
    EXPECT_TRUE(secondReturnedInside) << "the second sender waited for the first receiver";
    EXPECT_EQ(second->Result(), HandOffResult::Delivered);
    EXPECT_EQ(deepest, 2);
    // The inner call finishes first: box enters and waits, second is recorded, then box adds
    // itself.
    EXPECT_EQ(received, (std::vector<QString>{u"second"_qs, u"box"_qs}));
}

TEST_F(HandOffTest, ReceiverThatThrowsStillReleasesThePeer) {
    StartServer();
    QStringList errors;
    // The exception text is expected in the message sink, once. The sink captures errors by
    // reference, so the old one is put back before errors goes out of scope.
    const MessageSink old = SetMessageSink({{}, [&](const QString& e) { errors << e; }});
    onReceive = [&](const QString& text) {
        received.push_back(text);
        if (text == u"boom")
            throw std::runtime_error("preview failed");
    };
    EXPECT_EQ(HandOffBeside(u"boom"_qs), HandOffResult::Delivered);
    EXPECT_EQ(HandOffBeside(u"after"_qs), HandOffResult::Delivered);
    SetMessageSink(old);
    EXPECT_EQ(errors, QStringList{u"preview failed"_qs});
    EXPECT_EQ(received, (std::vector<QString>{u"boom"_qs, u"after"_qs}));
}

TEST_F(HandOffTest, ReceiverMayCloseTheServer) {
    StartServer();
    // Destroys the server from inside its own callback, so the server must not touch its members
    // once the receiver has returned.
    onReceive = [&](const QString&) { server_.reset(); };
    EXPECT_EQ(HandOffBeside(u"/last"_qs), HandOffResult::Delivered);
    EXPECT_FALSE(QFile::exists(SocketPath()));
    EXPECT_EQ(HandOff(u"/late"_qs), HandOffResult::NoInstance);
}

TEST_F(HandOffTest, TextOfAPeerThatLeavesBeforeTheAnswerIsStillHandled) {
    StartServer();
    {
        // The peer closes at the end of this block, before this thread serves the events that
        // would read from it. The sent bytes stay in the socket, and a complete frame counts even
        // though nobody is left to read the answer.
        TestFd peer(ConnectRaw(Address(SocketPath())));
        ASSERT_GE(peer.fd, 0);
        const std::string frame = Frame(4, "kept");
        ASSERT_EQ(::send(peer.fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    }
    EXPECT_TRUE(ServeUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QString>{u"kept"_qs});
}

struct BadPeerCase {
    const char* label;
    std::string bytes;
    bool hangUp;                            // the peer leaves after sending
    std::chrono::milliseconds silenceLimit; // long where the server must refuse at once
};

class BadPeer : public HandOffTest, public ::testing::WithParamInterface<BadPeerCase> {};

// The server drops the peer without calling the receiver or answering, and a good
// hand-off meanwhile goes through.
TEST_P(BadPeer, IsDroppedWithoutHoldingUpOthers) {
    const BadPeerCase& c = GetParam();
    StartServer(c.silenceLimit);
    TestFd peer(ConnectRaw(Address(SocketPath())));
    ASSERT_GE(peer.fd, 0);
    if (!c.bytes.empty()) {
        ASSERT_EQ(::send(peer.fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  ssize_t(c.bytes.size()));
    }
    if (c.hangUp)
        peer.Close();
    EXPECT_EQ(HandOffBeside(u"/good"_qs), HandOffResult::Delivered);
    if (!c.hangUp) {
        // In the 60 s rows, waiting no more than 10 s shows that the length itself was refused,
        // not that the silence limit ran out.
        EXPECT_TRUE(ServeUntil([&] { return StateOf(peer.fd) != PeerState::Open; }, 10s));
        EXPECT_EQ(StateOf(peer.fd), PeerState::ClosedWithoutAnswer);
    }
    ServeUntil([] { return false; }, 50ms);
    EXPECT_EQ(received, std::vector<QString>{u"/good"_qs});
}

// Frame writes the length it is told and then the bytes, so Frame(5, "ab") promises five bytes and
// brings two. Rows of 300 ms end by the silence limit; rows of 60 s must end because the peer left
// or its length is too large. The two-byte string needs its explicit size, as it would otherwise
// stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, BadPeer,
    ::testing::Values(BadPeerCase{"silent", "", false, 300ms},
                      BadPeerCase{"silent_after_the_length", Frame(5, ""), false, 300ms},
                      BadPeerCase{"silent_in_the_middle", Frame(5, "ab"), false, 300ms},
                      BadPeerCase{"leaves_in_the_length", std::string("\x05\x00", 2), true, 60s},
                      BadPeerCase{"leaves_in_the_middle", Frame(10, "abc"), true, 60s},
                      BadPeerCase{"largest_length", Frame(0xFFFFFFFFu, ""), false, 60s},
                      BadPeerCase{"one_byte_over_the_limit", Frame(MaxHandOffBytes + 1, ""), false,
                                  60s}),
    [](const auto& info) { return std::string(info.param.label); });

// A path is bytes: a name that is no UTF-8 (an old archive's Shift_JIS names)
// arrives with its bytes kept, however a sender frames them.
TEST_F(HandOffTest, NamesThatAreNoUtf8ArriveWithTheirBytes) {
    StartServer();
    // A plain round trip through UTF-8 decoding would replace bytes in each of these paths.
    const QList<QByteArray> paths = {QByteArray("/x/\x93\xfa\x96\x7b.txt"), QByteArray("\xFF\xFE"),
                                     QByteArray("\xC0\xAF"), QByteArray("\xED\xA0\x80"),
                                     QByteArray("a\xE3")};
    for (const QByteArray& path : paths) {
        received.clear();
        // FromNativeName keeps undecodable bytes in the QString, and the sender turns them back.
        // The raw peer below sends the same bytes without that step, so both received texts must
        // lead back to the same path.
        EXPECT_EQ(HandOffBeside(FromNativeName(path)), HandOffResult::Delivered);
        TestFd peer(ConnectRaw(Address(SocketPath())));
        ASSERT_GE(peer.fd, 0);
        const std::string frame = Frame(quint32(path.size()), path.toStdString());
        ASSERT_EQ(::send(peer.fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
        ASSERT_TRUE(ServeUntil([&] { return received.size() == 2; }));
        for (const QString& text : received)
            EXPECT_EQ(ToNativeName(text), path) << path.toHex().toStdString();
    }
}

struct LeftoverCase {
    const char* label;
    void (*leave)(const QString& path);
};

class LeftoverAtSocketPath : public HandOffTest,
                             public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverAtSocketPath, MeansNoInstanceUntilReplacedByListen) {
    GetParam().leave(SocketPath());
    // Nobody listens here, so a sender on this thread must return by itself. Its text is lost:
    // once Listen has replaced the leftover, only /kept arrives.
    EXPECT_EQ(HandOff(u"/dropped"_qs), HandOffResult::NoInstance);
    StartServer();
    EXPECT_EQ(HandOffBeside(u"/kept"_qs), HandOffResult::Delivered);
    EXPECT_EQ(received, std::vector<QString>{u"/kept"_qs});
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftoverAtSocketPath,
    ::testing::Values(LeftoverCase{"nothing", [](const QString&) {}},
                      LeftoverCase{"socket_of_a_dead_instance",
                                   [](const QString& path) {
                                       // bind makes the socket file and closing the descriptor
                                       // leaves it there, as after a crash; connecting to it is
                                       // refused because nobody listens.
                                       const sockaddr_un a = Address(path);
                                       TestFd s(::socket(AF_UNIX, SOCK_STREAM, 0));
                                       if (::bind(s.fd, reinterpret_cast<const sockaddr*>(&a),
                                                  sizeof(a)) != 0)
                                           ADD_FAILURE() << "bind";
                                   }},
                      LeftoverCase{"plain_file",
                                   [](const QString& path) {
                                       QFile f(path);
                                       if (!f.open(QIODevice::WriteOnly))
                                           ADD_FAILURE() << "create";
                                   }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HandOffTest, SocketIsForTheUserOnlyAndTakenFromNobodyAlive) {
    StartServer();
    // Listening twice on one server fails, and so does a second server while the first lives. The
    // delivery further down shows that neither attempt harmed the socket file.
    EXPECT_FALSE(server_->Listen([](const QString&) {}));
    HandOffServer rival;
    EXPECT_FALSE(rival.Listen([](const QString&) {})) << "took over a live server's socket";
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(SocketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(HandOffBeside(u"/still"_qs), HandOffResult::Delivered);
    EXPECT_EQ(received, std::vector<QString>{u"/still"_qs});
    server_.reset();
    EXPECT_FALSE(QFile::exists(SocketPath()));
}

// A peer of another user: it connects as Nobody while keeping root's file access
// (the file-system uid), so only the peer check can stop it.
TEST_F(HandOffTest, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    StartServer();
    const sockaddr_un address = Address(SocketPath());
    const std::string frame = Frame(8, "intruder");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30);
        // Groups go first, because changing them needs the root rights that setresuid gives up.
        // The saved user id stays 0, which is what lets setfsuid(0) succeed afterwards.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
            ::setresuid(Nobody, Nobody, 0) != 0)
            ::_exit(10);
        ::setfsuid(0);
        // setfsuid returns the previous value whether or not it worked, so a second call is needed
        // to see that the first took effect.
        if (::setfsuid(0) != 0 || ::geteuid() != Nobody)
            ::_exit(10);
        const int fd = ConnectRaw(address);
        if (fd < 0)
            ::_exit(11);
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char answer = 0;
        // Waits for an answer byte or the end of the connection. End of file and ECONNRESET both
        // mean that the server closed without answering; a reset can come when it closes with
        // unread data.
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 12);
    }
    const int code = WaitForChild(child);
    if (code == 10)
        GTEST_SKIP() << "cannot change the user here";
    EXPECT_EQ(code, 0) << "11: could not connect, 12: answered";
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(HandOffBeside(u"/own"_qs), HandOffResult::Delivered);
}

} // namespace
