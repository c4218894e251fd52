#pragma once
// Reading picture files at the size they will be drawn.

#include <QImage>
#include <QSize>
#include <QString>

namespace quillet {

// A picture file's own size in pixels: the largest image of an icon file, the
// first page of a TIFF file, a metafile at 96 dpi. Throws when it cannot be read.
QSize PictureFileSize(const QString& path);

// The picture decoded to fit Bounds (aspect kept), never larger than its own
// size: a big photo is decoded small instead of whole. Throws when it cannot be
// read.
QImage DecodePictureFile(const QString& path, QSize bounds);

} // namespace quillet
