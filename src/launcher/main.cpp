// The command users start. It loads no toolkit: a path for a running instance is
// handed over from here at once, and every other start becomes the window program
// beside it, with the same arguments.

#include "instance/AbsolutePath.h"
#include "instance/HandOffClient.h"
#include "instance/InstanceLockFile.h"
#include "instance/RuntimeFolder.h"
#include "instance/StartPlan.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

using namespace quillet;

namespace {

// The folder this program was started from (/proc/self/exe); "" when unknown.
std::string ProgramFolder() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return {};
        if (size_t(n) < path.size()) {
            path.resize(size_t(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.rfind('/'));
}

// The exit code once the running instance took the path or failed to; nothing
// when nobody listens, which the window program settles with its own lock.
std::optional<int> HandOver(std::string_view argument) {
    const std::string folder = WorkingFolder();
    const std::string path =
        folder.empty() ? std::string(argument) : AbsolutePath(argument, folder);
    std::string why;
    // The token lets the running window come forward on a compositor that asks for one.
    const std::string text =
        handoff::WithActivationToken(path, std::getenv("XDG_ACTIVATION_TOKEN"));
    switch (HandOffBytes(text, &why, HandOffAnswerLimitFromEnvironment())) {
    case HandOffResult::Delivered:
        return 0;
    case HandOffResult::NoInstance:
        return std::nullopt;
    case HandOffResult::Failed:
        break;
    }
    std::fprintf(stderr, "quillet: cannot hand %s over: %s\n", path.c_str(), why.c_str());
    return 1;
}

int BecomeWindowProgram(char** argv) {
    const std::string program = ProgramFolder() + '/' + std::string(WindowProgramName);
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "quillet: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The same lock and socket as the window program finds.
    EnsureRuntimeFolderVariable();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    switch (PlanStart(args, std::getenv("DBUS_STARTER_BUS_TYPE") != nullptr)) {
    case StartPlan::WindowProgram:
        break;
    case StartPlan::QuietWhenRunning:
        if (InstanceRuns())
            return 0;
        break;
    case StartPlan::HandOff:
        if (InstanceRuns()) {
            if (const std::optional<int> code = HandOver(args.front()))
                return *code;
        }
        break;
    }
    return BecomeWindowProgram(argv);
}
