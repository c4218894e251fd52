#pragma once
// A peer of the hand-off socket that speaks the wire format by hand, written out
// independently of the code under test: the unit tests' peers and the end-to-end
// tests' slow and garbage ones.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace handoff_test {

// A descriptor, closed when the object goes.
struct TestFd {
    int fd = -1;
    explicit TestFd(int f) : fd(f) {}
    TestFd(const TestFd&) = delete;
    ~TestFd() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }
};

// The wire format written out independently of the code under test.
inline std::string Frame(quint32 length, const std::string& body) {
    std::string frame;
    for (int i = 0; i < 4; ++i)
        frame += char((length >> (8 * i)) & 0xFF);
    return frame + body;
}

inline sockaddr_un Address(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= qsizetype(sizeof(address.sun_path))) {
        ADD_FAILURE() << "too long for a socket address: " << native.toStdString();
        return address;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

inline int ConnectRaw(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class PeerState { Open, ClosedWithoutAnswer, Answered };

inline PeerState StateOf(int fd) {
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    if (n == 1)
        return PeerState::Answered;
    if (n == 0 || errno == ECONNRESET)
        return PeerState::ClosedWithoutAnswer;
    return PeerState::Open;
}

} // namespace handoff_test
