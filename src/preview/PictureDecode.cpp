#include "preview/PictureDecode.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/Metafile.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quillet {

namespace {

// Largest whole image a reader may allocate, in MiB: twice what a 7680 x 4320
// screen needs. Photos in the formats that shrink while decoding never come
// near it; a bigger picture in another format stays an empty preview.
constexpr int AllocationLimitMiB = 256;
// A picture that the reader would shrink by less than half is decoded whole up
// to this size (a 4096 x 4096 one), and shrunk while decoding above it.
constexpr qint64 SmoothWholeBytes = qint64(64) * 1024 * 1024;
// Metafiles are read whole; they are small by nature.
constexpr qint64 MaxMetafileBytes = 64 * 1024 * 1024;

[[noreturn]] void CannotRead(const QString& path) {
    throw std::runtime_error(
        QStringLiteral("画像を読み込めません: %1").arg(DisplayName(path)).toStdString());
}

// Enough for the longest metafile header (an enhanced one's, 88 bytes).
constexpr qint64 MetafileHeadBytes = 128;

// The whole file when it is a metafile; empty otherwise, having read only its
// first bytes.
QByteArray ReadMetafile(const QString& path) {
    const QByteArray head = ReadRegularFile(path, MetafileHeadBytes).value_or(QByteArray());
    if (!IsMetafile(head))
        return {};
    const QByteArray bytes = ReadRegularFile(path, MaxMetafileBytes + 1).value_or(QByteArray());
    return bytes.size() <= MaxMetafileBytes && IsMetafile(bytes) ? bytes : QByteArray();
}

// Opens Path, positioned at its largest image (icon files hold several). The
// reader reads from the returned file, which must outlive it.
std::unique_ptr<QFile> OpenLargest(QImageReader& reader, const QString& path) {
    QImageReader::setAllocationLimit(AllocationLimitMiB);
    std::unique_ptr<QFile> file = OpenRegularFile(path);
    if (!file)
        CannotRead(path);
    reader.setDevice(file.get());
    // The extension names the format to try first, as it does for a file name.
    reader.setFormat(AsciiLower(FileExtOf(path)).mid(1).toLatin1());
    reader.setAutoTransform(true);
    if (!reader.canRead())
        CannotRead(path);
    if (!path.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive))
        return file;
    int best = 0;
    qint64 bestArea = -1;
    const int count = IconEntriesInFile(reader.imageCount(), file->size());
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        const std::optional<QSize> s = ShownPictureSize(reader.size(), false);
        const qint64 area = s ? qint64(s->width()) * s->height() : -1;
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    reader.jumpToImage(best);
    return file;
}

// Readers that shrink a picture while decoding it: JPEG, and PNG with 8-bit
// colour channels. The others decode it whole and shrink it afterwards,
// expanding a 1-bit or indexed picture to 32 bits on the way.
bool ShrinksWhileDecoding(QByteArrayView format, QByteArrayView head) {
    if (format == "jpeg" || format == "jpg")
        return true;
    if (format != "png" || head.size() < 29)
        return false;
    const int depth = uchar(head[24]), colour = uchar(head[25]), interlace = uchar(head[28]);
    return depth == 8 && (colour == 2 || colour == 4 || colour == 6) && interlace == 0;
}

QByteArray FileHead(QFile& file, qint64 size) {
    const qint64 at = file.pos();
    file.seek(0);
    const QByteArray head = file.read(size);
    file.seek(at);
    return head;
}

// Drops pixels first, in the picture's own format, so that only a picture
// twice the target's size is smoothed.
QImage Shrink(const QImage& whole, QSize target) {
    QImage image = whole;
    if (image.width() > 2 * target.width() && image.height() > 2 * target.height())
        image = image.scaled(2 * target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize MetafileShownSize(const QByteArray& meta, const QString& path) {
    const std::optional<QSize> size = ShownPictureSize(MetafileSize(meta).value_or(QSize()), false);
    if (!size)
        CannotRead(path);
    return *size;
}

// The reader turns the picture after decoding it, as its orientation tag says.
bool Turned(const QImageReader& reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

QSize ReaderSize(const QImageReader& reader, const QString& path) {
    const std::optional<QSize> size = ShownPictureSize(reader.size(), Turned(reader));
    if (!size)
        CannotRead(path);
    return *size;
}

} // namespace

std::optional<QSize> ShownPictureSize(QSize reported, bool turned) {
    const qint64 width = reported.width();
    const qint64 height = std::abs(qint64(reported.height()));
    if (width < 1 || height < 1 || width > MaxPictureSide || height > MaxPictureSide)
        return std::nullopt;
    const QSize size{int(width), int(height)};
    return turned ? size.transposed() : size;
}

int IconEntriesInFile(int counted, qint64 fileSize) {
    return int(std::clamp<qint64>((fileSize - 6) / 16, 0, std::max(counted, 0)));
}

QSize PictureFileSize(const QString& path) {
    const QByteArray meta = ReadMetafile(path);
    if (!meta.isEmpty())
        return MetafileShownSize(meta, path);
    QImageReader reader;
    const std::unique_ptr<QFile> file = OpenLargest(reader, path);
    return ReaderSize(reader, path);
}

QImage DecodePictureFile(const QString& path, QSize bounds) {
    const QByteArray meta = ReadMetafile(path);
    if (!meta.isEmpty()) {
        const QSize own = MetafileShownSize(meta, path);
        const QImage image = RenderMetafile(meta, own.scaled(bounds, Qt::KeepAspectRatio));
        if (image.isNull())
            CannotRead(path);
        return image;
    }
    QImageReader reader;
    const std::unique_ptr<QFile> file = OpenLargest(reader, path);
    const QSize own = ReaderSize(reader, path);
    const bool shrink =
        !bounds.isEmpty() && (own.width() > bounds.width() || own.height() > bounds.height());
    const QSize target = own.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The readers shrink by halves while decoding and smooth the rest row by row,
    // slower than smoothing a whole picture: one less than twice the target is
    // decoded whole and smoothed once, unless it is too big to hold whole.
    const bool halves = own.width() >= 2 * target.width() && own.height() >= 2 * target.height();
    const bool holdable = qint64(own.width()) * own.height() * 4 <= SmoothWholeBytes;
    const bool whole = !shrink || (!halves && holdable) ||
                       !ShrinksWhileDecoding(reader.format(), FileHead(*file, 29));
    // The reader scales before it turns.
    if (!whole)
        reader.setScaledSize(Turned(reader) ? target.transposed() : target);
    const QImage image = reader.read();
    if (image.isNull())
        CannotRead(path);
    return shrink && whole ? Shrink(image, target) : image;
}

} // namespace quillet
