/*
 * Gathers the bytes of one embedded picture and turns them into an image within fixed limits. An
 * RtfPicture is filled piece by piece: its words set format, goal size and scale, while hex text
 * and binary runs go into one buffer. DecodeRtfPicture() then takes the raster or the metafile
 * path by format. Both compare the pixels they are about to produce with the budget first and
 * charge it only for an image that came out; the caller keeps the budget from picture to picture,
 * so it bounds their sum.
 */
#include "text/RtfPicture.h"

#include "preview/Metafile.h"
#include "text/RtfControlWords.h"
#include "text/RtfTokenizer.h"

#include <QBuffer>
#include <QImageReader>

namespace quillet {

namespace {

// 15 twips make a pixel, so a goal width of 3000 twips is 200 pixels.
constexpr double TwipsPerPixel = 1440.0 / 96;

double Scale(int percent) {
    return percent / 100.0;
}

// Both limits are needed: 16384 by 16384 passes the side test but holds eight times the pixels
// allowed. The empty test also catches the invalid size of an unreadable header.
bool WithinLimits(QSize own) {
    return !own.isEmpty() && own.width() <= RtfMaxPictureSide &&
           own.height() <= RtfMaxPictureSide &&
           qint64(own.width()) * own.height() <= RtfMaxPicturePixels;
}

qint64 Pixels(QSize size) {
    return qint64(size.width()) * size.height();
}

// A picture larger than it is shown is decoded at the shown size.
QSize DecodeSize(QSize own, QSize shown) {
    // One larger side is enough: 800 by 100 shown at 400 by 200 is decoded at 400 by 200. A
    // picture smaller both ways keeps its own size.
    return own.width() > shown.width() || own.height() > shown.height() ? shown : own;
}

RtfShownPicture DecodeRaster(const RtfPicture& picture, qint64& pixelBudget) {
    QBuffer buffer;
    buffer.setData(picture.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, picture.format == RtfPictureFormat::Png ? "png" : "jpeg");
    const QSize own = reader.size();
    if (!WithinLimits(own))
        return {};
    const QSize shown = RtfPictureShownSize(picture, own);
    const QSize decoded = DecodeSize(own, shown);
    if (Pixels(decoded) > pixelBudget)
        return {};
    // Must be set before read(), which applies it while decoding.
    if (decoded != own)
        reader.setScaledSize(decoded);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    pixelBudget -= Pixels(decoded);
    return {std::move(image), shown};
}

// A metafile is drawn straight at its shown size, so that size is charged, and its own size needs
// no upper limit here.
RtfShownPicture RenderPictureMetafile(const RtfPicture& picture, qint64& pixelBudget) {
    if (!IsMetafile(picture.data))
        return {};
    const std::optional<QSize> own = MetafileSize(picture.data);
    if (!own || own->isEmpty())
        return {};
    const QSize shown = RtfPictureShownSize(picture, *own);
    if (Pixels(shown) > pixelBudget)
        return {};
    QImage image = RenderMetafile(picture.data, shown);
    if (image.isNull())
        return {};
    pixelBudget -= Pixels(shown);
    return {std::move(image), shown};
}

} // namespace

void RtfPicture::OnWord(RtfWord word, qint32 param) {
    switch (word) {
    case RtfWord::PngBlip:
        format = RtfPictureFormat::Png;
        break;
    case RtfWord::JpegBlip:
        format = RtfPictureFormat::Jpeg;
        break;
    case RtfWord::WindowsMetafile:
        format = RtfPictureFormat::Wmf;
        break;
    case RtfWord::EnhancedMetafile:
        format = RtfPictureFormat::Emf;
        break;
    case RtfWord::PictureWidthGoal:
        goalWidth = qMax(0, param);
        break;
    case RtfWord::PictureHeightGoal:
        goalHeight = qMax(0, param);
        break;
    case RtfWord::PictureScaleX:
        // A scale of zero or less would leave nothing to show and counts as 100 percent.
        scaleX = param > 0 ? param : 100;
        break;
    case RtfWord::PictureScaleY:
        scaleY = param > 0 ? param : 100;
        break;
    default:
        break;
    }
}

// False once the picture holds too much; its data is then let go.
bool RtfPicture::Room(qsizetype more) {
    // The flag never goes back. Without testing it first, the emptied buffer would have room again
    // and collect the tail of a dropped picture.
    if (!tooLarge && data.size() + more > RtfMaxPictureBytes) {
        tooLarge = true;
        data = QByteArray();
    }
    return !tooLarge;
}

void RtfPicture::AppendHex(QByteArrayView text) {
    for (char c : text) {
        const int value = RtfHexValue(c);
        if (value < 0)
            continue;
        // A first digit waits in highNibble, -1 meaning none, so "4" in one call and "A" in the
        // next still make the byte 0x4A.
        if (highNibble < 0) {
            highNibble = value;
            continue;
        }
        if (!Room(1))
            return;
        data.append(char(highNibble << 4 | value));
        highNibble = -1;
    }
}

void RtfPicture::AppendBinary(QByteArrayView bytes) {
    if (Room(bytes.size()))
        data.append(bytes);
}

QSize RtfPictureShownSize(const RtfPicture& picture, QSize own) {
    // Each side falls back to the picture's own separately when its goal is missing.
    QSizeF size(picture.goalWidth > 0 ? picture.goalWidth / TwipsPerPixel : own.width(),
                picture.goalHeight > 0 ? picture.goalHeight / TwipsPerPixel : own.height());
    size = QSizeF(size.width() * Scale(picture.scaleX), size.height() * Scale(picture.scaleY));
    if (size.width() > RtfMaxShownSide || size.height() > RtfMaxShownSide)
        size.scale(RtfMaxShownSide, RtfMaxShownSide, Qt::KeepAspectRatio);
    // Fitting can round a side to nothing: 10000 by 1 becomes 4096 by 0.41, hence the minimum of
    // 1.
    return QSize(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
}

RtfShownPicture DecodeRtfPicture(const RtfPicture& picture, qint64& pixelBudget) {
    if (picture.tooLarge || picture.data.isEmpty())
        return {};
    switch (picture.format) {
    case RtfPictureFormat::Png:
    case RtfPictureFormat::Jpeg:
        return DecodeRaster(picture, pixelBudget);
    case RtfPictureFormat::Wmf:
    case RtfPictureFormat::Emf:
        return RenderPictureMetafile(picture, pixelBudget);
    default:
        return {};
    }
}

} // namespace quillet
