#pragma once
// The file list a file manager puts on the clipboard: text/uri-list, or GNOME's
// copied-files form ("copy" or "cut", then one URI a line).

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace quillet {

// The URIs of Data in their order; CR LF and LF both end a line, NULs at the end
// and comment lines are dropped.
QList<QByteArray> UrisOfCopiedFiles(QByteArray data);

// The local path of a file: URI with its exact bytes; none for other schemes
// and other hosts.
std::optional<QString> LocalPathOfUri(const QByteArray& uri);

} // namespace quillet
