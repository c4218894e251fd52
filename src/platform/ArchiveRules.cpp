#include "platform/ArchiveRules.h"

#include "text/CodePage.h"

#include <QList>
#include <QRegularExpression>
#include <limits>

namespace quillet {

QString DecodeStoredName(const char* utf8, QByteArrayView raw) {
    if (utf8 != nullptr)
        return QString::fromUtf8(utf8);
    return DecodeCodePage(raw, CP_SHIFT_JIS);
}

namespace {

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

QStringView LastComponent(QStringView name) {
    qsizetype i = name.size();
    while (i > 0 && !IsSeparator(name[i - 1]))
        --i;
    return name.mid(i);
}

// A name rooted at the file system's root, by either separator.
bool IsRooted(QStringView name) {
    return !name.isEmpty() && IsSeparator(name[0]);
}

// The components of Path between separators, without empty ones and ".".
QList<QStringView> Parts(QStringView path) {
    QList<QStringView> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i]))
            continue;
        const QStringView part = path.mid(from, i - from);
        from = i + 1;
        if (!part.isEmpty() && part != u".")
            parts.append(part);
    }
    return parts;
}

// The depth below the folder that a relative path reaches, resolving "..";
// -1 as soon as it climbs out.
int ResolvedDepth(QStringView path) {
    int depth = 0;
    for (const QStringView part : Parts(path)) {
        if (part != u"..")
            ++depth;
        else if (--depth < 0)
            return -1;
    }
    return depth;
}

} // namespace

QString RelativeTargetPath(QStringView storedName, bool restorePath) {
    if (IsRooted(storedName) || ResolvedDepth(storedName) <= 0)
        return {};
    const QStringView path = restorePath ? storedName : LastComponent(storedName);
    if (path.isEmpty() || path == u"." || path == u"..")
        return {};
    return path.toString();
}

// ".." after a name would climb out of that name's target when the name is
// itself a link ("y" -> "." makes "y/.." the folder's parent), so a target may
// only begin with them; from the link's own folder, a real one, they climb as
// written.
bool LinkStaysInside(QStringView linkName, QStringView target) {
    const int linkDepth = ResolvedDepth(linkName);
    if (IsRooted(linkName) || IsRooted(target) || target.isEmpty() || linkDepth <= 0)
        return false;
    int depth = linkDepth - 1;
    bool named = false;
    for (const QStringView part : Parts(target)) {
        if (part != u"..")
            named = true;
        else if (named || --depth < 0)
            return false;
    }
    return true;
}

QString RawMemberName(QStringView archiveFileName) {
    const QStringView name = LastComponent(archiveFileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 ? name.left(dot) : name).toString();
}

bool MatchesMask(QStringView storedName, QStringView mask) {
    if (mask == u"*.*" || mask == u"*")
        return true;
    // Masks come from a system whose names ignore case.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask.toString()),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(LastComponent(storedName)).hasMatch();
}

bool FitsBudget(const ExtractionLimits& limits, qint64 size, qint64 compressed, qint64 free) {
    size = qMax<qint64>(size, 0);
    if (free - size < limits.minFreeAfter)
        return false;
    if (size <= limits.ratioFrom || compressed < 0 ||
        compressed > std::numeric_limits<qint64>::max() / limits.maxRatio)
        return true;
    return size <= compressed * limits.maxRatio;
}

} // namespace quillet
