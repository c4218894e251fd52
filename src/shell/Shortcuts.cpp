/*
 * Makes desktop entries and finds out where existing shortcuts point. Creation derives the file
 * path, the Exec line and the icon from the target and folder, then saves the formatted entry in
 * one step. Resolving reads a file up to a size limit, tries it as a Windows link and then as a
 * desktop entry, and keeps only absolute local targets. FindShortcutTo runs that resolver over the
 * shortcut files of one folder until a target matches.
 */
#include "shell/Shortcuts.h"

#include "platform/DesktopEntry.h"
#include "platform/FileAccess.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "shell/LnkFile.h"
#include "shell/ShortcutIcon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace quillet {

namespace {

// Shortcuts are small; a larger file is no shortcut and is not read whole.
constexpr qint64 MaxShortcutSize = 4 * 1024 * 1024;

const QString StartMinimizedArgument = QStringLiteral("/S");
const QString DroppedFileFieldCode = QStringLiteral("%f");

// A file that cannot be read gives empty data, which the callers treat like any other content that
// is no shortcut.
QByteArray ReadCapped(const QString& path) {
    return ReadRegularFile(path, MaxShortcutSize).value_or(QByteArray());
}

// QSaveFile writes to a temporary file and replaces the destination on commit, so a failed write
// leaves an earlier shortcut of the same name untouched.
bool SaveWhole(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    if (!file.commit())
        return false;
    // Desktops run only entries marked executable; a failure here leaves a
    // saved entry that asks for trust, which is still a saved file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    return true;
}

} // namespace

QString ShortcutFilePath(const QString& target, const QString& folder, const QString& name) {
    const QString base =
        name.isEmpty() ? ExtractFileName(target) + QStringLiteral("へのショートカット") : name;
    return IncludeTrailingDelimiter(folder) + base + QStringLiteral(".desktop");
}

// For the running program "/opt/q/app", the startup folder gives the quoted program followed by
// "/S", and any other folder gives it followed by %f, which the desktop replaces with the dropped
// file.
QString ShortcutExecLine(const QString& target, const QString& folder, const QString& startupFolder,
                         const QString& runningProgram) {
    const QString program = QuoteExecArgument(target);
    if (target != runningProgram)
        return program;
    // A plain string comparison: a folder spelled with an extra trailing delimiter would not count
    // as the startup folder. The empty check keeps an unknown startup folder from matching.
    if (!startupFolder.isEmpty() && folder == startupFolder)
        return program + u' ' + QuoteExecArgument(StartMinimizedArgument);
    return program + u' ' + DroppedFileFieldCode;
}

bool IsShortcutFileName(const QString& fileName) {
    const QString lower = AsciiLower(fileName);
    return lower.endsWith(QStringLiteral(".lnk")) || lower.endsWith(QStringLiteral(".desktop"));
}

bool CreateShortcut(const QString& target, const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return false; // an unknown folder, never the root
    QString path;
    DesktopEntry entry;
    // Both steps may take the file name out of the target, and that throws InvalidPathError when
    // there is none.
    try {
        path = ShortcutFilePath(target, folder, name);
        entry.name = name.isEmpty() ? ExtractFileName(target) : name;
    } catch (const InvalidPathError&) {
        return false; // no file name can be made from such a target
    }
    const QString running = RunningProgramPath();
    entry.type = QStringLiteral("Application");
    entry.exec = ShortcutExecLine(target, folder, KnownFolderPath(KnownFolder::Startup), running);
    entry.path = ExtractFilePath(target);
    // Without an icon, file managers show the program's own shortcut as a plain document.
    if (target == running)
        entry.icon = RunningProgramIcon();
    return SaveWhole(path, FormatDesktopEntry(entry));
}

QString LocalShortcutTarget(const QString& stored) {
    return stored.startsWith(u'/') ? stored : QString();
}

QString ResolveShortcut(const QString& shortcutPath) {
    const QByteArray data = ReadCapped(shortcutPath);
    // The content decides the format, not the file extension: ReadLnk gives nullopt without a link
    // header, and only then is the data parsed as a desktop entry.
    if (const auto link = ReadLnk(data))
        return LocalShortcutTarget(LnkTargetPath(*link));
    if (const auto entry = ParseDesktopEntry(data))
        return LocalShortcutTarget(DesktopEntryTarget(*entry));
    return {};
}

QString FindShortcutTo(const QString& target, const QString& folder) {
    const QDir dir(folder);
    // Checked before the empty target, so a missing folder throws whatever the target is.
    if (folder.isEmpty() || !dir.exists()) {
        throw std::runtime_error(
            QStringLiteral("フォルダーが見つかりません: %1").arg(folder).toStdString());
    }
    if (target.isEmpty())
        return {}; // unreadable shortcuts resolve to "" and must not match
    const QString wanted = AsciiUpper(target);
    // Unsorted keeps the order of the directory itself, so which of several matching shortcuts is
    // returned is not fixed.
    const auto files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& fileName : files) {
        if (!IsShortcutFileName(fileName))
            continue;
        const QString path = IncludeTrailingDelimiter(folder) + fileName;
        if (AsciiUpper(ResolveShortcut(path)) == wanted)
            return path;
    }
    return {};
}

} // namespace quillet
