/*
 * Hands a text to an already running instance over a Unix stream socket and reports whether it was
 * taken. HandOffBytes finds the socket through PlaceSocket, connects, sends one frame with its
 * length in front and waits for a one-byte acknowledgement; these steps share one deadline, so a
 * slow one shortens the time left for the next. The functions of the handoff namespace settle the
 * socket's place and the text's layout, in pairs that must stay in step: Frame with LengthOf,
 * WithActivationToken with SplitHandOffText.
 */
#include "instance/HandOffClient.h"

#include "instance/RuntimeFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillet {

using namespace handoff;

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so no call that could change it may come between the failure and this one.
std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A path that would fill sun_path leaves no room for a terminator and is refused. The terminator
// is not written here, so the bytes after the path must already be zero. A refusal leaves the
// address untouched, and another path can be tried.
bool SetAddress(sockaddr_un& address, const std::string& path) {
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

enum class Wait { Done, TimedOut, Broken };

// Bounds the socket's next blocking call to what is left until Deadline; false when
// nothing is left.
bool LimitNextCall(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    // A zero time limit means "wait forever" to the socket, so a spent deadline has to be caught
    // before it is set.
    if (left <= 0)
        return false;
    // 2500000 microseconds left become 2 s and 500000 microseconds.
    const timeval limit{time_t(left / 1000000), suseconds_t(left % 1000000)};
    // The send limit bounds connect as well as send; the receive limit bounds recv.
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) == 0;
}

// A call that ran into the socket's time limit fails with EAGAIN.
Wait Failure() {
    return errno == EAGAIN || errno == EWOULDBLOCK ? Wait::TimedOut : Wait::Broken;
}

// Connects; a full queue of a server that takes nobody waits until Deadline.
Wait Connect(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        if (!LimitNextCall(fd, deadline))
            return Wait::TimedOut;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return Wait::Done;
        // A connect interrupted by a signal is tried again with the time that is then left.
        if (errno != EINTR)
            return Failure();
    }
}

Wait SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Renewed before each piece, since a socket limit counts per call and many slow pieces
        // could otherwise outlast the deadline.
        if (!LimitNextCall(fd, deadline))
            return Wait::TimedOut;
        // MSG_NOSIGNAL makes a connection closed by the peer an error return; without it SIGPIPE
        // could end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure();
        if (n == 0)
            return Wait::Broken;
        sent += size_t(n);
    }
    return Wait::Done;
}

enum class Answer { Acknowledged, ClosedWithout, TimedOut, Broken };

Answer AwaitAnswer(int fd, Clock::time_point deadline) {
    char answer = 0;
    for (;;) {
        if (!LimitNextCall(fd, deadline))
            return Answer::TimedOut;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure() == Wait::TimedOut ? Answer::TimedOut : Answer::Broken;
        // Zero bytes mean that the peer closed the connection. A byte other than the
        // acknowledgement counts the same: the text was not taken.
        return n == 1 && answer == Acknowledgement ? Answer::Acknowledged : Answer::ClosedWithout;
    }
}

HandOffResult Fail(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return HandOffResult::Failed;
}

std::string NoAnswer(std::chrono::milliseconds limit) {
    char seconds[32];
    // %g drops needless zeros: 1500 ms reads "1.5 s" and 2000 ms reads "2 s".
    std::snprintf(seconds, sizeof(seconds), "%g", double(limit.count()) / 1000);
    return std::string("the running Quillet did not take the path within ") + seconds + " s";
}

// Sends the frame on a connected socket and waits for the answer until Deadline;
// "" when the text was taken, else why not.
std::string Exchange(int fd, std::string_view frame, Clock::time_point deadline,
                     std::chrono::milliseconds limit) {
    switch (SendAll(fd, frame, deadline)) {
    case Wait::Done:
        break;
    case Wait::TimedOut:
        return NoAnswer(limit);
    case Wait::Broken:
        return "the running instance refused the text";
    }
    switch (AwaitAnswer(fd, deadline)) {
    case Answer::Acknowledged:
        return {};
    case Answer::ClosedWithout:
        return "the running instance closed the connection without taking the text";
    case Answer::TimedOut:
        return NoAnswer(limit);
    case Answer::Broken:
        break;
    }
    // Only the broken case gets here, with errno still set by the failed recv.
    return ErrnoText("lost the connection to the running instance");
}

} // namespace

// --- where the socket is ---

const char* handoff::SocketFileName() {
    // Built once and kept for the life of the process, so the returned pointer stays valid.
    static const std::string name =
        std::string(HandOffWindowClass) + '-' + std::to_string(HandOffReceiverId);
    return name.c_str();
}

// The folder is checked through the descriptor that is then used, so that it cannot
// be swapped for another in between.
std::optional<SocketPlace> handoff::PlaceSocket() {
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return std::nullopt;
    SocketPlace place;
    // O_PATH is enough, as the descriptor serves only for fstat and as a base for the path;
    // O_NOFOLLOW keeps a link in the folder's place from being followed.
    place.folder = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!place.folder.Valid() || ::fstat(place.folder.Get(), &st) != 0 ||
        !IsPrivateFolder(st, ::geteuid()))
        return std::nullopt;
    const std::string name = std::string("/") + SocketFileName();
    // A folder path too long for sun_path is replaced by the short way through /proc/self/fd. That
    // address holds only in this process and while the descriptor is open, so place carries both
    // together.
    if (SetAddress(place.address, folder + name) ||
        SetAddress(place.address, "/proc/self/fd/" + std::to_string(place.folder.Get()) + name))
        return place;
    return std::nullopt;
}

bool handoff::SomebodyListens(const sockaddr_un& address) {
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The probe does not block: EAGAIN means that the listener's queue is full, so somebody is
    // there all the same.
    return probe.Valid() && (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof(address)) == 0 ||
                             errno == EAGAIN);
}

// The lowest byte comes first: 01 02 and then zeros give 513. The cast to an unsigned byte keeps
// values above 7F from spreading their sign into the sum.
std::uint32_t handoff::LengthOf(const char* header) {
    std::uint32_t n = 0;
    for (int i = HeaderBytes - 1; i >= 0; --i)
        n = (n << 8) | std::uint8_t(header[i]);
    return n;
}

namespace {

bool IsUsableToken(std::string_view token) {
    // Only visible ASCII passes, without blanks or control characters. This also rules out NUL,
    // which separates the token from the path.
    return !token.empty() && token.size() <= MaxActivationTokenBytes &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

} // namespace

std::string handoff::WithActivationToken(std::string_view path, const char* token) {
    std::string text(path);
    // An unusable token is left out without an error; the path still goes.
    if (token != nullptr && IsUsableToken(token))
        text.append(1, '\0').append(token);
    return text;
}

// Both parts are views into Text and last no longer than it does. The token is tested again on
// this side, and a bad one, such as one holding a second NUL, is dropped while the path is kept.
handoff::HandOffParts handoff::SplitHandOffText(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos)
        return {text, {}};
    const std::string_view token = text.substr(nul + 1);
    return {text.substr(0, nul), IsUsableToken(token) ? token : std::string_view()};
}

std::string handoff::Frame(std::string_view bytes) {
    const auto n = std::uint32_t(bytes.size());
    std::string frame;
    frame.reserve(HeaderBytes + bytes.size());
    // Written lowest byte first, as LengthOf reads it: a length of 300 starts with 2C 01.
    for (int i = 0; i < HeaderBytes; ++i)
        frame += char((n >> (8 * i)) & 0xFF);
    return frame.append(bytes);
}

// --- client ---

std::chrono::milliseconds HandOffAnswerLimitFromEnvironment() {
    const char* text = std::getenv("QUILLET_HANDOFF_WAIT_MS");
    if (!text)
        return HandOffAnswerLimit;
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(text, &end, 10);
    // strtoll skips white space in front, and this loop allows it behind: "250 " counts as 250 ms.
    // "250ms", "0", negative and overflowing values fall back to the default limit.
    while (end != text && (*end == ' ' || (*end >= '\t' && *end <= '\r')))
        ++end;
    const bool whole = end != text && *end == '\0' && errno == 0;
    return whole && ms > 0 ? std::chrono::milliseconds(ms) : HandOffAnswerLimit;
}

HandOffResult HandOffBytes(std::string_view bytes, std::string* why,
                           std::chrono::milliseconds answerLimit) {
    if (bytes.size() > MaxHandOffBytes)
        return Fail(why, "the text is longer than " + std::to_string(MaxHandOffBytes) + " bytes");
    const std::optional<SocketPlace> place = PlaceSocket();
    if (!place)
        return HandOffResult::NoInstance; // nobody can listen there either
    const Clock::time_point deadline = Clock::now() + answerLimit;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return Fail(why, ErrnoText("socket"));
    switch (Connect(fd.Get(), place->address, deadline)) {
    case Wait::Done:
        break;
    case Wait::TimedOut:
        return Fail(why, NoAnswer(answerLimit));
    case Wait::Broken:
        // No socket file, or one left behind without a listener, means that no instance runs,
        // which is an ordinary result and leaves Why unset. Failure only read errno, so it is
        // still the one from connect.
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK)
            return HandOffResult::NoInstance;
        return Fail(why, ErrnoText("cannot reach the running instance"));
    }
    const std::string problem = Exchange(fd.Get(), Frame(bytes), deadline, answerLimit);
    // Delivered needs the acknowledgement; having sent the whole frame is not enough.
    return problem.empty() ? HandOffResult::Delivered : Fail(why, problem);
}

} // namespace quillet
