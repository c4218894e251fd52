#include "preview/PictureDecode.h"

#include "preview/Metafile.h"

#include <QFile>
#include <QImageReader>
#include <stdexcept>

namespace quillet {

namespace {

// Largest decoded image the readers may allocate, in MiB; the default of 128
// would turn big but valid photos into empty previews.
constexpr int AllocationLimitMiB = 1024;
// Metafiles are read whole; they are small by nature.
constexpr qint64 MaxMetafileBytes = 64 * 1024 * 1024;

[[noreturn]] void CannotRead(const QString& path) {
    throw std::runtime_error(QStringLiteral("画像を読み込めません: %1").arg(path).toStdString());
}

QByteArray ReadMetafile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxMetafileBytes)
        return {};
    QByteArray bytes = file.readAll();
    return IsMetafile(bytes) ? bytes : QByteArray();
}

// Opens Path, positioned at its largest image (icon files hold several).
void OpenLargest(QImageReader& reader, const QString& path) {
    QImageReader::setAllocationLimit(AllocationLimitMiB);
    reader.setFileName(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        CannotRead(path);
    if (!path.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive))
        return;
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
    OpenLargest(reader, path);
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
    OpenLargest(reader, path);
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
