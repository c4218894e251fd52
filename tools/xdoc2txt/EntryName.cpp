#include "EntryName.h"

#include <QChar>
#include <algorithm>

namespace xdoc2txt {

bool SameEntryName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    // One unit at a time, never a whole code point: a surrogate pair stays as it is.
    return std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
        return QChar::toUpper(x.unicode()) == QChar::toUpper(y.unicode());
    });
}

bool HasEntryNamed(const QStringList& names, QStringView name) {
    return std::any_of(names.begin(), names.end(),
                       [name](const QString& n) { return SameEntryName(n, name); });
}

} // namespace xdoc2txt
