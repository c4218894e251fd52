// Big pictures are decoded at the size they are drawn, whatever their format:
// small files that unpack into gigabytes cost no more than a preview's pixels.

#include "preview/PictureDecode.h"
#include "support/PeakMemory.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace quillet {
namespace {

const QSize kBounds(270, 270);

quint32 Crc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(Crc32(body), crc.data());
    return out + crc;
}

// A square PNG of alternating pixels; Colour is the PNG colour type.
QByteArray StripedPng(int side, int depth, int colour) {
    const int channels = colour == 2 ? 3 : colour == 6 ? 4 : colour == 4 ? 2 : 1;
    const qsizetype rowBytes = (qsizetype(side) * depth * channels + 7) / 8;
    QByteArray raw;
    raw.reserve((rowBytes + 1) * side);
    const QByteArray row = QByteArray(1, '\0') + QByteArray(rowBytes, '\x55');
    for (int y = 0; y < side; ++y)
        raw += row;
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(side), header.data());
    qToBigEndian<quint32>(quint32(side), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colour);
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(3, char(i));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) +
           (colour == 3 ? Chunk("PLTE", palette) : QByteArray()) +
           Chunk("IDAT", qCompress(raw, 9).mid(4)) + Chunk("IEND", {});
}

template <typename T> void PutLe(QByteArray& out, T value) {
    QByteArray bytes(sizeof(T), '\0');
    qToLittleEndian<T>(value, bytes.data());
    out += bytes;
}

// The rows' colours of the top-down bitmaps below, the first stored row first.
const QRgb kRowColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};

// An 8-bit bitmap stored top row first (a negative height), in five bands of
// rows of the colours above.
QByteArray TopDownBmp(int width, int height) {
    const int stride = (width + 3) / 4 * 4;
    QByteArray pixels;
    for (int y = 0; y < height; ++y)
        pixels += QByteArray(width, char(y * 5 / height)) + QByteArray(stride - width, '\0');
    QByteArray palette;
    for (const QRgb c : kRowColours)
        PutLe<quint32>(palette, c & 0xFFFFFF);
    const quint32 offset = 14 + 40 + quint32(palette.size());
    QByteArray out("BM");
    PutLe<quint32>(out, offset + quint32(pixels.size()));
    PutLe<quint32>(out, 0);
    PutLe<quint32>(out, offset);
    PutLe<quint32>(out, 40);
    PutLe<qint32>(out, width);
    PutLe<qint32>(out, -height);
    PutLe<quint16>(out, 1);
    PutLe<quint16>(out, 8);
    PutLe<quint32>(out, 0);
    PutLe<quint32>(out, quint32(pixels.size()));
    PutLe<qint32>(out, 2835);
    PutLe<qint32>(out, 2835);
    PutLe<quint32>(out, 5);
    PutLe<quint32>(out, 0);
    return out + palette + pixels;
}

// A photo red on its left half and blue on its right, with an orientation tag
// that turns it a quarter clockwise: shown, red is on top.
QByteArray TurnedJpeg(QSize stored) {
    QImage photo(stored, QImage::Format_RGB32);
    photo.fill(Qt::red);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = stored.width() / 2; x < stored.width(); ++x)
            photo.setPixel(x, y, 0xFF0000FF);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 95);
    // Exif, then a little-endian TIFF header with one entry: orientation 6.
    const QByteArray exif = QByteArray("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0"
                                       "\x06\0\0\0\0\0\0\0",
                                       32);
    QByteArray app1("\xFF\xE1", 2);
    app1 += char((exif.size() + 2) >> 8);
    app1 += char((exif.size() + 2) & 0xFF);
    return jpeg.left(2) + app1 + exif + jpeg.mid(2);
}

class PictureDecode : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes, const char* name = "big.png") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// The 1-bit, indexed and 16-bit ones took 284 MB to 1.1 GB; the 8-bit colour
// one shows that the shrinking decoder is still used where it exists.
TEST_F(PictureDecode, BigPicturesCostOnlyTheDrawnSize) {
    const struct {
        const char* name;
        int side, depth, colour;
    } rows[] = {
        {"1-bit grey", 8000, 1, 0},    {"8-bit grey", 8000, 8, 0},     {"indexed", 8000, 8, 3},
        {"8-bit colour", 12000, 8, 2}, {"16-bit colour", 4000, 16, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Write(StripedPng(row.side, row.depth, row.colour));
        EXPECT_EQ(PictureFileSize(path), QSize(row.side, row.side));
        QImage image;
        const long growth = PeakGrowthKb([&] { image = DecodePictureFile(path, kBounds); });
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, 220 * 1024);
        EXPECT_EQ(image.size(), kBounds);
        // Striped pixels average to a mid grey rather than to black or white.
        EXPECT_NEAR(qGray(image.pixel(135, 135)), 128, 48);
    }
}

// A picture less than twice the drawn size is decoded whole and smoothed once,
// as long as holding it whole stays cheap; a bigger one is still shrunk while
// it is decoded. Either way it comes at the drawn size with its colours.
TEST_F(PictureDecode, APictureLessThanTwiceTheDrawnSizeComesAtThatSize) {
    const struct {
        const char* name;
        int side;
        QSize bounds;
        long maxGrowthKb;
    } rows[] = {
        {"small, decoded whole", 400, kBounds, 8 * 1024},
        {"too big to hold whole", 6000, QSize(4000, 4000), 120 * 1024},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Write(StripedPng(row.side, 8, 2));
        QImage image;
        const long growth = PeakGrowthKb([&] { image = DecodePictureFile(path, row.bounds); });
        EXPECT_LT(growth, row.maxGrowthKb);
        EXPECT_EQ(image.size(), row.bounds);
        EXPECT_NEAR(qGray(image.pixel(row.bounds.width() / 2, row.bounds.height() / 2)), 85, 48);
    }
    QImage photo(480, 360, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo.save(jpeg, "JPEG", 90));
    const QImage shrunk = DecodePictureFile(jpeg, kBounds);
    EXPECT_EQ(shrunk.size(), photo.size().scaled(kBounds, Qt::KeepAspectRatio));
    EXPECT_NEAR(qRed(shrunk.pixel(135, 100)), 200, 8);
}

// A 31 KB PNG that unpacks into 1.1 GB: past what any screen needs, it gives an
// empty preview instead.
TEST_F(PictureDecode, APictureBiggerThanAnyScreenNeedsIsRefusedCheaply) {
    const QString path = Write(StripedPng(16000, 1, 0));
    QSize decoded;
    const long growth = PeakGrowthKb([&] {
        try {
            decoded = DecodePictureFile(path, kBounds).size();
        } catch (const std::runtime_error&) {
        }
    });
    EXPECT_TRUE(decoded.isEmpty() || kBounds.expandedTo(decoded) == kBounds) << decoded.width();
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 100 * 1024);
}

// Only a metafile is read whole: the others are looked at through their first
// bytes, and their reader takes what it needs (here: not the 80 MB of padding
// after the picture's end).
TEST_F(PictureDecode, OtherPicturesAreNotReadWholeToLookForAMetafile) {
    const QString path = Write(StripedPng(300, 8, 2));
    ASSERT_TRUE(QFile::resize(path, 80 * 1024 * 1024));
    QImage image;
    const long growth = PeakGrowthKb([&] {
        EXPECT_EQ(PictureFileSize(path), QSize(300, 300));
        image = DecodePictureFile(path, kBounds);
    });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 16 * 1024);
    EXPECT_EQ(image.size(), kBounds);
}

// A top-down bitmap reports its height negative before it is decoded: it
// comes at its real size with its first stored row on top, also when it is
// decoded smaller than it is.
TEST_F(PictureDecode, ATopDownBitmapComesTheRightWayUp) {
    const struct {
        const char* name;
        QSize own, bounds, decoded;
    } rows[] = {
        {"whole", {7, 5}, kBounds, {7, 5}},
        {"shrunk", {1000, 800}, kBounds, {270, 216}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Write(TopDownBmp(row.own.width(), row.own.height()), "top.bmp");
        EXPECT_EQ(PictureFileSize(path), row.own);
        const QImage image = DecodePictureFile(path, row.bounds);
        ASSERT_EQ(image.size(), row.decoded);
        for (int band = 0; band < 5; ++band) {
            const int y = row.decoded.height() * (2 * band + 1) / 10;
            const QColor seen = image.pixelColor(row.decoded.width() / 2, y);
            const QColor meant(kRowColours[band]);
            EXPECT_NEAR(seen.red(), meant.red(), 8) << "band " << band;
            EXPECT_NEAR(seen.green(), meant.green(), 8) << "band " << band;
            EXPECT_NEAR(seen.blue(), meant.blue(), 8) << "band " << band;
        }
    }
    // The project's own fixture: rows red, green, blue, yellow, magenta; the
    // last column black.
    const QString fixture = QStringLiteral(QUILLET_FIXTURES "/pictures/topdown-7x5.bmp");
    const QImage image = DecodePictureFile(fixture, kBounds);
    ASSERT_EQ(image.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(image.pixel(0, y), kRowColours[y]) << "row " << y;
        EXPECT_EQ(image.pixel(6, y), 0xFF000000) << "row " << y;
    }
}

// A photo turned by its orientation tag has the shown sides swapped from the
// stored ones: its size and its decoded picture keep the shown shape, whether
// it is shrunk after decoding or while decoding.
TEST_F(PictureDecode, ATurnedPhotoKeepsItsShownShape) {
    const struct {
        const char* name;
        QSize stored, decoded;
    } rows[] = {
        {"smoothed after decoding", {400, 200}, {135, 270}},
        {"shrunk while decoding", {2000, 1000}, {135, 270}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Write(TurnedJpeg(row.stored), "turned.jpg");
        EXPECT_EQ(PictureFileSize(path), row.stored.transposed());
        const QImage image = DecodePictureFile(path, kBounds);
        ASSERT_EQ(image.size(), row.decoded);
        EXPECT_GT(qRed(image.pixel(67, 10)), 200);
        EXPECT_GT(qBlue(image.pixel(67, 260)), 200);
    }
}

// What readers report before decoding: only a size a picture can have is used.
TEST(ShownPictureSize, OnlyASizeAPictureCanHaveIsUsed) {
    const struct {
        const char* name;
        QSize reported;
        bool turned;
        std::optional<QSize> shown;
    } rows[] = {
        {"as reported", {64, 48}, false, QSize(64, 48)},
        {"top-down bitmap", {127, -64}, false, QSize(127, 64)},
        {"turned photo", {400, 200}, true, QSize(200, 400)},
        {"longest side", {MaxPictureSide, 1}, false, QSize(MaxPictureSide, 1)},
        {"not told", {-1, -1}, false, std::nullopt},
        {"zero width", {0, 5}, false, std::nullopt},
        {"zero height", {7, 0}, false, std::nullopt},
        {"negative width", {-7, 5}, false, std::nullopt},
        {"side too long", {MaxPictureSide + 1, 5}, false, std::nullopt},
        {"height too long upside down", {5, -MaxPictureSide - 1}, false, std::nullopt},
        {"widest int", {INT_MAX, 5}, false, std::nullopt},
        {"lowest int", {5, INT_MIN}, false, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ShownPictureSize(row.reported, row.turned), row.shown) << row.name;
}

// A damaged icon file's count is cut to the entries it has room for: each of
// them was looked at in turn, a file of 39 bytes counting 26,474.
TEST(IconEntries, ACountIsCutToTheEntriesTheFileHoldsRoomFor) {
    EXPECT_EQ(IconEntriesInFile(2, 6 + 2 * 16 + 1000), 2) << "a sound file";
    EXPECT_EQ(IconEntriesInFile(26474, 39), 2) << "the fuzzer's file";
    EXPECT_EQ(IconEntriesInFile(3, 6), 0) << "a header alone";
    EXPECT_EQ(IconEntriesInFile(3, 0), 0) << "an empty file";
    EXPECT_EQ(IconEntriesInFile(-1, 1000), 0) << "a reader that could not count";
}

} // namespace
} // namespace quillet
