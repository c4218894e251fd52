#include "app/ProgramEntry.h"

#include "app/Application.h"
#include "app/Unit1.h"
#include "app/VisualStyle.h"
#include "platform/DisplayCheck.h"
#include "platform/MessageBox.h"
#include "platform/NativeNames.h"
#include "platform/PreviewerDoor.h"
#include "platform/SingleInstance.h"
#include "shell/Unit2.h"

#include <QTimer>
#include <cstdio>
#include <memory>

namespace quillet {

namespace {

// Without a display the toolkit aborts with a note about reinstalling it; this
// says what is missing instead, before any window is tried.
bool DisplayOrSay() {
    if (HasDisplay())
        return true;
    std::fputs(NoDisplayLine, stderr);
    return false;
}

// Hands the argument to the running instance; a path that does not get there is
// reported on standard error with exit code 1 instead of being lost silently.
int HandOver(const QString& argument) {
    QString why;
    switch (HandOff(argument, &why, HandOffAnswerLimitFromEnvironment())) {
    case HandOffResult::Delivered:
        return 0;
    case HandOffResult::NoInstance: // the lock is held, but nobody listens yet or at all
        why = QStringLiteral("the running Quillet is not listening for paths");
        break;
    case HandOffResult::Failed:
        break;
    }
    std::fprintf(stderr, "quillet: cannot hand %s over: %s\n", ToNativeName(argument).constData(),
                 qPrintable(why));
    return 1;
}

// Another instance runs: hand the argument over, or tell the user, and end. A
// hand-off needs no window, so it needs no application object either.
int RunSecondInstance(int& argc, char** argv, const QString& argument) {
    // Started by the session bus for a previewer name the running instance could
    // not take (another previewer held it): nobody asked, so nobody is told.
    if (argument.isEmpty() && qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE"))
        return 0;
    if (argument.isEmpty()) {
        if (!DisplayOrSay())
            return NoDisplayExitCode;
        TQuilletApplication app(argc, argv);
        MessageBoxW(nullptr,
                    QStringLiteral("「Quillet」は既に起動しています。\r\n"
                                   "タスクバーのアイコンをクリックすれば表示されます。"),
                    QStringLiteral("Quillet"), MB_ICONINFORMATION);
        return 0;
    }
    return HandOver(argument);
}

void RunFirstInstance(TQuilletApplication& app, const QString& argument) {
    try {
        ApplyVisualStyle(app);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
    TQuilletMainForm form;
    form.ClaimWorkHome();
    TVersionForm about(&form);
    form.VersionForm = &about;
    HandOffServer server;
    server.OnActivationToken(
        [&form](const QByteArray& token) { form.HandOffActivationToken = token; });
    server.Listen([&form](const QString& text) { form.ReceiveHandOff(text); });
    PreviewerDoor door({[&form](const QString& path, bool closeIfShown) {
                            form.PreviewerShowFile(path, closeIfShown);
                        },
                        [&form] { form.PreviewerClose(); }},
                       &form);
    form.PreviewerDoorOpen = door.Open();
    form.FirstArgument = argument;
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.ApplicationEvents1Idle(); });
    app.exec();
}

} // namespace

int RunProgram(int& argc, char** argv, const CommandLine& cl) {
    const std::unique_ptr<InstanceLock> lock = InstanceLock::TryAcquire();
    if (!lock)
        return RunSecondInstance(argc, argv, cl.firstArgument);
    if (!DisplayOrSay())
        return NoDisplayExitCode;
    TQuilletApplication app(argc, argv);
    RunFirstInstance(app, cl.firstArgument);
    return 0;
}

} // namespace quillet
