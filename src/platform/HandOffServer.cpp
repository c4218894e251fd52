// The running instance's end of the hand-off socket.

#include "instance/HandOffClient.h"
#include "platform/NativeNames.h"
#include "platform/SingleInstance.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

using namespace handoff;

namespace {

// Connections taken per wake-up of the listener, so that a flood of them cannot
// keep the GUI thread from everything else.
constexpr int AcceptsPerWake = MaxHandOffPeers;
// How long accepting rests when it fails for another reason than a peer to drop: the
// waiting connection keeps the listener readable, and retrying at once would spin.
constexpr std::chrono::milliseconds AcceptPause(100);
// Bytes read from a peer at a time: its text grows only by what has arrived.
constexpr size_t ChunkBytes = 16 * 1024;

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

bool IsSamePeer(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == geteuid();
}

// True when a connection waits on the listener.
bool SomebodyWaits(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
}

enum class AcceptError { Retry, Drained, OutOfResources, Other };

AcceptError ClassifyAcceptError(int error) {
    switch (error) {
    case EINTR:
    case ECONNABORTED:
        return AcceptError::Retry;
    case EAGAIN:
        return AcceptError::Drained;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptError::OutOfResources;
    default:
        return AcceptError::Other;
    }
}

enum class ReadStatus { Incomplete, Complete, Refused };

// One connection of the server, from accept to answer.
struct Peer {
    UniqueFd fd;
    char header[HeaderBytes] = {};
    int headerRead = 0;
    quint32 length = 0; // announced by the header
    QByteArray payload; // what has arrived of the text
    QString text;
    QByteArray activationToken;
    std::unique_ptr<QSocketNotifier, LaterDelete> notifier;
    std::unique_ptr<QTimer, LaterDelete> silence;

    ~Peer() {
        notifier.reset(); // before the descriptor closes and its number is reused
        silence.reset();
    }
};

// How many bytes are still expected, at most a chunk of the text at a time.
size_t Pending(const Peer& peer) {
    if (peer.headerRead < HeaderBytes)
        return size_t(HeaderBytes - peer.headerRead);
    return std::min(ChunkBytes, size_t(peer.length) - size_t(peer.payload.size()));
}

// Takes N bytes read into Chunk (the header is read in place); false when the
// length just completed is too large, which is checked before anything is kept.
bool Advance(Peer& peer, const char* chunk, qsizetype n) {
    if (peer.headerRead == HeaderBytes) {
        peer.payload.append(chunk, n);
        return true;
    }
    peer.headerRead += int(n);
    if (peer.headerRead < HeaderBytes)
        return true;
    peer.length = LengthOf(peer.header);
    return peer.length <= MaxHandOffBytes;
}

ReadStatus Finish(Peer& peer) {
    const HandOffParts parts =
        SplitHandOffText(std::string_view(peer.payload.constData(), size_t(peer.payload.size())));
    peer.text = FromNativeName(QByteArray(parts.path.data(), qsizetype(parts.path.size())));
    peer.activationToken =
        QByteArray(parts.activationToken.data(), qsizetype(parts.activationToken.size()));
    peer.payload = QByteArray();
    return ReadStatus::Complete;
}

// Reads what the peer has sent so far without waiting for more.
ReadStatus ReadMore(Peer& peer) {
    char chunk[ChunkBytes];
    for (;;) {
        const size_t want = Pending(peer);
        if (want == 0)
            return Finish(peer);
        char* into = peer.headerRead < HeaderBytes ? peer.header + peer.headerRead : chunk;
        const ssize_t n = ::recv(peer.fd.Get(), into, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadStatus::Incomplete;
        if (n <= 0 || !Advance(peer, chunk, n))
            return ReadStatus::Refused; // gone before the end, broken, or too long
    }
}

} // namespace

struct HandOffServer::Impl {
    Impl(HandOffServer* server, std::chrono::milliseconds limit) : q(server), silenceLimit(limit) {}

    HandOffServer* q;
    std::chrono::milliseconds silenceLimit;
    Receiver receive;
    std::function<void(const QByteArray&)> tokens;
    UniqueFd listener;
    UniqueFd folder; // where the socket is, to remove it at the end
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::unique_ptr<QSocketNotifier, LaterDelete> acceptNotifier;
    std::list<std::unique_ptr<Peer>> reading; // still sending their text; silent longest first
    std::deque<std::unique_ptr<Peer>> ready;  // text complete, waiting for the receiver
    bool dispatchQueued = false;

    ~Impl() {
        acceptNotifier.reset();
        const QByteArray name = SocketFileName();
        struct stat st {};
        // Only our own socket goes; a later instance may already have replaced it.
        if (folder.Valid() &&
            ::fstatat(folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == socketDevice && st.st_ino == socketInode)
            ::unlinkat(folder.Get(), name.constData(), 0);
    }

    bool Bind(SocketPlace place) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.Valid())
            return false;
        const QByteArray name = SocketFileName();
        const int at = place.folder.Get();
        ::unlinkat(at, name.constData(), 0); // nobody listens there: left by a dead instance
        const auto* address = reinterpret_cast<const sockaddr*>(&place.address);
        if (::bind(fd.Get(), address, sizeof(place.address)) != 0)
            return false;
        struct stat st {};
        if (::fchmodat(at, name.constData(), 0600, 0) != 0 ||
            ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::listen(fd.Get(), SOMAXCONN) != 0) {
            ::unlinkat(at, name.constData(), 0);
            return false;
        }
        socketDevice = st.st_dev;
        socketInode = st.st_ino;
        folder = std::move(place.folder);
        listener = std::move(fd);
        return true;
    }

    void AcceptSome() {
        for (int i = 0; i < AcceptsPerWake; ++i) {
            UniqueFd fd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (fd.Valid()) {
                if (IsSamePeer(fd.Get()))
                    Take(std::move(fd));
                continue;
            }
            const AcceptError error = ClassifyAcceptError(errno);
            if (error == AcceptError::Retry)
                continue;
            // Accepting can fail for want of a descriptor with nobody waiting.
            if (error == AcceptError::Drained || !SomebodyWaits(listener.Get()))
                return;
            if (error == AcceptError::OutOfResources && !reading.empty()) {
                DropSilentLongest(); // makes room for the newcomer
                continue;
            }
            PauseAccepting();
            return;
        }
    }

    void PauseAccepting() {
        acceptNotifier->setEnabled(false);
        QTimer::singleShot(AcceptPause, q, [this] { acceptNotifier->setEnabled(true); });
    }

    // A sender has usually written its whole text by the time it is taken, so it is
    // read at once and never counts against the limit.
    void Take(UniqueFd fd) {
        Read(Watch(std::move(fd)));
        while (reading.size() > size_t(MaxHandOffPeers))
            DropSilentLongest();
    }

    // Its text may have arrived since it was last heard from, so it gets one last
    // read, as a peer that stays silent too long does.
    void DropSilentLongest() { Silent(reading.front().get()); }

    Peer* Watch(UniqueFd fd) {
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
        return p;
    }

    std::list<std::unique_ptr<Peer>>::iterator Find(Peer* p) {
        return std::find_if(reading.begin(), reading.end(),
                            [p](const std::unique_ptr<Peer>& peer) { return peer.get() == p; });
    }

    void Read(Peer* p) { Settle(p, ReadMore(*p)); }

    // The GUI thread may have been busy past the limit with the text already waiting,
    // so the peer gets one last read.
    void Silent(Peer* p) {
        const ReadStatus status = ReadMore(*p);
        Settle(p, status == ReadStatus::Incomplete ? ReadStatus::Refused : status);
    }

    void Settle(Peer* p, ReadStatus status) {
        const auto it = Find(p);
        if (it == reading.end())
            return;
        if (status == ReadStatus::Incomplete) {
            reading.splice(reading.end(), reading, it); // heard from just now
            return;
        }
        std::unique_ptr<Peer> peer = std::move(*it);
        reading.erase(it);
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

    // Hands one text to the receiver. The peer is answered and let go first: what
    // the receiver then does (a preview, an error box that waits for a person) is
    // no business of the sender's. The receiver may process events (and so take
    // later texts inside), delete the server, or throw.
    void Dispatch() {
        if (ready.empty())
            return;
        std::unique_ptr<Peer> peer = std::move(ready.front());
        ready.pop_front();
        const Receiver receiver = receive;
        if (!ready.empty())
            QueueDispatch();
        const QString text = std::move(peer->text);
        const QByteArray token = std::move(peer->activationToken);
        ::send(peer->fd.Get(), &Acknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        peer.reset();
        if (!token.isEmpty() && tokens)
            tokens(token);
        receiver(text);
    }
};

HandOffServer::HandOffServer(std::chrono::milliseconds silenceLimit, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, silenceLimit)) {}

HandOffServer::~HandOffServer() {
    d_.reset();
}

void HandOffServer::OnActivationToken(std::function<void(const QByteArray& token)> tokens) {
    d_->tokens = std::move(tokens);
}

bool HandOffServer::Listen(Receiver receive) {
    if (!receive || d_->listener.Valid())
        return false;
    std::optional<SocketPlace> place = PlaceSocket();
    if (!place || SomebodyListens(place->address) || !d_->Bind(std::move(*place)))
        return false;
    d_->receive = std::move(receive);
    d_->acceptNotifier.reset(new QSocketNotifier(d_->listener.Get(), QSocketNotifier::Read, this));
    Impl* d = d_.get();
    connect(d_->acceptNotifier.get(), &QSocketNotifier::activated, this, [d] { d->AcceptSome(); });
    return true;
}

} // namespace quillet
