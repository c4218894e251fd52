#pragma once
// The hand-off of a path to the running instance: the wire both ends share and the
// sending end. Plain C++: the launcher sends without loading the toolkit.
//
// Wire format, client to server: the text's length in bytes as a 4-byte
// little-endian unsigned integer, then exactly that many bytes: the path as the
// file system knows it (UTF-8 for text, a name's other bytes as they are; no
// terminator, no byte order mark added or removed), optionally followed by a NUL
// and the sender's activation token, which lets the running window come to the
// front on a compositor that asks for one (a path never holds a NUL). Server to
// client: one byte
// 0x01 once the running instance has taken the text, before it acts on it (the
// preview, an error box), then the server closes the connection. A
// server that refuses the peer or the text closes the connection without that
// byte: a peer of another user, a length over MaxHandOffBytes (refused before
// reading on), a peer that leaves mid-way or stays silent too long, and the peer
// silent longest when too many are sending at once.

#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace quillet {

// The window class and receiver id that name the socket.
inline constexpr std::string_view HandOffWindowClass = "TQuilletMainForm";
inline constexpr int HandOffReceiverId = 1000;

// Longest text a hand-off carries, in bytes.
inline constexpr std::uint32_t MaxHandOffBytes = 1u << 20;
// How long a sender waits, in all, for the running instance to take its text.
inline constexpr std::chrono::milliseconds HandOffAnswerLimit = std::chrono::seconds(30);

enum class HandOffResult {
    Delivered,  // the running instance has taken the text
    NoInstance, // nobody listens: the caller drops the text
    Failed      // a listener was found but did not take the text; Why says what happened
};

// Sends Bytes to the running instance and blocks until it has taken them, or until
// AnswerLimit has passed (Failed: a stuck instance must not hang the launcher that
// started this process). The wait ends before the instance previews the text, so
// a slow preview or an error box never holds the sender. If the running instance
// dies the kernel closes the connection, which ends the wait with Failed. Safe to
// call from any thread.
HandOffResult HandOffBytes(std::string_view bytes, std::string* why = nullptr,
                           std::chrono::milliseconds answerLimit = HandOffAnswerLimit);

// HandOffAnswerLimit, or $QUILLET_HANDOFF_WAIT_MS when that is a positive number of
// milliseconds (set by tests that stop the running instance).
std::chrono::milliseconds HandOffAnswerLimitFromEnvironment();

namespace handoff {

inline constexpr char Acknowledgement = 0x01;
inline constexpr int HeaderBytes = 4;

// Longest activation token passed on, in bytes.
inline constexpr std::size_t MaxActivationTokenBytes = 1024;

// The text a sender hands over: Path, then Token when it is one worth passing on
// (printable ASCII, not too long; a bad or absent token is left out).
std::string WithActivationToken(std::string_view path, const char* token);

// The two parts of a received text: the path, and the token ("" when none or not
// a valid one).
struct HandOffParts {
    std::string_view path;
    std::string_view activationToken;
};
HandOffParts SplitHandOffText(std::string_view text);

// The socket's file name in the runtime folder.
const char* SocketFileName();

// Where the socket is reached: its own path when that fits a socket address, else
// /proc/self/fd/N/<name> through Folder, which must stay open while Address is used.
struct SocketPlace {
    UniqueFd folder; // the runtime folder, opened for its path only
    sockaddr_un address{};
};

// Nothing when there is no safe runtime folder.
std::optional<SocketPlace> PlaceSocket();

// True when a server accepts connections at Address. That server sees a peer that
// leaves without a word, which it drops.
bool SomebodyListens(const sockaddr_un& address);

// The length a header announces.
std::uint32_t LengthOf(const char* header);

// The header and Bytes, as sent.
std::string Frame(std::string_view bytes);

} // namespace handoff

} // namespace quillet
