#pragma once
// Pure decisions of the archive pack: how stored names read, where a member may
// be written, and whether a member is small enough to write.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quillet {

// A stored name: the UTF-8 form when the archive gives one, otherwise the raw
// bytes read as CP932 (archives made on Japanese systems without a UTF-8 flag).
QString DecodeStoredName(const char* utf8, QByteArrayView raw);

// The path, relative to the extraction folder, that a member with StoredName is
// written to: the stored path (its own separators kept) when RestorePath is
// set, otherwise its last component. Empty when the name is absolute or would
// lead outside the folder once "." and ".." are resolved, with "/" and "\" both
// taken as separators; such a member is never written.
QString RelativeTargetPath(QStringView storedName, bool restorePath);

// True when a symbolic link stored as LinkName and pointing to Target stays
// inside the extraction folder.
bool LinkStaysInside(QStringView linkName, QStringView target);

// The one member of a compressed single file: the archive's file name without
// its last extension (".bz2").
QString RawMemberName(QStringView archiveFileName);

// True when the mask selects every member ("*.*", "*") or matches the last
// component of StoredName (wildcards "*" and "?", any case).
bool MatchesMask(QStringView storedName, QStringView mask);

struct ExtractionLimits {
    qint64 minFreeAfter = qint64(1) << 30; // bytes left free on the file system
    qint64 ratioFrom = qint64(100) << 20;  // sizes above this must keep the ratio
    qint64 maxRatio = 1000;                // uncompressed : compressed
};

// True when Size bytes of a member that takes Compressed bytes in the archive
// may be written to a file system that had Free bytes available. A negative
// Compressed means unknown: only the free space decides.
bool FitsBudget(const ExtractionLimits& limits, qint64 size, qint64 compressed, qint64 free);

} // namespace quillet
