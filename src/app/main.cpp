// The window program's entry; the launcher (src/launcher) starts it.

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ProgramEntry.h"
#include "app/Snapshot.h"
#include "instance/AbsolutePath.h"
#include "platform/DisplayCheck.h"
#include "platform/NativeNames.h"

#include <cstdio>
#include <cstdlib>

using namespace quillet;

namespace {

// Without a display (none named, or one that cannot be opened) the snapshot mode
// still runs, on the offscreen platform.
void ChoosePlatformForSnapshot() {
    if (!std::getenv("QT_QPA_PLATFORM") && !HasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The arguments with their exact bytes: a file name need not be UTF-8.
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << FromNativeName(argv[i]);
    return args;
}

} // namespace

int main(int argc, char** argv) {
    PrepareProcessEnvironment();
    QuietToolkitMessages();
    CommandLine cl = ParseCommandLine(ArgumentsOf(argc, argv));
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "quillet: %s\n%s", qPrintable(cl.error),
                     qPrintable(UsageText(CurrentUsageLanguage())));
        return 2;
    }
    if (cl.help || cl.version) {
        std::fputs(qPrintable(cl.help ? UsageText(CurrentUsageLanguage()) : VersionText()), stdout);
        return 0;
    }
    // The running instance has a working folder of its own.
    const QString folder = FromNativeName(WorkingFolder());
    if (!folder.isEmpty())
        cl.firstArgument = AbsoluteArgument(cl.firstArgument, folder);
    if (!cl.snapshotMode)
        return RunProgram(argc, argv, cl);
    ChoosePlatformForSnapshot();
    TQuilletApplication app(argc, argv);
    return RunSnapshot(cl);
}
