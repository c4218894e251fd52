// The hand-off server flooded by same-user peers that never finish their text, and
// one real hand-off arriving behind them:
//   quillet_bench_handoff idle      600 silent peers, the server's open-file limit at 256
//   quillet_bench_handoff announce  2,000 peers that each announce a 1 MiB text
//   quillet_bench_handoff partial   the same, each sending what its socket buffer takes
// Prints the real hand-off's time, the server's CPU use while flooded and for two
// seconds after, and its resident memory. The peers live in a child process forked
// before the server starts; the server keeps its usual 5 s silence limit.

#include "BenchSupport.h"

#include "platform/SingleInstance.h"
#include "platform/UniqueFd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quillet;

namespace {

struct Scenario {
    int peers;
    rlim_t serverFileLimit;
    bool announce;      // each peer sends a length of 1 MiB
    qsizetype sendMore; // and at most this many bytes of its text
};

struct Report {
    int result;
    double ms;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Field 0 of /proc/self/statm is the address space, 1 the resident part; in MiB.
long StatmMiB(int field) {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(field).toLong() * sysconf(_SC_PAGESIZE) / (1 << 20);
}

bool ReadExactly(int fd, void* into, size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// The child: opens the peers, says so, times one real hand-off, reports it and
// keeps the peers until told to end.
[[noreturn]] void Flood(const Scenario& s, const QByteArray& socketPath, int go, int report) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    char byte = 0;
    if (!ReadExactly(go, &byte, 1))
        ::_exit(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const char announce[4] = {0, 0, 0x10, 0}; // 1 MiB, little-endian
    const QByteArray more = Repeat("x", s.sendMore);
    std::vector<UniqueFd> peers;
    for (int i = 0; i < s.peers; ++i) {
        UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM, 0));
        const int fd = peer.Get();
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            break;
        if (s.announce)
            (void)::send(fd, announce, sizeof(announce), MSG_NOSIGNAL);
        if (s.sendMore > 0)
            (void)::send(fd, more.constData(), size_t(more.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        peers.push_back(std::move(peer));
    }
    if (::write(report, "F", 1) != 1)
        ::_exit(1);
    QElapsedTimer timer;
    timer.start();
    const Report r{int(HandOff(QStringLiteral("/bench/real.txt"))),
                   double(timer.nsecsElapsed()) / 1e6};
    if (::write(report, &r, sizeof(r)) != ssize_t(sizeof(r)))
        ::_exit(1);
    (void)ReadExactly(go, &byte, 1);
    ::_exit(0);
}

// Serves events until the report pipe has something to read.
void ServeUntilReadable(int fd) {
    QEventLoop loop;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1)
        loop.exec();
}

void ServeFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int Run(int argc, char** argv, const Scenario& s) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    int goEnds[2], reportEnds[2];
    if (::pipe(goEnds) != 0 || ::pipe(reportEnds) != 0)
        return 1;
    const UniqueFd go[2] = {UniqueFd(goEnds[0]), UniqueFd(goEnds[1])};
    const UniqueFd report[2] = {UniqueFd(reportEnds[0]), UniqueFd(reportEnds[1])};
    const pid_t child = ::fork();
    if (child == 0)
        Flood(s, QFile::encodeName(HandOffSocketPath()), go[0].Get(), report[1].Get());
    QCoreApplication app(argc, argv);
    const auto lock = InstanceLock::TryAcquire();
    HandOffServer server;
    int received = 0;
    if (!lock || !server.Listen([&](const QString&) { ++received; }))
        return 1;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = s.serverFileLimit;
    setrlimit(RLIMIT_NOFILE, &limit);
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (::write(go[1].Get(), "G", 1) != 1)
        return 1;
    char flooded = 0;
    ServeUntilReadable(report[0].Get());
    if (!ReadExactly(report[0].Get(), &flooded, 1))
        return 1;
    const double floodSeconds = double(wall.nsecsElapsed()) / 1e9;
    ServeUntilReadable(report[0].Get());
    Report r{};
    if (!ReadExactly(report[0].Get(), &r, sizeof(r)))
        return 1;
    const double cpu1 = CpuSeconds();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const long rssAtHandOff = StatmMiB(1), addressSpace = StatmMiB(0);
    ServeFor(2000);
    const double cpu2 = CpuSeconds();
    std::printf("%d peers, limit %lu: connected in %.1f s; hand-off %s %.0f ms later; server "
                "CPU %.2f s (%.0f%%) from the first peer to the hand-off, %.0f%% in the next "
                "2 s; at the hand-off RSS %ld MiB, address space %ld MiB; peak RSS %ld MiB\n",
                s.peers, static_cast<unsigned long>(s.serverFileLimit), floodSeconds,
                r.result == int(HandOffResult::Delivered) ? "delivered" : "FAILED", r.ms,
                cpu1 - cpu0, 100 * (cpu1 - cpu0) / seconds, 100 * (cpu2 - cpu1) / 2, rssAtHandOff,
                addressSpace, PeakRssKiB() / 1024);
    const QString kase = !s.announce ? QStringLiteral("%1 silent peers").arg(s.peers)
                         : s.sendMore == 0
                             ? QStringLiteral("%1 peers announcing 1 MiB").arg(s.peers)
                             : QStringLiteral("%1 peers sending part of 1 MiB").arg(s.peers);
    if (r.result == int(HandOffResult::Delivered))
        PrintFigure(QStringLiteral("hand-off behind a flood of peers"), kase, {double(r.ms)},
                    PeakRssKiB() / 1024.0);
    (void)::write(go[1].Get(), "E", 1);
    ::waitpid(child, nullptr, 0);
    return received == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray("idle");
    if (which == "idle")
        return Run(argc, argv, {600, 256, false, 0});
    if (which == "announce")
        return Run(argc, argv, {2000, 4096, true, 0});
    if (which == "partial")
        return Run(argc, argv, {2000, 4096, true, 1 << 20});
    std::fprintf(stderr, "usage: quillet_bench_handoff idle|announce|partial\n");
    return 2;
}
