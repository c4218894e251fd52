#include "platform/Spawn.h"

#include "platform/NativeNames.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillet {

namespace {

// In the child: tells the parent why the start failed, and ends.
[[noreturn]] void FailInChild(int reportFd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

// True when the report pipe closed without a word: the program was started.
bool StartedAccordingTo(int reportFd) {
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(reportFd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

// In the child: standard input, output and error on In, Out and Err.
bool TakeStandardFiles(int in, int out, int err) {
    return ::dup2(in, STDIN_FILENO) >= 0 && ::dup2(out, STDOUT_FILENO) >= 0 &&
           ::dup2(err, STDERR_FILENO) >= 0;
}

} // namespace

NativeArgv::NativeArgv(const QString& program, const QStringList& arguments) {
    bytes_.push_back(ToNativeName(program));
    for (const QString& argument : arguments)
        bytes_.push_back(ToNativeName(argument));
    for (QByteArray& item : bytes_)
        pointers_.push_back(item.data());
    pointers_.push_back(nullptr);
}

bool StartDetachedProcess(const QString& program, const QStringList& arguments,
                          const QString& folder) {
    return StartDetachedProcessId(program, arguments, folder) != 0;
}

qint64 StartDetachedProcessId(const QString& program, const QStringList& arguments,
                              const QString& folder) {
    // Everything the children use is made before the fork: after it only calls
    // that are safe in a forked copy of a threaded process are made.
    NativeArgv argv(program, arguments);
    const QByteArray where = ToNativeName(folder);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(ends[1]);
    int idEnds[2];
    if (::pipe2(idEnds, O_CLOEXEC) != 0)
        return 0;
    UniqueFd idRead(idEnds[0]);
    UniqueFd idWrite(idEnds[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return 0;
    if (child == 0) {
        // The middle process ends at once, so the program is nobody's child here.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            [[maybe_unused]] const ssize_t n =
                ::write(idWrite.Get(), &grandchild, sizeof grandchild);
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        if (!where.isEmpty() && ::chdir(where.constData()) != 0)
            FailInChild(reportWrite.Get());
        ::execv(argv.Program(), argv.Get());
        FailInChild(reportWrite.Get());
    }
    reportWrite.Reset();
    idWrite.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t started = 0;
    if (::read(idRead.Get(), &started, sizeof started) != ssize_t(sizeof started))
        started = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !StartedAccordingTo(reportRead.Get()))
        return 0;
    return started;
}

qint64 StartTiedProcess(NativeArgv& argv, int in, int out, int err) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(ends[1]);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return 0;
    if (child == 0) {
        // The request does not cover a parent that died before it was made.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent ||
            !TakeStandardFiles(in, out, err))
            FailInChild(reportWrite.Get());
        ::execv(argv.Program(), argv.Get());
        FailInChild(reportWrite.Get());
    }
    reportWrite.Reset();
    if (StartedAccordingTo(reportRead.Get()))
        return child;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

} // namespace quillet
