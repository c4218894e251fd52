#include "platform/OpenDefault.h"

#include "platform/Associations.h"
#include "platform/DesktopEntry.h"
#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Spawn.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace quillet {

namespace {

// What is opened: a local file or folder, or an address of another scheme.
struct OpenTarget {
    QString localPath; // absolute; empty for an address
    QString url;       // the file URL of a local path, the address as given otherwise
    QString scheme;    // lower case
};

struct Launch {
    QString program;
    QStringList arguments;
    QString workingFolder; // empty: ours
};

// The file URL of an absolute path. A name's bytes that are no UTF-8 are
// percent-encoded as they are, which QUrl cannot do from text.
QString FileUrl(const QString& absolute) {
    if (!HasRawBytes(absolute))
        return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    return QStringLiteral("file://") +
           QString::fromLatin1(ToNativeName(absolute).toPercentEncoding("/"));
}

std::optional<OpenTarget> LocalTarget(const QString& path) {
    if (KindOfPath(path) == PathKind::Missing)
        return std::nullopt;
    const QString absolute =
        path.startsWith(u'/') ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return OpenTarget{absolute, FileUrl(absolute), QStringLiteral("file")};
}

// An existing file wins over an address reading of its name ("notes:1.txt");
// a one-letter scheme would be a drive letter, not an address.
std::optional<OpenTarget> ResolveTarget(const QString& target) {
    if (target.startsWith(u'/') || KindOfPath(target) != PathKind::Missing)
        return LocalTarget(target);
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.size() < 2)
        return LocalTarget(target);
    if (url.isLocalFile())
        return LocalTarget(url.toLocalFile());
    return OpenTarget{QString(), target, scheme};
}

// Folders are inode/directory; files are typed by name, then by content.
QString MimeTypeOf(const OpenTarget& target) {
    if (target.localPath.isEmpty())
        return QStringLiteral("x-scheme-handler/") + target.scheme;
    return FileMimeType(target.localPath).name();
}

// A terminal program started without a terminal has nowhere to show itself.
std::optional<Launch> InTerminal(const Launch& launch, const TerminalLookup& terminal) {
    const QStringList command = terminal ? terminal() : QStringList();
    if (command.isEmpty())
        return std::nullopt;
    return Launch{command.first(), command.mid(1) + QStringList{launch.program} + launch.arguments,
                  launch.workingFolder};
}

// The command of the desktop entry for Target; nullopt when the entry is not
// a usable application.
std::optional<Launch> LaunchFor(const QString& entryFile, const OpenTarget& target,
                                const TerminalLookup& terminal) {
    const QString program = DesktopEntryProgram(entryFile);
    if (program.isEmpty())
        return std::nullopt;
    const QByteArray data = ReadSettingsFile(entryFile);
    const std::optional<DesktopEntry> entry = ParseDesktopEntry(data);
    if (!entry)
        return std::nullopt;
    const ExecFields fields{target.localPath, target.url,
                            DesktopEntryValue(data, QStringLiteral("Icon")), entry->name,
                            entryFile};
    const std::optional<QStringList> args = ExpandExecLine(entry->exec, fields);
    if (!args || args->isEmpty())
        return std::nullopt;
    const Launch launch{program, args->mid(1), entry->path};
    if (DesktopEntryValue(data, QStringLiteral("Terminal")) == u"true")
        return InTerminal(launch, terminal);
    return launch;
}

// No shell comes between: every argument reaches the program as it is. The
// start is detached, so nothing is left to reap.
bool StartDetached(const Launch& launch) {
    return StartDetachedProcess(launch.program, launch.arguments, launch.workingFolder);
}

} // namespace

QStringList FindTerminal() {
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty())
        return {};
    return {terminal, QStringLiteral("-e")};
}

bool OpenWithDefaultProgram(const QString& target, const TerminalLookup& terminal) {
    const std::optional<OpenTarget> resolved = ResolveTarget(target);
    if (!resolved)
        return false;
    const QString id = DefaultDesktopEntryFor(MimeTypeOf(*resolved));
    const QString entryFile = id.isEmpty() ? QString() : FindDesktopEntryFile(id);
    if (entryFile.isEmpty())
        return false;
    const std::optional<Launch> launch = LaunchFor(entryFile, *resolved, terminal);
    return launch && StartDetached(*launch);
}

} // namespace quillet
