/*
 * Reads the VERSION_ID texts from the first os-release file that opens and judges whether they
 * name version 10. ReadOsVersions strips the quotes, and IsVersion10 lets the last text in the
 * list decide.
 */
#include "app/VersionProbe.h"

#include <QFile>
#include <stdexcept>

namespace quillet {

namespace {

// Unquotes a value of an os-release line: KEY="value" or KEY=value.
QString OsReleaseValue(const QString& raw) {
    QString value = raw.trimmed();
    // The size test keeps a lone quote, which is both front and back, from passing as a pair.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QString TrimBlanksAndControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList ReadOsVersions() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList versions;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("VERSION_ID="))
                versions << OsReleaseValue(QString::fromUtf8(line.mid(11)));
        }
        // The first file that opens decides, even with no VERSION_ID line: the list is then empty
        // and the second path is not tried.
        return versions;
    }
    throw std::runtime_error("OS のバージョン情報を取得できません (/etc/os-release)");
}

bool IsVersion10(const QStringList& versions, bool initial) {
    bool result = initial;
    // Each pass overwrites the one before: "10.2" alone gives true, "10" followed by "11" gives
    // false.
    for (const QString& v : versions)
        result = TrimBlanksAndControls(v).startsWith(QStringLiteral("10"));
    return result;
}

} // namespace quillet
