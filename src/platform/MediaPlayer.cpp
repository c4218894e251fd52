/*
 * Picks a command line for playing a file, starts it detached and follows the program by process
 * id alone. The list from MediaPlayerCommand has the program first and its arguments after it,
 * which is how StartPlayer splits it.
 */
#include "platform/MediaPlayer.h"

#include "platform/Associations.h"
#include "platform/Spawn.h"

#include <QFile>
#include <QStandardPaths>
#include <signal.h>

namespace quillet {

std::optional<QStringList> MediaPlayerCommand(const QString& path) {
    const QString entry =
        FindDesktopEntryFile(DefaultDesktopEntryFor(QStringLiteral("video/x-msvideo")));
    if (!entry.isEmpty()) {
        if (std::optional<QStringList> command = DesktopEntryCommand(entry, path))
            return command;
    }
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty())
        return std::nullopt;
    // "--" ends the options, so a path that begins with "-" is still taken as a file.
    return QStringList{mpv, QStringLiteral("--player-operation-mode=pseudo-gui"),
                       QStringLiteral("--"), path};
}

qint64 StartPlayer(const QStringList& command) {
    if (command.isEmpty())
        return 0;
    return StartDetachedProcessId(command.first(), command.mid(1));
}

bool ProcessRunning(qint64 pid) {
    // Signal 0 sends nothing and only tests the id. Ids of 0 and below are ruled out first,
    // because kill reads them as process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A detached player is reaped by the system; until then it shows as a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold ")" or spaces, so the last ")" counts: in "12 (a) b)
    // S" the state letter stands two bytes after it.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

void TerminatePlayer(qint64 pid) {
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace quillet
