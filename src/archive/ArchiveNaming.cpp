/*
 * Maps an archive's path to the folder its members are extracted into, and its extension to the
 * back end that extracts a single member.
 */
#include "archive/ArchiveNaming.h"

#include "platform/Paths.h"

namespace quillet {

QString ArchiveExtractFolder(const QString& workHome, const QString& archive) {
    const QString name = ExtractFileName(archive);
    const QString ext = ExtractFileExt(name);
    // Only the last extension is cut: "a.tar.bz2" gives "a.tar".
    QString folder = name.left(name.size() - ext.size());
    if (folder.isEmpty() || folder == u"." || folder == u"..")
        folder = name;
    return workHome + QStringLiteral("Zip") + PathDelim + folder;
}

int ArchiveBackEnd(const QString& lowerExt) {
    // The comparison is case-sensitive, so callers lower the extension first.
    if (lowerExt == u".zip" || lowerExt == u".tar")
        return ArchiveUnzipper;
    if (lowerExt == u".cab")
        return ArchiveCabinet;
    if (lowerExt == u".lzh")
        return ArchiveLzh;
    if (lowerExt == u".7z" || lowerExt == u".7zip")
        return Archive7z;
    return -1;
}

} // namespace quillet
