/*
 * Splits copied clipboard bytes into URIs without judging them; a separate step turns one URI into
 * a path, or nullopt when it names no local file.
 */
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

std::optional<QString> LocalPathOfUri(QByteArrayView uri) {
    if (!uri.startsWith("file:") && !uri.startsWith("FILE:"))
        return std::nullopt;
    QByteArrayView rest = uri.sliced(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        // In "//localhost/a" the slash is at 11, so the host is the 9 bytes from index 2.
        const QByteArrayView host = rest.sliced(2, (slash < 0 ? rest.size() : slash) - 2);
        if (slash < 0 || !(host.isEmpty() || host == "localhost"))
            return std::nullopt;
        rest = rest.sliced(slash);
    }
    for (const char c : rest) {
        // A URI escapes these; one that does not is malformed.
        if (quint8(c) < 0x21 || quint8(c) == 0x7F || c == '?' || c == '#')
            return std::nullopt;
    }
    // Decoded only after the checks above, so that %23 can put a '#' in a name; the NUL test must
    // follow, as %00 becomes a NUL here.
    const QByteArray path = QByteArray::fromPercentEncoding(rest.toByteArray());
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    return FromNativeName(path);
}

} // namespace quillet
