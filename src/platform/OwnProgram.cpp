#include "platform/OwnProgram.h"

#include "instance/StartPlan.h"

#include <QDir>
#include <QFileInfo>

namespace quillet {

bool IsQuilletDesktopEntry(const QString& entryFile) {
    return QFileInfo(entryFile).fileName() ==
           QLatin1StringView(QuilletAppId) + QStringLiteral(".desktop");
}

bool IsQuilletProgram(const QString& program) {
    const QFileInfo file(QFileInfo(program).canonicalFilePath());
    if (file.filePath().isEmpty())
        return false;
    const QString name = file.fileName();
    if (name == QLatin1StringView(WindowProgramName))
        return true;
    // Another program may be called "quillet"; the launcher has the window program
    // beside it.
    if (name == QLatin1StringView(LauncherName) &&
        QFileInfo(file.dir(), QLatin1StringView(WindowProgramName)).isExecutable())
        return true;
    // Asked for every entry of every look-up; the running program does not move.
    static const QString running = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return file.filePath() == running;
}

} // namespace quillet
