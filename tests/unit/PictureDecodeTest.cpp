// Big pictures are decoded at the size they are drawn, whatever their format:
// small files that unpack into gigabytes cost no more than a preview's pixels.

#include "preview/PictureDecode.h"
#include "support/PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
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

class PictureDecode : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("big.png"));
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
