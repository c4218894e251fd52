#pragma once
// The file list a file manager puts on the clipboard: text/uri-list, or GNOME's
// copied-files form ("copy" or "cut", then one URI a line).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace quillet {

// The URIs of Data in their order; CR LF and LF both end a line, NULs at the end
// and comment lines are dropped.
QList<QByteArray> UrisOfCopiedFiles(QByteArray data);

// The local path a file URI names, with the bytes of its percent-escapes kept
// (see NativeNames.h); none for other schemes, other hosts, relative or
// malformed URIs (unescaped blanks or control characters, a query or fragment),
// and paths that hold a NUL.
std::optional<QString> LocalPathOfUri(QByteArrayView uri);

} // namespace quillet
