/*
 * Takes paths apart and joins them as plain text, and works out which command and which work
 * folder the program uses. ExtractFileName and ExtractFileExt check for a NUL first and throw,
 * while FileExtOf holds the extension rule without the check, for callers that must not fail.
 * RunningProgramPath resolves the running file and passes it through CommandPathOf; these two look
 * at the disk.
 */
#include "platform/Paths.h"

#include "instance/StartPlan.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillet {

// A NUL is shown as U+FFFD, since what() returns a C string and the message would end at the NUL.
InvalidPathError::InvalidPathError(const QString& path)
    : std::runtime_error(
          QStringLiteral("パスに使用できない文字が含まれています: %1")
              .arg(DisplayName(QString(path).replace(QChar(0), QChar(QChar::ReplacementCharacter))))
              .toStdString()) {}

bool IsInvalidPathChar(QChar c) {
    return c.unicode() == 0;
}

bool HasInvalidPathChar(const QString& path) {
    return std::any_of(path.begin(), path.end(), IsInvalidPathChar);
}

namespace {

void CheckPathChars(const QString& path) {
    if (HasInvalidPathChar(path))
        throw InvalidPathError(path);
}

} // namespace

QString FileExtOf(const QString& path) {
    // Without a delimiter lastIndexOf gives -1, so the whole text is the name. Dots in folders do
    // not count: "/a.d/notes" has no extension, "/a.d/x.tar.gz" has ".gz".
    const QString name = path.mid(path.lastIndexOf(PathDelim) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString ExtractFileName(const QString& path) {
    CheckPathChars(path);
    return path.mid(path.lastIndexOf(PathDelim) + 1);
}

QString ExtractFileExt(const QString& path) {
    CheckPathChars(path);
    return FileExtOf(path);
}

QString ExtractFilePath(const QString& path) {
    return path.left(path.lastIndexOf(PathDelim) + 1);
}

QString AsciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

QString AsciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return out;
}

QString IncludeTrailingDelimiter(const QString& path) {
    return path.endsWith(PathDelim) ? path : path + PathDelim;
}

QString ExcludeTrailingDelimiter(const QString& path) {
    if (path.size() > 1 && path.endsWith(PathDelim))
        return path.left(path.size() - 1);
    return path;
}

QString CommandPathOf(const QString& program) {
    const QFileInfo file(program);
    if (file.fileName() != QLatin1StringView(WindowProgramName))
        return program;
    const QFileInfo launcher(file.dir(), QLatin1StringView(LauncherName));
    // Without a launcher that can be run, the window program itself stays the command.
    return launcher.isFile() && launcher.isExecutable() ? launcher.filePath() : program;
}

QString WorkHomeFor(const QString& programFolder, bool programFolderWritable,
                    const QString& cacheFolder) {
    // With no cache folder to turn to, the program folder is used even when it cannot be written.
    if (programFolderWritable || cacheFolder.isEmpty())
        return programFolder;
    return IncludeTrailingDelimiter(IncludeTrailingDelimiter(cacheFolder) +
                                    QStringLiteral("quillet"));
}

QString RunningProgramPath() {
    return CommandPathOf(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

} // namespace quillet
