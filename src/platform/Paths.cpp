#include "platform/Paths.h"

#include <QFileInfo>

namespace quillet {

InvalidPathError::InvalidPathError(const QString& path)
    : std::runtime_error(
          QStringLiteral("パスに使用できない文字が含まれています: %1").arg(path).toStdString()) {}

bool IsInvalidPathChar(QChar c) {
    const char16_t u = c.unicode();
    return u < 32 || u == u'"' || u == u'<' || u == u'>' || u == u'|';
}

namespace {

void CheckPathChars(const QString& path) {
    for (QChar c : path) {
        if (IsInvalidPathChar(c))
            throw InvalidPathError(path);
    }
}

} // namespace

QString ExtractFileName(const QString& path) {
    CheckPathChars(path);
    return path.mid(path.lastIndexOf(PathDelim) + 1);
}

QString ExtractFileExt(const QString& path) {
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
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

QString RunningProgramPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace quillet
