/*
 * Checks how metafiles are recognised, measured and drawn. Files from a corpus are rendered whole,
 * cut and damaged, with loose demands on the result, while pictures built with WmfBuilder and
 * EmfBuilder are small enough to check single pixels. Many tests draw the same picture in both
 * formats and expect the same colours, so a difference between the two readers shows. Unpainted
 * pixels stay transparent, which is how tests tell drawn areas from empty ones.
 */
#include "unit/MetafileBuilders.h"

#include "preview/Metafile.h"

#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace quillet {
namespace {

using namespace test;

// An unreadable file gives an empty array. The corpus tests check for that first, since they would
// otherwise blame the renderer or have no bytes to damage.
QByteArray ReadFixture(const QString& name) {
    QFile file(QStringLiteral(QUILLET_FIXTURES "/metafiles/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QColor PixelAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Scaling cuts fractions: 4000 x 8 fitted into 256 would get a height of 0, and nothing could be
// rendered. The smaller side is therefore kept at 1 or more.
QSize Fit(QSize size, int max) {
    return size.scaled(max, max, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// ---- the corpus ----

struct CorpusFile {
    const char* name;
    // The expected answer of IsEmf, which sees the bytes and not the file name.
    bool emf;
};

void PrintTo(const CorpusFile& row, std::ostream* os) {
    *os << row.name;
}

const CorpusFile CorpusFiles[] = {
    {"testEMF.emf", true},
    {"testEMF_zero_coords.emf", true},
    {"testEMF_iconOnlyLongFilename.emf", true},
    {"rtfjs_emf_image-1.emf", true},
    {"rtfjs_emf_image-2.emf", true},
    {"rtfjs_emf_image-6.emf", true},
    {"testWMF.wmf", false},
    {"testWMF_charset.wmf", false},
    {"rtfjs_wmf_car-1.wmf", false},
    {"rtfjs_wmf_car-2.wmf", false},
    {"rtfjs_bm0.wmf", false},
    {"rtfjs_bm1.wmf", false},
    {"inkscape-shapes.emf", true},
    {"inkscape-shapes.wmf", false},
    {"inkscape-text.emf", true},
    {"inkscape-text.wmf", false},
};

class MetafileCorpus : public testing::TestWithParam<CorpusFile> {};

// Runs the path a preview takes: recognise, measure, choose a size with the same proportions,
// render. The limits of 8 and 4000 catch units that were mixed up, without fixing the exact size
// of each file.
TEST_P(MetafileCorpus, RendersSomethingAtItsOwnProportions) {
    const QByteArray bytes = ReadFixture(QString::fromLatin1(GetParam().name));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(IsMetafile(bytes));
    EXPECT_EQ(metafile::IsEmf(bytes), GetParam().emf);
    const auto size = MetafileSize(bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_GE(size->width(), 8);
    EXPECT_GE(size->height(), 8);
    EXPECT_LE(size->width(), 4000);
    EXPECT_LE(size->height(), 4000);
    const QSize target = Fit(*size, 256);
    const QImage image = RenderMetafile(bytes, target);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), target);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    // Over one percent of the pixels must be painted, for example more than 327 of 256 x 128. This
    // catches a blank picture, not a wrong one.
    EXPECT_GT(OpaquePixels(image), target.width() * target.height() / 100);
}

// Every cut and many damaged copies give some image or none, without a crash.
TEST_P(MetafileCorpus, TruncatedAndCorruptCopiesAreSafe) {
    const QByteArray bytes = ReadFixture(QString::fromLatin1(GetParam().name));
    ASSERT_FALSE(bytes.isEmpty());
    // Keeps the number of cuts near 400 for large files: 10,000 bytes are cut at each 25th byte.
    // Files under 800 bytes are cut at every length.
    const qsizetype step = qMax<qsizetype>(1, bytes.size() / 400);
    for (qsizetype n = 0; n < bytes.size(); n += step) {
        // A view of the first n bytes without a copy. It carries no terminator, so the reader has
        // to go by the length.
        const QByteArrayView prefix(bytes.constData(), n);
        (void)MetafileSize(prefix);
        const QImage image = RenderMetafile(prefix, QSize(48, 48));
        // A cut in the header may leave nothing to recognise, so no image is fine, but an image of
        // another size is not.
        EXPECT_TRUE(image.isNull() || image.size() == QSize(48, 48));
    }
    std::mt19937 random(1234);
    for (int round = 0; round < 150; ++round) {
        QByteArray copy = bytes;
        // The range needs at least one byte, which the check for an empty file above ensures. It
        // includes the header, so some copies are no longer recognised, and that counts as a pass.
        std::uniform_int_distribution<qsizetype> at(0, copy.size() - 1);
        for (int k = 0; k < 1 + round % 8; ++k)
            copy[at(random)] = char(random() & 0xFF);
        (void)MetafileSize(copy);
        (void)RenderMetafile(copy, QSize(48, 48));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MetafileCorpus, testing::ValuesIn(CorpusFiles));

// Drawings exported by a vector editor from the SVG files beside them: a red
// square, a blue disc with a green line below it, and a line of text.
TEST(MetafileFromAnEditor, ShapesLandWhereTheDrawingHasThem) {
    for (const char* name : {"inkscape-shapes.emf", "inkscape-shapes.wmf"}) {
        const QByteArray bytes = ReadFixture(QString::fromLatin1(name));
        const auto size = MetafileSize(bytes);
        ASSERT_TRUE(size.has_value()) << name;
        // The drawing is twice as wide as high. The tolerance leaves room for sizes rounded to
        // whole pixels, and 400 x 200 below then fits without distortion.
        EXPECT_NEAR(double(size->width()) / size->height(), 2.0, 0.05) << name;
        const QImage image = RenderMetafile(bytes, QSize(400, 200));
        ASSERT_FALSE(image.isNull()) << name;
        // Each channel may be off by less than 40, which allows for rounding and for different
        // ways of painting in the two formats, but the pixel must be fully opaque. A blended edge
        // therefore does not count as a hit.
        const auto near = [&](int x, int y, QColor want) {
            const QColor got = PixelAt(image, x, y);
            return std::abs(got.red() - want.red()) < 40 &&
                   std::abs(got.green() - want.green()) < 40 &&
                   std::abs(got.blue() - want.blue()) < 40 && got.alpha() == 255;
        };
        EXPECT_TRUE(near(50, 100, QColor(0xd0, 0x10, 0x10))) << name << ": square";
        EXPECT_TRUE(near(300, 100, QColor(0x10, 0x30, 0xd0))) << name << ": disc";
        EXPECT_TRUE(near(300, 190, QColor(0x10, 0xa0, 0x10))) << name << ": line";
        // These two points lie just outside the disc. They catch a shape that is too large or
        // shifted, which the points inside could miss.
        EXPECT_EQ(PixelAt(image, 300, 8).alpha(), 0) << name << ": above the disc";
        EXPECT_EQ(PixelAt(image, 215, 100).alpha(), 0) << name << ": left of the disc";
    }
}

TEST(MetafileFromAnEditor, TextIsDrawnLatinAndKanji) {
    for (const char* name : {"inkscape-text.emf", "inkscape-text.wmf"}) {
        const QByteArray bytes = ReadFixture(QString::fromLatin1(name));
        const QImage image = RenderMetafile(bytes, QSize(480, 120));
        ASSERT_FALSE(image.isNull()) << name;
        // "Quillet" on the left half, the kanji from about 60 percent across.
        EXPECT_GT(OpaquePixels(image.copy(0, 0, 240, 120)), 1000) << name;
        // Counted apart from the Latin half: a lost or wrongly decoded kanji must not be covered
        // up by the ink of the other letters.
        EXPECT_GT(OpaquePixels(image.copy(300, 0, 180, 120)), 1000) << name;
        EXPECT_EQ(OpaquePixels(image.copy(0, 0, 480, 20)), 0) << name << ": nothing above the line";
    }
}

// ---- recognising and measuring ----

struct Recognition {
    const char* name;
    QByteArray bytes;
    // Empty when the bytes are not a metafile. The loop below derives all its expectations from
    // this one field.
    std::optional<QSize> size;
};

// A placeable header gives its size in units per inch: 1440 / 1440 is one inch, or 96 pixels. A
// plain file is measured by its window extent, stored height first, so {100, 200} is 200 wide;
// without one it counts as 800 x 600. In the enhanced row the frame height is cut to 1587
// hundredths of a millimetre, or 59.98 pixels, and 60 is expected, so rounding down would fail.
TEST(MetafileSize, ComesFromTheHeaderOrTheWindow) {
    const Recognition rows[] = {
        {"placeable, one inch", WmfBuilder().placeable(1440, 720, 1440), QSize(96, 48)},
        {"plain with a window extent", WmfBuilder().rec(0x020C, {100, 200}).plain(),
         QSize(200, 100)},
        {"plain without a window extent", WmfBuilder().plain(), QSize(800, 600)},
        {"enhanced, frame", EmfBuilder().bytes(120, 60), QSize(120, 60)},
        {"not a metafile", QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000", 30), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"wrong plain header size", QByteArray(Words({1, 8, 0x0300, 0, 0, 0, 0, 0, 0})),
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The three functions must agree: what is recognised has a size and can be rendered, and
        // anything else gives no size and a null image.
        EXPECT_EQ(IsMetafile(row.bytes), row.size.has_value());
        EXPECT_EQ(MetafileSize(row.bytes), row.size);
        EXPECT_EQ(RenderMetafile(row.bytes, QSize(10, 10)).isNull(), !row.size.has_value());
    }
}

// Windows charset numbers and their code pages: 128 is Japanese, 134 simplified and 136
// traditional Chinese, 204 Russian. The symbol charset, 2, has no code page of its own and is
// treated like 0, Western text.
TEST(MetafileCharset, FontCharsetsPickTheirCodePages) {
    EXPECT_EQ(metafile::CharsetCodePage(128), 932);
    EXPECT_EQ(metafile::CharsetCodePage(134), 936);
    EXPECT_EQ(metafile::CharsetCodePage(136), 950);
    EXPECT_EQ(metafile::CharsetCodePage(204), 1251);
    EXPECT_EQ(metafile::CharsetCodePage(0), 1252);
    EXPECT_EQ(metafile::CharsetCodePage(2), 1252);
}

// The Symbol font shows Greek letters and signs at ordinary codes: 0x61 is alpha, 0x70 is pi and
// 0xB9 is the unequal sign, while digits stay themselves. The same codes may also arrive as U+F000
// plus the byte, so U+F061 is alpha too. Text outside both ranges passes unchanged.
TEST(MetafileCharset, SymbolFontLettersBecomeUnicode) {
    EXPECT_EQ(metafile::SymbolFontToUnicode(QString::fromLatin1("a\xB9p1")), u"α≠π1");
    EXPECT_EQ(metafile::SymbolFontToUnicode(QString::fromUtf16(u"\uF061\uF0B9")), u"α≠");
    EXPECT_EQ(metafile::SymbolFontToUnicode(QStringLiteral("日本")), u"日本");
}

// ---- drawing hand-made pictures ----

const QColor Red(255, 0, 0), Blue(0, 0, 255), Clear(0, 0, 0, 0);

// A red 10..50 square with no outline, on a 100 x 100 window.
QByteArray WmfRedSquare() {
    // Objects in this format are numbered from 0 as they are created, so the red brush is 0 and
    // the pen 1. Pen style 5 draws no line. Parameters are stored last first, which makes the
    // rectangle read bottom, right, top, left.
    return WmfBuilder()
        .rec(0x0103, {8})
        .rec(0x020B, {0, 0})
        .rec(0x020C, {100, 100})
        .rec(0x02FC, {0, 0x00FF, 0x0000, 0})
        .rec(0x012D, {0})
        .rec(0x02FA, {5, 0, 0, 0, 0})
        .rec(0x012D, {1})
        .rec(0x041B, {50, 50, 10, 10})
        .placeable(100, 100, 96);
}

// Here a record names the number of the object it creates, and 1 is the first one free. Numbers
// with the top bit set are stock objects; 0x80000008 is the null pen. Colours hold red in the
// lowest byte, and the rectangle reads left, top, right, bottom.
QByteArray EmfRedSquare() {
    return EmfBuilder()
        .rec(39, {1, 0, 0x0000FF, 0})
        .rec(37, {1})
        .rec(37, {0x80000008})
        .rec(43, {10, 10, 50, 50})
        .bytes(100, 100);
}

// At 200 x 200 one unit covers two pixels, so the square spans 20 to 100. The point (25, 95) lies
// just inside one corner, (10, 10) just outside another, and (60, 120) below the square, where a
// picture flipped upside down would have ink.
TEST(MetafileDrawing, FilledSquareLandsWhereItIsPlaced) {
    for (const QByteArray& bytes : {WmfRedSquare(), EmfRedSquare()}) {
        const QImage image = RenderMetafile(bytes, QSize(200, 200));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(PixelAt(image, 60, 60), Red);
        EXPECT_EQ(PixelAt(image, 25, 95), Red);
        EXPECT_EQ(PixelAt(image, 10, 10), Clear);
        EXPECT_EQ(PixelAt(image, 150, 150), Clear);
        EXPECT_EQ(PixelAt(image, 60, 120), Clear);
    }
}

TEST(MetafileDrawing, PolylineIsStrokedWithThePen) {
    // The line goes from (10, 50) to (50, 50) and down to (50, 90), 6 units wide. Unlike rectangle
    // parameters, points are stored x first in both formats. The colour words 0 and 0x00FF form
    // 0xFF0000, which is blue, as red sits in the lowest byte.
    const QByteArray wmf = WmfBuilder()
                               .rec(0x020C, {100, 100})
                               .rec(0x02FA, {0, 6, 0, 0, 0x00FF})
                               .rec(0x012D, {0})
                               .rec(0x0325, {3, 10, 50, 50, 50, 50, 90})
                               .plain();
    QByteArray points16 = Dwords({0, 0, 100, 100, 3});
    points16 += Words({10, 50, 50, 50, 50, 90});
    const QByteArray emf =
        EmfBuilder().rec(38, {1, 0, 6, 0, 0xFF0000}).rec(37, {1}).rec(87, points16).bytes(100, 100);
    for (const QByteArray& bytes : {wmf, emf}) {
        const QImage image = RenderMetafile(bytes, QSize(100, 100));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(PixelAt(image, 30, 50), Blue);
        EXPECT_EQ(PixelAt(image, 50, 70), Blue);
        // Inside the bend, where a polyline closed and filled like a polygon would leave colour.
        EXPECT_EQ(PixelAt(image, 30, 70), Clear);
        EXPECT_EQ(PixelAt(image, 70, 30), Clear);
    }
}

// Ink inside Area and none outside it.
void ExpectInkOnlyIn(const QImage& image, QRect area) {
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)))
                ++(area.contains(x, y) ? inside : outside);
    // Without a minimum a blank image would pass, since it has no ink outside the area either.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(MetafileDrawing, TextIsDrawnFromItsReferencePoint) {
    // The negative height asks for letters of 30 units instead of a line of 30. Weight 700 is
    // bold, and the face name fills a fixed field of 32 bytes.
    QByteArray font = Words({-30, 0, 0, 0, 700, 0, 0, 0, 0});
    font += QByteArray("Sans", 4) + QByteArray(28, '\0');
    // Record 0x0102 makes the text background transparent. The default is an opaque box behind the
    // letters, which would count as ink.
    const QByteArray wmf = WmfBuilder()
                               .rec(0x020C, {100, 200})
                               .rec(0x0102, {1})
                               .rec(0x02FB, font)
                               .rec(0x012D, {0})
                               .rec(0x0521, Words({2}) + "HH" + Words({20, 20}))
                               .plain();
    QByteArray logFont = Dwords({1, -30, 0, 0, 0, 700, 0, 0});
    logFont += QByteArray(reinterpret_cast<const char*>(u"Sans"), 8) + QByteArray(56, '\0');
    // The text starts at byte 76 of the record: 8 for type and size plus 17 fields of 4 bytes. The
    // point (20, 20) comes before the count of 2 characters.
    QByteArray text = Dwords({0, 0, 0, 0, 1, 0, 0, 20, 20, 2, 76, 0, 0, 0, 0, 0, 0});
    text += QByteArray(reinterpret_cast<const char*>(u"HH"), 4);
    const QByteArray emf =
        EmfBuilder().rec(18, {1}).rec(82, logFont).rec(37, {1}).rec(84, text).bytes(200, 100);
    for (const QByteArray& bytes : {wmf, emf}) {
        const QImage image = RenderMetafile(bytes, QSize(200, 100));
        ASSERT_FALSE(image.isNull());
        // Top-aligned 30-pixel text starting at (20, 20).
        ExpectInkOnlyIn(image, QRect(18, 18, 80, 36));
    }
}

// Each row places a black shape (0x80000004 is the stock black brush) so that one of two points is
// painted only if the mapping worked. 0x40000000 is 2.0 as a float, so 10 to 25 becomes 20 to 50
// and covers (45, 45). The window of 1000 units on a viewport of 100 turns 500 to 900 into 50 to
// 90. In the last row the triangle's long side runs where x + y = 60, which leaves (45, 45) empty
// though it is inside the bounding box.
TEST(MetafileDrawing, EnhancedMappingsAndPathsPlaceTheShape) {
    const QByteArray triangle16 = Dwords({0, 0, 0, 0, 3}) + Words({10, 10, 50, 10, 10, 50});
    struct Row {
        const char* name;
        QByteArray bytes;
        QPoint filled, empty;
    } rows[] = {
        {"world transform doubles",
         EmfBuilder()
             .rec(35, {0x40000000, 0, 0, 0x40000000, 0, 0})
             .rec(37, {0x80000004})
             .rec(43, {10, 10, 25, 25})
             .bytes(100, 100),
         {45, 45},
         {55, 55}},
        {"anisotropic window to viewport",
         EmfBuilder()
             .rec(17, {8})
             .rec(9, {1000, 1000})
             .rec(11, {100, 100})
             .rec(37, {0x80000004})
             .rec(43, {500, 500, 900, 900})
             .bytes(100, 100),
         {70, 70},
         {40, 40}},
        {"filled path",
         EmfBuilder()
             .rec(37, {0x80000004})
             .rec(59, {})
             .rec(86, triangle16)
             .rec(60, {})
             .rec(62, {0, 0, 0, 0})
             .bytes(100, 100),
         {20, 20},
         {45, 45}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = RenderMetafile(row.bytes, QSize(100, 100));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(PixelAt(image, row.filled.x(), row.filled.y()), QColor(Qt::black));
        EXPECT_EQ(PixelAt(image, row.empty.x(), row.empty.y()), Clear);
    }
}

// Saves the state with the red brush selected, selects the blue one, then restores. 0xFFFF is -1,
// the state saved last. The rectangle is drawn after that, so a restore that forgets the brush
// paints it blue.
TEST(MetafileDrawing, RestoredStateBringsBackTheBrush) {
    const QByteArray bytes = WmfBuilder()
                                 .rec(0x020C, {100, 100})
                                 .rec(0x02FC, {0, 0x00FF, 0x0000, 0})
                                 .rec(0x02FC, {0, 0x0000, 0x00FF, 0})
                                 .rec(0x012D, {0})
                                 .rec(0x001E, {})
                                 .rec(0x012D, {1})
                                 .rec(0x0127, {0xFFFF})
                                 .rec(0x041B, {90, 90, 10, 10})
                                 .plain();
    const QImage image = RenderMetafile(bytes, QSize(100, 100));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(PixelAt(image, 50, 50), Red);
}

// A 2 x 2 bitmap, bottom-up: bottom row red, blue; top row green, white.
QByteArray Dib(int bpp) {
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0),
                             qRgb(255, 255, 255)};
    // With one bit there are two palette entries, with 4 and 8 bits the four colours, and with 24
    // and 32 none, because the pixels hold the colours themselves.
    const int entries = bpp == 1 ? 2 : bpp <= 8 ? 4 : 0;
    QByteArray out = Dwords({40, 2, 2});
    Put16(out, 1);
    Put16(out, bpp);
    out += Dwords({0, 0, 0, 0, entries, 0});
    // For one bit i * 3 picks colours 0 and 3, red and white. Masking off alpha leaves blue,
    // green, red, 0 in byte order, as a bitmap palette stores it.
    for (int i = 0; i < entries; ++i)
        out += Dwords({qint64(colours[bpp == 1 ? i * 3 : i] & 0xFFFFFF)});
    // Row 0 is the bottom one, as the positive height means bottom-up. With one bit, 0x40 holds
    // the indices 0 and 1, so the bottom row is red, white, and 0x80 makes the top row white, red.
    for (int row = 0; row < 2; ++row) {
        QByteArray bits;
        const int a = row * 2, b = row * 2 + 1;
        if (bpp == 1)
            bits.append(char(row == 0 ? 0x40 : 0x80)); // red blue / white red
        else if (bpp == 4)
            bits.append(char(a << 4 | b));
        else if (bpp == 8)
            bits.append(char(a)).append(char(b));
        for (int i : {a, b}) {
            if (bpp == 24)
                bits.append(char(qBlue(colours[i])))
                    .append(char(qGreen(colours[i])))
                    .append(char(qRed(colours[i])));
            else if (bpp == 32)
                bits += Dwords({qint64(colours[i] & 0xFFFFFF)});
        }
        // Bitmap rows are padded to a multiple of four bytes: the 6 bytes of a 24-bit row become
        // 8, and the single byte of a 4-bit row becomes 4.
        out += bits.leftJustified(4 * ((bits.size() + 3) / 4), '\0');
    }
    return out;
}

TEST(MetafileDrawing, StretchedBitmapsOfEveryDepth) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        // STRETCHDIB: rop, usage, source h, w, y, x, destination h, w, y, x, bitmap.
        QByteArray params = Dwords({0x00CC0020});
        params += Words({0, 2, 2, 0, 0, 100, 100, 0, 0}) + Dib(bpp);
        const QByteArray bytes = WmfBuilder().rec(0x020C, {100, 100}).rec(0x0F43, params).plain();
        const QImage image = RenderMetafile(bytes, QSize(100, 100));
        ASSERT_FALSE(image.isNull());
        // Two colours cannot hold the four-colour picture, so the one-bit version is a red and
        // white checkerboard with its own expected values. The points at 20 and 80 lie well inside
        // the four 50-pixel squares, clear of any smoothing at their borders.
        const bool mono = bpp == 1;
        EXPECT_EQ(PixelAt(image, 20, 80), Red);
        EXPECT_EQ(PixelAt(image, 80, 80), mono ? QColor(Qt::white) : Blue);
        EXPECT_EQ(PixelAt(image, 20, 20), mono ? QColor(Qt::white) : QColor(0, 255, 0));
        EXPECT_EQ(PixelAt(image, 80, 20), mono ? Red : QColor(Qt::white));
    }
}

// ---- damaged records ----

TEST(MetafileDamage, BadRecordsStopOrAreSkipped) {
    const QByteArray redSquare = WmfRedSquare();
    // Drop the end record and append a record of size zero followed by a blue square.
    QByteArray zeroSized = redSquare.chopped(6) + Dwords({0}) + Words({0x041B, 90, 90, 0, 0});
    // A 24-bit bitmap of 100,000 x 100,000 pixels would need 30 GB. The record stops after 16
    // bytes of its header and has no pixels at all.
    QByteArray hugeDib = Dwords({0x00CC0020});
    hugeDib += Words({0, 2, 2, 0, 0, 100, 100, 0, 0}) + Dwords({40, 100000, 100000, 0x00180001});
    // The size of 0x7FFFFFFF words is close to 4 GB once doubled to bytes, which no longer fits in
    // an int. A bounds check done in 32 bits would go wrong here.
    QByteArray pastEnd = redSquare.chopped(6);
    Put32(pastEnd, 0x7FFFFFFF);
    Put16(pastEnd, 0x041B);
    // The headers are valid in all rows, so each must give an image, even a blank one. The counts
    // and offsets promise far more than the records hold, object numbers point at nothing, and
    // restores go back further than any saved state.
    struct Row {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"record of size zero", zeroSized},
        {"record running past the end", pastEnd},
        {"huge polygon count",
         WmfBuilder().rec(0x020C, {100, 100}).rec(0x0324, {0xFFFF, 1, 2}).placeable(100, 100, 96)},
        {"huge poly-polygon count",
         WmfBuilder().rec(0x0538, {0xFFFF, 0xFFFF, 0xFFFF}).placeable(100, 100, 96)},
        {"absurd bitmap", WmfBuilder().rec(0x0F43, hugeDib).placeable(100, 100, 96)},
        {"unknown objects and deep restores", WmfBuilder()
                                                  .rec(0x012D, {40000})
                                                  .rec(0x01F0, {65535})
                                                  .rec(0x0127, {0x8000})
                                                  .rec(0x0127, {30000})
                                                  .placeable(100, 100, 96)},
        {"enhanced huge counts", EmfBuilder()
                                     .rec(86, {0, 0, 0, 0, 0x7FFFFFFF})
                                     .rec(91, {0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 5})
                                     .rec(37, {0x7FFFFFFF})
                                     .rec(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFF0, 0,
                                               0, 0, 0, 0, 0x7FFFFFF0})
                                     .rec(81, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFF0, 0x7FFFFFF0,
                                               0x7FFFFFF0, 0x7FFFFFF0, 0, 0xCC0020, 100, 100})
                                     .bytes(100, 100)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = RenderMetafile(row.bytes, QSize(100, 100));
        ASSERT_FALSE(image.isNull());
    }
    // The square drawn before the broken record is kept, and reading stops there. The rectangle
    // that follows would cover 0 to 90 and so paint (80, 80). A reader that moved on by the stated
    // size of 0 would never get past this record.
    const QImage partial = RenderMetafile(zeroSized, QSize(100, 100));
    EXPECT_EQ(PixelAt(partial, 30, 30), Red);
    EXPECT_EQ(PixelAt(partial, 80, 80), Clear);
}

} // namespace
} // namespace quillet
