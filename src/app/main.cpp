// Program entry.

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ProgramEntry.h"
#include "app/Snapshot.h"

#include <cstdio>
#include <cstdlib>

using namespace quillet;

namespace {

// Without a display the snapshot mode still runs, on the offscreen platform.
void ChoosePlatformForSnapshot() {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

int main(int argc, char** argv) {
    PrepareProcessEnvironment();
    const CommandLine cl = ParseCommandLine(ArgumentsOf(argc, argv));
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "quillet: %s\n%s", qPrintable(cl.error), qPrintable(UsageText()));
        return 2;
    }
    if (!cl.snapshotMode)
        return RunProgram(argc, argv, cl);
    ChoosePlatformForSnapshot();
    TQuilletApplication app(argc, argv);
    return RunSnapshot(cl);
}
