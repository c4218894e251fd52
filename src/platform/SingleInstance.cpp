#include "platform/SingleInstance.h"

#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace quillet {

namespace {

constexpr char Acknowledgement = 0x01;
constexpr int HeaderBytes = 4;

// Qt objects that may be in the middle of emitting a signal when their owner goes:
// silenced now, deleted by the event loop.
struct LaterDelete {
    void operator()(QObject* object) const {
        if (auto* notifier = qobject_cast<QSocketNotifier*>(object))
            notifier->setEnabled(false);
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        object->deleteLater();
    }
};

bool IsPrivateFolder(const struct stat& st, uid_t me) {
    return S_ISDIR(st.st_mode) && st.st_uid == me && (st.st_mode & 077) == 0 &&
           (st.st_mode & S_IRWXU) == S_IRWXU;
}

QString ErrnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

std::optional<sockaddr_un> SocketAddress(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    if (native.isEmpty() || native.size() >= qsizetype(sizeof(address.sun_path)))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

// True when a server accepts connections at Address. That server sees a peer that
// leaves without a word, which it drops.
bool SomebodyListens(const sockaddr_un& address) {
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    return probe.Valid() && (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof(address)) == 0 ||
                             errno == EAGAIN);
}

bool IsSamePeer(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == geteuid();
}

QByteArray Frame(const QByteArray& bytes) {
    const auto n = quint32(bytes.size());
    QByteArray frame;
    frame.reserve(HeaderBytes + bytes.size());
    for (int i = 0; i < HeaderBytes; ++i)
        frame.append(char((n >> (8 * i)) & 0xFF));
    frame.append(bytes);
    return frame;
}

quint32 LengthOf(const char* header) {
    quint32 n = 0;
    for (int i = HeaderBytes - 1; i >= 0; --i)
        n = (n << 8) | quint8(header[i]);
    return n;
}

bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

enum class Answer { Acknowledged, ClosedWithout, Broken };

Answer AwaitAnswer(int fd) {
    char answer = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Answer::Broken;
        return n == 1 && answer == Acknowledgement ? Answer::Acknowledged : Answer::ClosedWithout;
    }
}

HandOffResult Fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return HandOffResult::Failed;
}

enum class ReadStatus { Incomplete, Complete, Refused };

// One connection of the server, from accept to answer.
struct Peer {
    UniqueFd fd;
    char header[HeaderBytes] = {};
    int headerRead = 0;
    QByteArray payload;
    qsizetype payloadRead = 0;
    QString text;
    std::unique_ptr<QSocketNotifier, LaterDelete> notifier;
    std::unique_ptr<QTimer, LaterDelete> silence;

    ~Peer() {
        notifier.reset(); // before the descriptor closes and its number is reused
        silence.reset();
    }
};

// Where the next bytes go and how many are still expected.
std::pair<char*, qsizetype> Pending(Peer& peer) {
    if (peer.headerRead < HeaderBytes)
        return {peer.header + peer.headerRead, HeaderBytes - peer.headerRead};
    return {peer.payload.data() + peer.payloadRead, peer.payload.size() - peer.payloadRead};
}

// Counts N bytes in; false when the length just completed is too large, which is
// checked before anything is allocated.
bool Advance(Peer& peer, qsizetype n) {
    if (peer.headerRead == HeaderBytes) {
        peer.payloadRead += n;
        return true;
    }
    peer.headerRead += int(n);
    if (peer.headerRead < HeaderBytes)
        return true;
    const quint32 length = LengthOf(peer.header);
    if (length > MaxHandOffBytes)
        return false;
    peer.payload.resize(qsizetype(length));
    return true;
}

ReadStatus Finish(Peer& peer) {
    peer.text = FromNativeName(peer.payload);
    peer.payload = QByteArray();
    return ReadStatus::Complete;
}

// Reads what the peer has sent so far without waiting for more.
ReadStatus ReadMore(Peer& peer) {
    for (;;) {
        const auto [into, want] = Pending(peer);
        if (want == 0)
            return Finish(peer);
        const ssize_t n = ::recv(peer.fd.Get(), into, size_t(want), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadStatus::Incomplete;
        if (n <= 0 || !Advance(peer, n))
            return ReadStatus::Refused; // gone before the end, broken, or too long
    }
}

} // namespace

// --- runtime folder and lock ---

QString RuntimeFolder() {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(PathDelim))
        return {};
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !IsPrivateFolder(st, geteuid()))
        return {};
    return ExcludeTrailingDelimiter(folder);
}

InstanceLock::InstanceLock(int fd, QString problem) : fd_(fd), problem_(std::move(problem)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(QStringView name) {
    const auto unheld = [](const QString& why) {
        return std::unique_ptr<InstanceLock>(new InstanceLock(-1, why));
    };
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return unheld(QStringLiteral("no private runtime folder ($XDG_RUNTIME_DIR)"));
    const QByteArray path = QFile::encodeName(IncludeTrailingDelimiter(folder) + name.toString() +
                                              QStringLiteral(".lock"));
    UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid())
        return unheld(ErrnoText("cannot open the lock file"));
    for (;;) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<InstanceLock>(new InstanceLock(fd.Release(), QString()));
        if (errno == EWOULDBLOCK)
            return nullptr;
        if (errno != EINTR)
            return unheld(ErrnoText("cannot lock the lock file"));
    }
}

QString HandOffSocketPath() {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    return IncludeTrailingDelimiter(folder) + HandOffWindowClass.toString() + u'-' +
           QString::number(HandOffReceiverId);
}

// --- server ---

struct HandOffServer::Impl {
    Impl(HandOffServer* server, std::chrono::milliseconds limit) : q(server), silenceLimit(limit) {}

    HandOffServer* q;
    std::chrono::milliseconds silenceLimit;
    Receiver receive;
    UniqueFd listener;
    QByteArray socketPath;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::unique_ptr<QSocketNotifier, LaterDelete> acceptNotifier;
    std::list<std::unique_ptr<Peer>> reading; // still sending their text
    std::deque<std::unique_ptr<Peer>> ready;  // text complete, waiting for the receiver
    bool dispatchQueued = false;

    ~Impl() {
        acceptNotifier.reset();
        struct stat st {};
        // Only our own socket goes; a later instance may already have replaced it.
        if (!socketPath.isEmpty() && ::lstat(socketPath.constData(), &st) == 0 &&
            st.st_dev == socketDevice && st.st_ino == socketInode)
            ::unlink(socketPath.constData());
    }

    bool Bind(const sockaddr_un& address) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.Valid())
            return false;
        ::unlink(address.sun_path); // nobody listens there: left by a dead instance
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        struct stat st {};
        if (::chmod(address.sun_path, 0600) != 0 || ::lstat(address.sun_path, &st) != 0 ||
            ::listen(fd.Get(), SOMAXCONN) != 0) {
            ::unlink(address.sun_path);
            return false;
        }
        socketPath = QByteArray(address.sun_path);
        socketDevice = st.st_dev;
        socketInode = st.st_ino;
        listener = std::move(fd);
        return true;
    }

    void AcceptAll() {
        for (;;) {
            UniqueFd fd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd.Valid()) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            if (IsSamePeer(fd.Get()))
                Watch(std::move(fd));
        }
    }

    void Watch(UniqueFd fd) {
        auto peer = std::make_unique<Peer>();
        Peer* p = peer.get();
        p->notifier.reset(new QSocketNotifier(fd.Get(), QSocketNotifier::Read, q));
        p->silence.reset(new QTimer(q));
        p->fd = std::move(fd);
        p->silence->setSingleShot(true);
        QObject::connect(p->notifier.get(), &QSocketNotifier::activated, q, [this, p] { Read(p); });
        QObject::connect(p->silence.get(), &QTimer::timeout, q, [this, p] { Silent(p); });
        p->silence->start(silenceLimit);
        reading.push_back(std::move(peer));
    }

    std::unique_ptr<Peer> TakeReading(Peer* p) {
        for (auto it = reading.begin(); it != reading.end(); ++it)
            if (it->get() == p) {
                std::unique_ptr<Peer> peer = std::move(*it);
                reading.erase(it);
                return peer;
            }
        return nullptr;
    }

    void Read(Peer* p) { Settle(p, ReadMore(*p)); }

    // The GUI thread may have been busy past the limit with the text already waiting,
    // so the peer gets one last read.
    void Silent(Peer* p) {
        const ReadStatus status = ReadMore(*p);
        Settle(p, status == ReadStatus::Incomplete ? ReadStatus::Refused : status);
    }

    void Settle(Peer* p, ReadStatus status) {
        if (status == ReadStatus::Incomplete)
            return;
        std::unique_ptr<Peer> peer = TakeReading(p);
        if (status == ReadStatus::Refused)
            return; // closes the connection without an answer
        peer->notifier.reset();
        peer->silence.reset();
        ready.push_back(std::move(peer));
        QueueDispatch();
    }

    void QueueDispatch() {
        if (dispatchQueued || ready.empty())
            return;
        dispatchQueued = true;
        QMetaObject::invokeMethod(
            q,
            [this] {
                dispatchQueued = false;
                Dispatch();
            },
            Qt::QueuedConnection);
    }

    // Hands one text to the receiver. The receiver may process events (and so take
    // later texts inside), delete the server, or throw: the peer is answered in
    // every case.
    void Dispatch() {
        if (ready.empty())
            return;
        std::unique_ptr<Peer> peer = std::move(ready.front());
        ready.pop_front();
        const Receiver receiver = receive;
        const QPointer<HandOffServer> server(q);
        if (!ready.empty())
            QueueDispatch();
        const auto answer = qScopeGuard(
            [&] { ::send(peer->fd.Get(), &Acknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT); });
        receiver(peer->text);
    }
};

HandOffServer::HandOffServer(std::chrono::milliseconds silenceLimit, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, silenceLimit)) {}

HandOffServer::~HandOffServer() {
    d_.reset();
}

bool HandOffServer::Listen(Receiver receive) {
    if (!receive || d_->listener.Valid())
        return false;
    const std::optional<sockaddr_un> address = SocketAddress(HandOffSocketPath());
    if (!address || SomebodyListens(*address) || !d_->Bind(*address))
        return false;
    d_->receive = std::move(receive);
    d_->acceptNotifier.reset(new QSocketNotifier(d_->listener.Get(), QSocketNotifier::Read, this));
    Impl* d = d_.get();
    connect(d_->acceptNotifier.get(), &QSocketNotifier::activated, this, [d] { d->AcceptAll(); });
    return true;
}

// --- client ---

HandOffResult HandOff(const QString& text, QString* why) {
    const QByteArray bytes = ToNativeName(text);
    if (bytes.size() > qsizetype(MaxHandOffBytes))
        return Fail(why, QStringLiteral("the text is longer than %1 bytes").arg(MaxHandOffBytes));
    const QString path = HandOffSocketPath();
    const std::optional<sockaddr_un> address = SocketAddress(path);
    if (!address)
        return HandOffResult::NoInstance; // nobody can listen there either
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return Fail(why, ErrnoText("socket"));
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK)
            return HandOffResult::NoInstance;
        return Fail(why, ErrnoText("cannot reach the running instance"));
    }
    if (!SendAll(fd.Get(), Frame(bytes)))
        return Fail(why, QStringLiteral("the running instance refused the text"));
    switch (AwaitAnswer(fd.Get())) {
    case Answer::Acknowledged:
        return HandOffResult::Delivered;
    case Answer::ClosedWithout:
        return Fail(why, QStringLiteral("the running instance closed the connection "
                                        "without confirming the text"));
    case Answer::Broken:
        break;
    }
    return Fail(why, ErrnoText("lost the connection to the running instance"));
}

} // namespace quillet
