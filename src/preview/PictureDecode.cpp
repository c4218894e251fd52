#include "preview/PictureDecode.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/Metafile.h"

#include <QFile>
#include <QImageReader>
#include <memory>
#include <stdexcept>

namespace quillet {

namespace {

// Largest decoded image the readers may allocate, in MiB; the default of 128
// would turn big but valid photos into empty previews.
constexpr int AllocationLimitMiB = 1024;
// Metafiles are read whole; they are small by nature.
constexpr qint64 MaxMetafileBytes = 64 * 1024 * 1024;

[[noreturn]] void CannotRead(const QString& path) {
    throw std::runtime_error(
        QStringLiteral("画像を読み込めません: %1").arg(DisplayName(path)).toStdString());
}

QByteArray ReadMetafile(const QString& path) {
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
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QSize s = reader.size();
        if (qint64(s.width()) * s.height() > bestArea) {
            bestArea = qint64(s.width()) * s.height();
            best = i;
        }
    }
    reader.jumpToImage(best);
    return file;
}

QSize ValidSize(QSize size, const QString& path) {
    if (!size.isValid() || size.isEmpty())
        CannotRead(path);
    return size;
}

} // namespace

QSize PictureFileSize(const QString& path) {
    const QByteArray meta = ReadMetafile(path);
    if (!meta.isEmpty())
        return ValidSize(MetafileSize(meta).value_or(QSize()), path);
    QImageReader reader;
    const std::unique_ptr<QFile> file = OpenLargest(reader, path);
    return ValidSize(reader.size(), path);
}

QImage DecodePictureFile(const QString& path, QSize bounds) {
    const QByteArray meta = ReadMetafile(path);
    if (!meta.isEmpty()) {
        const QSize own = ValidSize(MetafileSize(meta).value_or(QSize()), path);
        const QImage image = RenderMetafile(meta, own.scaled(bounds, Qt::KeepAspectRatio));
        if (image.isNull())
            CannotRead(path);
        return image;
    }
    QImageReader reader;
    const std::unique_ptr<QFile> file = OpenLargest(reader, path);
    const QSize own = reader.size();
    if (own.isValid() && !bounds.isEmpty() &&
        (own.width() > bounds.width() || own.height() > bounds.height()))
        reader.setScaledSize(own.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        CannotRead(path);
    return image;
}

} // namespace quillet
