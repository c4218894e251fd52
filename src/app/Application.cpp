/*
 * Shows exceptions from event handlers in an error box, filters the toolkit's messages and fills
 * in missing environment variables. The filter and its installer share one static slot that holds
 * the handler to forward to. The environment step and the filter are free functions that use no
 * application object.
 */
#include "app/Application.h"

#include "instance/RuntimeFolder.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "platform/OwnProgram.h"
#include "preview/FileInfo.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quillet {

TQuilletApplication::TQuilletApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quillet"));
    setDesktopFileName(QString::fromLatin1(QuilletAppId));
    setFont(DesignFont(11));
    EnsureIconTheme();
}

bool TQuilletApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
    // After an exception the event is reported as not handled.
    return false;
}

namespace {

QtMessageHandler& ToolkitHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void ForwardSeriousMessages(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (ToolkitHandler())
        ToolkitHandler()(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void QuietToolkitMessages() {
    if (qEnvironmentVariableIsSet("QUILLET_VERBOSE"))
        return;
    // The filter is live before the slot is filled; a message in between finds null and goes to
    // stderr. Call it once, or the filter would forward to itself.
    ToolkitHandler() = qInstallMessageHandler(ForwardSeriousMessages);
}

void PrepareProcessEnvironment() {
    // Without TZ every local-time conversion reads the zone file again.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    EnsureRuntimeFolderVariable();
}

} // namespace quillet
