#pragma once
// Reading picture files at the size they will be drawn.

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace quillet {

// Longer than a side of any picture a preview can hold, and short enough that
// doubling a side or multiplying two stays in range.
inline constexpr int MaxPictureSide = 1 << 20;

// The size a picture is shown at, from the size its reader reports before
// decoding it: a top-down bitmap reports a negative height, and a photo that its
// orientation tag turns (turned) reports its stored sides. Nothing for a size no
// picture has: a side of zero, a negative width, a side past MaxPictureSide.
std::optional<QSize> ShownPictureSize(QSize reported, bool turned);

// A picture file's own size in pixels: the largest image of an icon file, the
// first page of a TIFF file, a metafile at 96 dpi. Throws when it cannot be read.
QSize PictureFileSize(const QString& path);

// The picture decoded to fit Bounds (aspect kept), never larger than its own
// size: a big photo is decoded small instead of whole. Throws when it cannot be
// read.
QImage DecodePictureFile(const QString& path, QSize bounds);

// The pictures an icon file of FileSize bytes can hold when its header counts
// Counted: each has a 16-byte entry after the 6-byte header, so a count the
// file has no room for is a damaged one (a 39-byte file counting 26,474).
int IconEntriesInFile(int counted, qint64 fileSize);

} // namespace quillet
