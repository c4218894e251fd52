#include "platform/UriList.h"

#include "platform/NativeNames.h"

namespace quillet {

QList<QByteArray> UrisOfCopiedFiles(QByteArray data) {
    while (data.endsWith('\0'))
        data.chop(1);
    QList<QByteArray> uris;
    bool first = true;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const bool verb = first && (line == "copy" || line == "cut");
        first = false;
        if (line.isEmpty() || line.startsWith('#') || verb)
            continue;
        uris << line;
    }
    return uris;
}

std::optional<QString> LocalPathOfUri(const QByteArray& uri) {
    if (!uri.startsWith("file:"))
        return std::nullopt;
    QByteArray rest = uri.mid(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (slash < 0 || !(host.isEmpty() || host == "localhost"))
            return std::nullopt;
        rest = rest.mid(slash);
    }
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    return FromNativeName(path);
}

} // namespace quillet
