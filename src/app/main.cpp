// Program entry.

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Snapshot.h"
#include "app/Unit1.h"

#include <QTimer>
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
    if (cl.snapshotMode)
        ChoosePlatformForSnapshot();

    TQuilletApplication app(argc, argv);
    if (cl.snapshotMode)
        return RunSnapshot(cl);

    TQuilletMainForm form;
    form.FirstArgument = cl.firstArgument;
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.ApplicationEvents1Idle(); });
    app.exec();
    return 0;
}
