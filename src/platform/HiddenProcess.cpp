#include "platform/HiddenProcess.h"

#include "platform/NativeNames.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillet {

namespace {

// A descriptor that becomes readable when the process ends; -1 when the system has none.
UniqueFd ProcessHandle(pid_t pid) {
    return UniqueFd(int(::syscall(SYS_pidfd_open, pid, 0)));
}

// Waits up to Ms for the process to end; true when it has ended (and is reaped).
bool WaitStep(pid_t pid, const UniqueFd& handle, int ms) {
    if (handle.Valid()) {
        pollfd ready{handle.Get(), POLLIN, 0};
        while (::poll(&ready, 1, ms) < 0 && errno == EINTR) {
        }
    } else {
        ::usleep(useconds_t(ms) * 1000);
    }
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return done == pid || done < 0;
}

void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

HiddenRunOutcome RunHiddenAndWait(const QString& program, const QStringList& arguments,
                                  const QString& outputFile, int stepMs, int timeoutMs,
                                  const std::function<void()>& betweenSteps) {
    const UniqueFd output(::open(ToNativeName(outputFile).constData(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!output.Valid())
        return HiddenRunOutcome::NotStarted;
    const UniqueFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!nothing.Valid())
        return HiddenRunOutcome::NotStarted;
    NativeArgv argv(program, arguments);
    // Tied to this process: a converter left running by an instance that was
    // killed would go on past its limit.
    const auto pid = pid_t(StartTiedProcess(argv, nothing.Get(), output.Get(), nothing.Get()));
    if (pid == 0)
        return HiddenRunOutcome::NotStarted;

    const UniqueFd handle = ProcessHandle(pid);
    const QDeadlineTimer deadline(timeoutMs);
    while (!WaitStep(pid, handle, stepMs)) {
        if (deadline.hasExpired()) {
            KillAndReap(pid);
            return HiddenRunOutcome::TimedOut;
        }
        betweenSteps();
    }
    return HiddenRunOutcome::Finished;
}

} // namespace quillet
