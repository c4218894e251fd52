// Small metafiles that ask for huge bitmaps, extreme coordinates or pens wider
// than the picture: each is drawn (perhaps in part) in bounded time and memory.

#include "support/PeakMemory.h"
#include "unit/MetafileBuilders.h"

#include "preview/Metafile.h"

#include <QElapsedTimer>
#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace quillet {
namespace {

using namespace test;

// Also fits the signed 16-bit fields of a 16-bit metafile, whose limit is 32767.
constexpr int kHuge = 16384;
const QSize kPreview(270, 270);

// ---- bitmaps ----

struct OneBitDib {
    QByteArray info, bits;
};

// 16384 x 16384 pixels in one bit (32 MB): columns alternately black and white.
OneBitDib HugeDib() {
    // A row takes 16384 / 8 = 2048 bytes, already a multiple of four, so no padding is needed. The
    // header of 40 bytes and two palette entries make info 48 bytes long.
    OneBitDib dib{Dwords({40, kHuge, kHuge}), QByteArray(qsizetype(kHuge) / 8 * kHuge, char(0xAA))};
    Put16(dib.info, 1);
    Put16(dib.info, 1);
    dib.info += Dwords({0, 0, 0, 0, 2, 0, 0x000000, 0xFFFFFF});
    return dib;
}

// STRETCHDIBITS of the whole bitmap onto Width x Height at (X, Y).
QByteArray EmfStretchDiBits(int x, int y, int width, int height, quint32 rop) {
    const OneBitDib dib = HugeDib();
    // Offsets count from the start of the record: 8 bytes for type and size plus 18 fields of 4
    // bytes make 80. The pixels follow the 48 bytes of info, at 128.
    const qint64 info = 80, bits = info + dib.info.size();
    return EmfBuilder()
        .rec(81, Dwords({0, 0, 0, 0, x, y, 0, 0, kHuge, kHuge, info, dib.info.size(), bits,
                         dib.bits.size(), 0, rop, width, height}) +
                     dib.info + dib.bits)
        .bytes(100, 100);
}

// The same bitmap in a 16-bit record, which stores its parameters last first: source height and
// width, source position, then destination height and width and its position.
QByteArray WmfStretchDib() {
    const OneBitDib dib = HugeDib();
    QByteArray params = Dwords({0x00CC0020});
    params += Words({0, kHuge, kHuge, 0, 0, 100, 100, 0, 0}) + dib.info + dib.bits;
    return WmfBuilder().rec(0x020C, {100, 100}).rec(0x0F43, params).plain();
}

// Makes the bitmap a brush, selects it as object 1 and fills a rectangle with it. Selecting
// 0x80000008, the stock null pen, keeps an outline from being drawn over the pattern. The info
// offset is 8 + 6 * 4 = 32.
QByteArray EmfPatternBrush() {
    const OneBitDib dib = HugeDib();
    const qint64 info = 32, bits = info + dib.info.size();
    return EmfBuilder()
        .rec(94, Dwords({1, 0, info, dib.info.size(), bits, dib.bits.size()}) + dib.info + dib.bits)
        .rec(37, {1})
        .rec(37, {0x80000008})
        .rec(43, {0, 0, 100, 100})
        .bytes(100, 100);
}

// A huge bitmap is reduced on each axis to the smallest of its own size, the drawn size and the
// picture's size, but to no less than 1. The sign of a mirrored size is ignored and fractions are
// rounded up, so -99.5 gives 100. The strip shows that the axes are independent: its width is
// limited by the drawing, its height by the bitmap. The small bitmap stays whole although it is
// drawn at a tenth of its size.
TEST(MetafileHugeBitmap, IsExpandedAtTheSizeItIsDrawn) {
    const struct {
        const char* name;
        QSize region;
        QSizeF drawn;
        QSize expanded;
    } rows[] = {
        {"small bitmap, whole", {640, 480}, {64, 48}, {640, 480}},
        {"huge, drawn small", {kHuge, kHuge}, {100, 100}, {100, 100}},
        {"huge, mirrored", {kHuge, kHuge}, {-100, -99.5}, {100, 100}},
        {"huge, drawn past the picture", {kHuge, kHuge}, {5000, 5000}, {270, 270}},
        {"long strip", {kHuge, 100}, {200, 400}, {200, 100}},
        {"huge, drawn at nothing", {kHuge, kHuge}, {0, 0}, {1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(metafile::ExpandedSize(row.region, row.drawn, kPreview), row.expanded);
    }
}

// The tile may hold fewer pixels than the bitmap, but the pattern must repeat at the same
// distance. The brush's transform makes up the difference: a tile 1024 wide would need a scale of
// 16 to cover 16384 again.
TEST(MetafileHugeBitmap, PatternTileIsKeptAtThePicturesSize) {
    const OneBitDib bytes = HugeDib();
    const auto dib = metafile::Dib::FromInfo(bytes.info, bytes.bits);
    ASSERT_TRUE(dib.has_value());
    const QBrush brush = metafile::PatternBrush(*dib, kPreview);
    const QImage tile = brush.textureImage();
    EXPECT_LE(qint64(tile.width()) * tile.height(), 1 << 20);
    EXPECT_NEAR(brush.transform().m11() * tile.width(), kHuge, 1);
    EXPECT_NEAR(brush.transform().m22() * tile.height(), kHuge, 1);
}

// Each of these expanded the whole bitmap (1.1 GB, 2.2 GB with a mirrored copy).
TEST(MetafileHugeBitmap, DrawsWithoutExpandingTheWholeBitmap) {
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"enhanced stretch", EmfStretchDiBits(0, 0, 100, 100, 0x00CC0020)},
        {"mirrored and inverted", EmfStretchDiBits(100, 100, -100, -100, 0x00330008)},
        {"16-bit stretch", WmfStretchDib()},
        {"pattern brush", EmfPatternBrush()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image;
        // The files are built before this call, so their 32 MB of pixels do not count, only what
        // drawing adds. At four bytes a pixel the whole bitmap would take 1 GB, far above the
        // limit of 200 MB.
        const long growth = PeakGrowthKb([&] { image = RenderMetafile(row.bytes, kPreview); });
        // A negative result would slip through the upper limit below, so it is refused first.
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, 200 * 1024);
        ASSERT_FALSE(image.isNull());
        // The bitmap covers the whole picture and both its colours are opaque, so a missing strip
        // or a lost mirrored copy shows up as uncovered pixels.
        EXPECT_EQ(OpaquePixels(image), kPreview.width() * kPreview.height());
    }
}

// ---- extreme coordinates (the sanitizer build stops on overflow) ----

TEST(MetafileExtremes, CoordinatesAtTheLimitsOfTheirTypes) {
    // Kept in 64 bits to match the parameter lists. As int, neither -kMin nor kMax - kMin can be
    // represented, which is what these rows provoke in the drawing code.
    constexpr qint64 kMin = INT_MIN, kMax = INT_MAX;
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"round rectangle, smallest corners",
         EmfBuilder().rec(44, {10, 10, 90, 90, kMin, kMin}).bytes(100, 100)},
        {"round rectangle, extreme box",
         EmfBuilder().rec(44, {kMin, kMin, kMax, kMax, kMax, kMin}).bytes(100, 100)},
        {"ellipse and arc, extreme box", EmfBuilder()
                                             .rec(42, {kMin, kMax, kMax, kMin})
                                             .rec(45, {kMin, kMin, kMax, kMax, kMin, 0, kMax, 0})
                                             .bytes(100, 100)},
        {"stretched bitmap, extreme rectangles",
         EmfBuilder()
             .rec(81, Dwords({0,    0,    0,  0,  kMin, kMin,       kMin,      kMax,
                              kMax, kMin, 80, 48, 128,  4,          0,         0x00CC0020,
                              kMin, kMax, 40, 1,  1,    0x00010001, 0,         0,
                              0,    0,    2,  0,  0,    0xFFFFFF,   0x80000000}))
             .bytes(100, 100)},
        {"window and viewport at the limits", EmfBuilder()
                                                  .rec(17, {8})
                                                  .rec(9, {1, kMin})
                                                  .rec(10, {kMin, kMax})
                                                  .rec(11, {kMax, 1})
                                                  .rec(12, {kMax, kMin})
                                                  .rec(43, {kMin, kMin, kMax, kMax})
                                                  .bytes(100, 100)},
        {"restore far back",
         EmfBuilder().rec(33, {}).rec(34, {kMin}).rec(34, {kMax}).bytes(100, 100)},
        {"16-bit round rectangle and window",
         WmfBuilder()
             .rec(0x020C, {0x8000, 0x8000})
             .rec(0x020B, {0x7FFF, 0x8000})
             .rec(0x061C, {0x8000, 0x8000, 0x8000, 0x7FFF, 0x7FFF, 0x8000})
             .rec(0x0410, {0x8000, 0x7FFF, 0x8000, 0x7FFF})
             .rec(0x0127, {0x8000})
             .plain()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // What is drawn at such coordinates is left open; a blank image passes, a null one does
        // not.
        EXPECT_FALSE(RenderMetafile(row.bytes, QSize(100, 100)).isNull());
    }
}

// ---- wide pens and many shapes ----

QByteArray RandomPoints16(int count, int range) {
    // The same seed gives the same points on each run, so times can be compared. The numbers are
    // written as x, y pairs, and the upper bound is included.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, range);
    QByteArray out;
    for (int i = 0; i < 2 * count; ++i)
        Put16(out, at(random));
    return out;
}

// A red pen 5000 units wide on a 1000-unit picture.
EmfBuilder EmfWidePen() {
    // The pen is created as object 1 and selected. The builder is returned unfinished, so the
    // caller adds its shapes before calling bytes().
    EmfBuilder emf;
    emf.rec(38, {1, 0, 5000, 0, 0x0000FF}).rec(37, {1});
    return emf;
}

QByteArray EmfWidePolyline(int points) {
    return EmfWidePen()
        .rec(87, Dwords({0, 0, 1000, 1000, points}) + RandomPoints16(points, 1000))
        .bytes(1000, 1000);
}

// The first corner lies in 0 to 500 and the second in 500 to 1000, so a box is never turned inside
// out. Values in braces are evaluated left to right, which keeps the sequence the same with any
// compiler.
QByteArray EmfWideEllipses(int count) {
    EmfBuilder emf = EmfWidePen();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, 500);
    for (int i = 0; i < count; ++i)
        emf.rec(42, {at(random), at(random), 500 + at(random), 500 + at(random)});
    return emf.bytes(1000, 1000);
}

// 65,535 is the largest count the 16-bit field can hold. The pen is 500 wide on a picture of 100,
// the same ratio as in the enhanced files.
QByteArray WmfWidePolyline(int points) {
    return WmfBuilder()
        .rec(0x02FA, {0, 500, 0, 0x00FF, 0})
        .rec(0x012D, {0})
        .rec(0x0325, Words({points}) + RandomPoints16(points, 100))
        .placeable(100, 100, 96);
}

// These took from 6 s to well over a minute; a preview must be ready in about one.
TEST(MetafileWidePens, DrawingIsBoundedPerPicture) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool drawn; // small enough to be drawn, if roughly
    } rows[] = {
        {"2,000 points", EmfWidePolyline(2000), true},
        {"20,000 points", EmfWidePolyline(20000), false},
        {"200,000 points", EmfWidePolyline(200000), false},
        {"10,000 ellipses", EmfWideEllipses(10000), true},
        {"16-bit, 65,535 points", WmfWidePolyline(65535), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QElapsedTimer timer;
        timer.start();
        const QImage image = RenderMetafile(row.bytes, kPreview);
        // In milliseconds, and four times the second aimed at. The clock starts after the file is
        // built, so only the drawing is timed.
        EXPECT_LT(timer.elapsed(), 4000);
        ASSERT_FALSE(image.isNull());
        if (row.drawn) {
            // More than 36,450 of the 72,900 pixels. Rows with drawn set to false may come out
            // blank, but must still give an image in time.
            EXPECT_GT(OpaquePixels(image), kPreview.width() * kPreview.height() / 2);
        }
    }
}

QPainterPath Scribble(int edges) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 400);
    QPainterPath path(QPointF(at(random), at(random)));
    for (int i = 1; i < edges; ++i)
        path.lineTo(at(random), at(random));
    return path;
}

// PathWork gives separate estimates for smooth and rough painting. A plain square must cost next
// to nothing; the scribble must use over half the budget when smooth and under a twentieth when
// rough, so that rough painting is at least ten times cheaper for it.
TEST(MetafileWidePens, WorkEstimateTellsScribblesFromShapes) {
    const QSize target(400, 400);
    QPainterPath square;
    square.addRect(50, 50, 300, 300);
    const auto squareWork = metafile::PathWork(square, {}, 0, target);
    EXPECT_LT(squareWork.smooth, 2'000'000); // 2 ms
    // Long crossing edges are what the smoothing painter is slow at.
    const auto scribble = metafile::PathWork(Scribble(500), {}, 2, target);
    EXPECT_GT(scribble.smooth, metafile::kWorkBudget / 2);
    EXPECT_LT(scribble.rough, metafile::kWorkBudget / 20);
    // An ordinary chart: 5,000 small markers with a 4-pixel outline fit easily.
    qint64 markers = 0;
    // Centres run along 13 rows, 30 pixels apart: marker 4999 is at x = 199, y = 12 * 30 = 360.
    // Each marker is counted twice, with width 0 for its area and width 4 for its outline.
    for (int i = 0; i < 5000; ++i) {
        QPainterPath dot;
        dot.addEllipse(QPointF(i % 400, i / 400 * 30), 5, 5);
        markers += metafile::PathWork(dot, {}, 0, target).smooth +
                   metafile::PathWork(dot, {}, 4, target).smooth;
    }
    EXPECT_LT(markers, metafile::kWorkBudget / 2);
}

} // namespace
} // namespace quillet
