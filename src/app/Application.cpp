#include "app/Application.h"

#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "preview/FileInfo.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

TQuilletApplication::TQuilletApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quillet"));
    setDesktopFileName(QStringLiteral("quillet"));
    setFont(DesignFont(11));
    EnsureIconTheme();
}

bool TQuilletApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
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
    ToolkitHandler() = qInstallMessageHandler(ForwardSeriousMessages);
}

void PrepareProcessEnvironment() {
    // Without TZ every local-time conversion reads the zone file again.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const QByteArray dir =
            QDir::tempPath().toUtf8() + "/quillet-runtime-" + QByteArray::number(getuid());
        if (mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) {
            struct stat st {};
            if (lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
                (st.st_mode & 077) == 0)
                setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
        }
    }
}

} // namespace quillet
