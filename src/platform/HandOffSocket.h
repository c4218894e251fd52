#pragma once
// What the two ends of the hand-off share besides SingleInstance.h: where the socket
// is and the framing bytes.

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <optional>
#include <sys/un.h>

namespace quillet::handoff {

inline constexpr char Acknowledgement = 0x01;
inline constexpr int HeaderBytes = 4;

// The socket's file name in the runtime folder.
QByteArray SocketFileName();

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

quint32 LengthOf(const char* header);

} // namespace quillet::handoff
