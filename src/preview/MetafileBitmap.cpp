// Bitmaps inside metafiles: checked against their bytes when read, expanded to
// 32-bit pixels only for the part that is drawn and at the size it is drawn.

#include "preview/Metafile.h"

#include <cmath>

namespace quillet::metafile {

namespace {

// Bitmaps up to this many pixels are expanded whole, as they were always drawn.
constexpr qint64 kWholeBitmapPixels = 1 << 20;

// Counts the zero bits below the mask, so 0x03E0 gives 5. The test for an empty mask is needed to
// end the loop.
int MaskShift(quint32 mask) {
    int s = 0;
    while (mask && !(mask & 1))
        mask >>= 1, ++s;
    return s;
}

// Scales a field of any width to 0 to 255, with half the maximum added for rounding. Under mask
// 0x7C00 the maximum is 31, and a field of 16 gives (4080 + 15) / 31 = 132. An empty mask returns
// early, which avoids dividing by zero.
int MaskChannel(quint32 pixel, quint32 mask) {
    if (!mask)
        return 0;
    const quint32 max = mask >> MaskShift(mask);
    return int((((pixel & mask) >> MaskShift(mask)) * 255 + max / 2) / max);
}

QRgb PremultipliedAt(const Bytes& row, int x) {
    const quint32 p = row.u32(qint64(x) * 4);
    const int a = int(p >> 24);
    // Premultiplied colours may not exceed their alpha, so larger values are cut: red 200 with
    // alpha 100 becomes 100.
    return qRgba(qMin(qRed(p), a), qMin(qGreen(p), a), qMin(qBlue(p), a), a);
}

// Which of Count source pixels, starting at First, lies under the centre of
// output pixel I of Size.
int SourceIndex(int i, int first, int count, int size) {
    // Ten pixels reduced to four take indexes 1, 3, 6 and 8. Since 2i + 1 stays below twice the
    // size, the result never reaches first + count.
    return first + int((2 * qint64(i) + 1) * count / (2 * qint64(size)));
}

} // namespace

// Reads only the header and colour table. The callers must still check and attach the pixel bytes
// before the result can be expanded.
std::optional<Dib> Dib::ReadHeader(QByteArrayView infoBytes) {
    const Bytes info{infoBytes};
    Dib d;
    int paletteEntries = 0, paletteEntrySize = 4;
    quint32 compression = 0;
    const quint32 size = info.u32(0);
    // The 12-byte header has 16-bit fields and three-byte colour entries; the longer ones have
    // 32-bit sizes and four-byte entries.
    if (size == 12) {
        d.width_ = info.u16(4);
        d.height_ = info.i16(6);
        d.bpp_ = info.u16(10);
        paletteEntrySize = 3;
    } else if (size >= 40 && size <= 1024) {
        d.width_ = info.i32(4);
        d.height_ = info.i32(8);
        d.bpp_ = info.u16(14);
        compression = info.u32(16);
        paletteEntries = int(qMin<quint32>(info.u32(32), 256));
    } else {
        return std::nullopt;
    }
    d.topDown_ = d.height_ < 0;
    // A negative height means that the top row is stored first. The comparison is done in 64 bits
    // because the lowest int cannot be negated; a height beyond the limit becomes 0 and is
    // rejected below.
    d.height_ = d.height_ < 0 ? -qint64(d.height_) > kMaxBitmapSide ? 0 : -d.height_ : d.height_;
    if (d.width_ <= 0 || d.height_ <= 0 || d.width_ > kMaxBitmapSide || d.height_ > kMaxBitmapSide)
        return std::nullopt;
    qint64 paletteOffset = size;
    if (compression == 3 && (d.bpp_ == 16 || d.bpp_ == 32)) {
        for (int i = 0; i < 3; ++i)
            d.masks_[i] = info.u32(40 + 4 * i);
        // After a 40-byte header the three masks follow separately and push the colour table back
        // by 12 bytes. Longer headers already contain them at the same offset.
        if (size == 40)
            paletteOffset += 12;
    } else if (compression != 0) {
        return std::nullopt;
    } else if (d.bpp_ == 32) {
        d.masks_[0] = 0xFF0000, d.masks_[1] = 0xFF00, d.masks_[2] = 0xFF;
    }
    if (d.bpp_ != 1 && d.bpp_ != 4 && d.bpp_ != 8 && d.bpp_ != 16 && d.bpp_ != 24 && d.bpp_ != 32)
        return std::nullopt;
    // A count of 0 stands for the full table, so 4 bits per pixel give 16 entries.
    if (d.bpp_ <= 8 && paletteEntries == 0)
        paletteEntries = 1 << d.bpp_;
    d.headerBytes_ = paletteOffset + qint64(paletteEntries) * paletteEntrySize;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which take 32 bytes.
    d.stride_ = (qint64(d.width_) * d.bpp_ + 31) / 32 * 4;
    // Sized for every index the pixel depth can express, whatever the file's count says, so
    // pixel() can look colours up unchecked. Entries missing from the file stay black.
    d.palette_.assign(size_t(1) << qMin(d.bpp_, 8), qRgb(0, 0, 0));
    if (d.bpp_ == 1 && !info.has(paletteOffset, 8))
        d.palette_[1] = qRgb(255, 255, 255);
    for (int i = 0; i < paletteEntries && i < int(d.palette_.size()); ++i) {
        const qint64 o = paletteOffset + qint64(i) * paletteEntrySize;
        if (info.has(o, 3))
            d.palette_[size_t(i)] = qRgb(info.u8(o + 2), info.u8(o + 1), info.u8(o));
    }
    return d;
}

std::optional<Dib> Dib::FromInfo(QByteArrayView info, QByteArrayView bits, bool keepAlpha) {
    auto d = ReadHeader(info);
    // The stride is 64-bit, so the product cannot overflow within the size limits. This check is
    // what lets expand() slice any row.
    if (!d || d->stride_ * d->height_ > bits.size())
        return std::nullopt;
    // Only a view is kept, so the caller's buffer must outlive the Dib.
    d->bits_ = Bytes{bits};
    d->alpha_ = keepAlpha && d->bpp_ == 32;
    return d;
}

std::optional<Dib> Dib::FromPacked(QByteArrayView dib) {
    const auto header = ReadHeader(dib);
    // The header length is compared with the data first, because first() and sliced() require a
    // position inside it.
    if (!header || header->headerBytes_ > dib.size())
        return std::nullopt;
    return FromInfo(dib.first(header->headerBytes_), dib.sliced(header->headerBytes_));
}

std::optional<Dib> Dib::FromBitmap16(QByteArrayView bitmap, QColor zero, QColor one) {
    const Bytes b{bitmap};
    Dib d;
    d.width_ = b.i16(2);
    d.height_ = b.i16(4);
    d.stride_ = b.i16(6);
    d.bpp_ = b.u8(9);
    d.topDown_ = true;
    d.masks_[0] = 0xFF0000, d.masks_[1] = 0xFF00, d.masks_[2] = 0xFF;
    // The stride comes from the file here, so it must be wide enough for a row: 17 one-bit pixels
    // need at least 3 bytes.
    if (d.width_ <= 0 || d.height_ <= 0 || d.width_ > kMaxBitmapSide ||
        d.height_ > kMaxBitmapSide || d.stride_ <= 0 ||
        (d.bpp_ != 1 && d.bpp_ != 24 && d.bpp_ != 32) ||
        d.stride_ * 8 < qint64(d.width_) * d.bpp_ || !b.has(10, d.stride_ * d.height_))
        return std::nullopt;
    d.bits_ = Bytes{bitmap.sliced(10)};
    d.palette_ = {zero.rgb(), one.rgb()};
    return d;
}

QRgb Dib::pixel(const Bytes& row, int x) const {
    switch (bpp_) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5. With four
        // bits, even positions use the upper half of the byte.
        return palette_[(row.u8(x / 8) >> (7 - x % 8)) & 1];
    case 4:
        return palette_[(row.u8(x / 2) >> (x % 2 ? 0 : 4)) & 0xF];
    case 8:
        return palette_[row.u8(x)];
    case 16: {
        const quint32 p = row.u16(qint64(x) * 2);
        return qRgb(MaskChannel(p, masks_[0]), MaskChannel(p, masks_[1]),
                    MaskChannel(p, masks_[2]));
    }
    case 24:
        return qRgb(row.u8(x * 3LL + 2), row.u8(x * 3LL + 1), row.u8(x * 3LL));
    default: {
        if (alpha_)
            return PremultipliedAt(row, x);
        const quint32 p = row.u32(qint64(x) * 4);
        return qRgb(MaskChannel(p, masks_[0]), MaskChannel(p, masks_[1]),
                    MaskChannel(p, masks_[2]));
    }
    }
}

QImage Dib::expand(QRect region, QSize size) const {
    region &= QRect(QPoint(), this->size());
    if (region.isEmpty() || size.isEmpty())
        return {};
    QImage image(size, alpha_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < size.height(); ++y) {
        const int from = SourceIndex(y, region.top(), region.height(), size.height());
        // Bottom-up bitmaps store the last row first, so in a height of 10 the top row is stored
        // row 9.
        const qint64 stored = topDown_ ? from : height_ - 1 - from;
        const Bytes row{bits_.data.sliced(stride_ * stored, stride_)};
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = pixel(row, SourceIndex(x, region.left(), region.width(), size.width()));
    }
    return image;
}

QSize ExpandedSize(QSize region, QSizeF drawn, QSize target) {
    if (qint64(region.width()) * region.height() <= kWholeBitmapPixels)
        return region;
    const auto side = [](int own, double shown, int most) {
        // An infinite or NaN size falls back to the picture's side, since it cannot be converted
        // to int. A region 5000 wide drawn 800.2 wide becomes 801, and never more than its own
        // width.
        const double limit =
            std::isfinite(shown) ? qBound(1.0, std::ceil(std::abs(shown)), double(most)) : most;
        return qMin(own, int(limit));
    };
    return QSize(side(region.width(), drawn.width(), qMax(1, target.width())),
                 side(region.height(), drawn.height(), qMax(1, target.height())));
}

QBrush PatternBrush(const Dib& dib, QSize target) {
    const QSize own = dib.size();
    const qint64 pixels = qint64(own.width()) * own.height();
    const qint64 most = qMax(kWholeBitmapPixels, qint64(target.width()) * target.height());
    if (pixels <= most)
        return QBrush(dib.expand());
    // A tile larger than the picture is kept at the picture's size and scaled back.
    const double scale = std::sqrt(double(most) / double(pixels));
    const QSize size(qMax(1, int(own.width() * scale)), qMax(1, int(own.height() * scale)));
    QBrush brush(dib.expand(QRect(QPoint(), own), size));
    // Uses the truncated sizes instead of 1 / scale, so the tile repeats at exactly its original
    // width and height.
    brush.setTransform(QTransform::fromScale(double(own.width()) / size.width(),
                                             double(own.height()) / size.height()));
    return brush;
}

} // namespace quillet::metafile
