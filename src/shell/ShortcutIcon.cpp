/*
 * Chooses the Icon value for the program's own shortcut by probing the installed theme icon first
 * and the program folder second. The file probe and data folders are passed in, so the choice
 * itself depends on no environment; RunningProgramIcon supplies the real ones.
 */
#include "shell/ShortcutIcon.h"

#include "platform/OwnProgram.h"
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace quillet {

namespace {

QString IconFileName() {
    return QString::fromLatin1(QuilletAppId) + QStringLiteral(".svg");
}

} // namespace

QString ShortcutIconFor(const QString& programFolder, const QStringList& dataDirs,
                        const FileProbe& isFile) {
    if (programFolder.isEmpty())
        return {};
    // "/usr/lib/quillet/" gives "/usr/lib/quillet/../../share", cleaned to "/usr/share".
    const QString share = QDir::cleanPath(programFolder + QStringLiteral("../../share"));
    const QString themed = share + QStringLiteral("/icons/hicolor/scalable/apps/") + IconFileName();
    if (isFile(themed)) {
        for (const QString& dir : dataDirs) {
            // Cleaning both sides lets "/usr/share/" match "/usr/share".
            if (QDir::cleanPath(dir) == share)
                return QString::fromLatin1(QuilletAppId);
        }
        return themed;
    }
    const QString beside = IncludeTrailingDelimiter(programFolder) + IconFileName();
    return isFile(beside) ? beside : QString();
}

QString RunningProgramIcon() {
    return ShortcutIconFor(ExtractFilePath(RunningProgramPath()),
                           QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
                           IsRegularFile);
}

} // namespace quillet
