// Pictures in rich text: which are shown, at what size, and the limits that keep
// a hostile document from exhausting memory.

#include "text/RtfPicture.h"
#include "text/RtfReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace quillet;

namespace {

// Names the tests of the suites below after their rows instead of by index. A row type used with
// it needs a label member.
auto RowName = [](const auto& info) { return std::string(info.param.label); };

// A file that cannot be opened is reported by name and gives empty bytes; the test goes on, so
// later checks may fail as a consequence.
QByteArray ReadFixture(const QString& relative) {
    QFile file(QStringLiteral(QUILLET_FIXTURES "/") + relative);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT_TRUE does not stop the test, so a missing format plugin is reported here and the
    // caller gets whatever was written.
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QImage Filled(QSize size, QImage::Format format, QColor colour) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// Pictures are made when a test runs: the image plugins need the application.
QByteArray Png4x3() {
    // Encoded on the first call and shared by later ones, so the tests compare against the same
    // bytes and pay for the encoding once.
    static const QByteArray png = Encoded(Filled({4, 3}, QImage::Format_RGB32, Qt::red), "png");
    return png;
}

QByteArray Emf() {
    return ReadFixture(QStringLiteral("metafiles/inkscape-shapes.emf"));
}

// The picture data for a name in a document row:
// @png, @bin (the same as \binN data), @jpeg (40 by 20), @wmf, @emf, @cut (a PNG cut short),
// @huge (36 million pixels in a small file), @wide (a side over the limit).
QByteArray Expand(QByteArray rtf) {
    const auto hex = [](const QByteArray& bytes) { return bytes.toHex(); };
    // The data sits behind functions so that naming a picture costs nothing until a row uses it. A
    // new name must not begin with an existing one, or the shorter would replace part of it. The
    // line break of @spaced goes in after 7 digits and so splits the pair of one byte. The 20
    // bytes of @cut end inside the PNG header, after the width and before the height.
    const struct {
        const char* name;
        std::function<QByteArray()> data;
    } names[] = {
        {"@png", [&] { return hex(Png4x3()); }},
        {"@bin", [] { return "\\bin" + QByteArray::number(Png4x3().size()) + " " + Png4x3(); }},
        {"@jpeg",
         [&] {
             return hex(Encoded(Filled({40, 20}, QImage::Format_RGB32, Qt::blue), "jpeg"));
         }},
        // A picture group holds a WMF without its placeable header of 22 bytes.
        {"@wmf",
         [&] { return hex(ReadFixture(QStringLiteral("metafiles/inkscape-shapes.wmf")).mid(22)); }},
        {"@emf", [&] { return hex(Emf()); }},
        // Upper-case digits broken by a line end and blanks.
        {"@spaced", [&] { return hex(Png4x3()).toUpper().insert(7, "\r\n").insert(20, " \t"); }},
        {"@cut", [&] { return hex(Png4x3().left(20)); }},
        {"@huge",
         [&] {
             // One bit a pixel keeps the source small to make, and a plain white area compresses
             // to a small file, while the header still declares 6000 * 6000 pixels.
             return hex(Encoded(Filled({6000, 6000}, QImage::Format_Mono, Qt::white), "png"));
         }},
        {"@wide",
         [&] {
             // With a height of 1 the pixel count stays low, so the length of the side is what has
             // to cause the refusal.
             return hex(Encoded(Filled({RtfMaxPictureSide + 1, 1}, QImage::Format_Mono, Qt::white),
                                "png"));
         }},
    };
    for (const auto& name : names) {
        // Checking first avoids building the huge image for rows that do not name it.
        if (rtf.contains(name.name))
            rtf.replace(name.name, name.data());
    }
    return rtf;
}

struct Shown {
    QSize shown;     // the size the picture is drawn at
    QSize image;     // the size of the image the document holds
    // Defaults to true so that the tables can give just the two sizes and still demand a picture
    // that is not blank.
    bool ink = true; // whether the image has a pixel that is not transparent
    // Lets the tests compare whole vectors, which checks the number and order of the pictures too.
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.shown.width() << "x" << s.shown.height() << " (image " << s.image.width() << "x"
        << s.image.height() << (s.ink ? ")" : ", blank)");
}

// Tells a drawn metafile from one that left its transparent image untouched, which the sizes alone
// would not show. Formats without an alpha channel count as opaque, and a null image has no rows
// and gives false.
bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// The pictures of a document in order; an image missing from the resources
// shows as an empty image size.
std::vector<Shown> Pictures(const QTextDocument& document) {
    std::vector<Shown> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // A picture is a character in the text whose format is an image format, so walking the
        // fragments block by block finds pictures in reading order.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            // The format holds just a name and a size; the pixels are looked up under that name
            // among the document's resources.
            const QImage resource =
                document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
            out.push_back({QSize(qRound(image.width()), qRound(image.height())), resource.size(),
                           HasInk(resource)});
        }
    }
    return out;
}

struct Read {
    std::vector<Shown> pictures;
    QString text; // images show as U+FFFC
};

Read ReadDocument(const QByteArray& rtf) {
    QTextDocument document;
    // Whole is expected even where a picture is dropped: leaving out a picture does not count as
    // passing the limits of the document.
    EXPECT_EQ(ReadRtf(rtf, document), RtfRead::Whole);
    return {Pictures(document), document.toPlainText()};
}

// --- Documents: which pictures are shown and at what size ----------------------

struct DocumentRow {
    const char* label;
    QByteArray rtf;
    std::vector<Shown> pictures;
    QString text;
};
void PrintTo(const DocumentRow& row, std::ostream* os) {
    *os << row.label;
}

class RtfPictures : public ::testing::TestWithParam<DocumentRow> {};

// The text is compared as well, to show that a dropped picture leaves no U+FFFC behind and that
// reading resumes right after its group.
TEST_P(RtfPictures, ShowsEachPictureAtItsSize) {
    const Read read = ReadDocument(Expand(GetParam().rtf));
    EXPECT_EQ(read.pictures, GetParam().pictures);
    EXPECT_EQ(read.text, GetParam().text);
}

// 1,500 by 600 twips are 100 by 40 pixels.
const QByteArray Goal = "\\picwgoal1500\\pichgoal600 ";

// Sizes follow from twips / 15 and the scale in percent: 1500 by 600 at 50 and 25 gives 50 by 10.
// A small PNG keeps its own pixels and is stretched when drawn, a JPEG larger than shown is
// decoded at the shown size, and metafiles are drawn at the shown size. Data that does not match
// its format word is dropped, not recognised by content. A document that ends inside a picture
// still shows it if its data is complete.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfPictures,
    ::testing::Values(
        DocumentRow{"PngAtItsGoalSize",
                    "{\\rtf1 a{\\pict\\pngblip" + Goal + "@png}b}",
                    {{{100, 40}, {4, 3}}},
                    u"a\uFFFCb"_qs},
        DocumentRow{"PngWithoutGoalAtItsOwnSize",
                    "{\\rtf1{\\pict\\pngblip @png}}",
                    {{{4, 3}, {4, 3}}},
                    u"\uFFFC"_qs},
        DocumentRow{"ScaledGoal",
                    "{\\rtf1{\\pict\\picscalex50\\picscaley25\\pngblip" + Goal + "@png}}",
                    {{{50, 10}, {4, 3}}},
                    u"\uFFFC"_qs},
        DocumentRow{"JpegLargerThanShownIsDecodedSmall",
                    "{\\rtf1{\\pict\\jpegblip\\picwgoal300\\pichgoal150 @jpeg}}",
                    {{{20, 10}, {20, 10}}},
                    u"\uFFFC"_qs},
        DocumentRow{"HexAcrossLinesSpacesAndCase",
                    "{\\rtf1{\\pict\\pngblip @spaced}}",
                    {{{4, 3}, {4, 3}}},
                    u"\uFFFC"_qs},
        DocumentRow{
            "BinaryData", "{\\rtf1 a{\\pict\\pngblip@bin}b}", {{{4, 3}, {4, 3}}}, u"a\uFFFCb"_qs},
        DocumentRow{"WindowsMetafile",
                    "{\\rtf1{\\pict\\wmetafile8\\picw100\\pich100" + Goal + "@wmf}}",
                    {{{100, 40}, {100, 40}}},
                    u"\uFFFC"_qs},
        DocumentRow{"EnhancedMetafile",
                    "{\\rtf1{\\pict\\emfblip" + Goal + "@emf}}",
                    {{{100, 40}, {100, 40}}},
                    u"\uFFFC"_qs},
        DocumentRow{"ShapePictureShownOnceWithoutItsFallback",
                    "{\\rtf1 a{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn n}{\\sv 1}}}\\pngblip" +
                        Goal + "@png}}{\\nonshppict{\\pict\\wmetafile8" + Goal + "@wmf}}b}",
                    {{{100, 40}, {4, 3}}},
                    u"a\uFFFCb"_qs},
        DocumentRow{
            "PictureInAFieldResult",
            "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE x}{\\fldrslt{\\pict\\pngblip @png}}}}",
            {{{4, 3}, {4, 3}}},
            u"\uFFFC"_qs},
        DocumentRow{"HiddenPicture", "{\\rtf1 a{\\v{\\pict\\pngblip @png}}b}", {}, u"ab"_qs},
        DocumentRow{"PictureInASkippedDestination",
                    "{\\rtf1 a{\\header{\\pict\\pngblip @png}}b}",
                    {},
                    u"ab"_qs},
        DocumentRow{"UnsupportedFormat", "{\\rtf1 a{\\pict\\macpict 0011}b}", {}, u"ab"_qs},
        DocumentRow{"DamagedData", "{\\rtf1 a{\\pict\\pngblip @cut}b}", {}, u"ab"_qs},
        DocumentRow{"WrongFormatWord", "{\\rtf1 a{\\pict\\emfblip @png}b}", {}, u"ab"_qs},
        DocumentRow{"EmptyPicture", "{\\rtf1 a{\\pict\\pngblip}b}", {}, u"ab"_qs},
        DocumentRow{"CutOffInsideThePicture",
                    "{\\rtf1 a{\\pict\\pngblip @png",
                    {{{4, 3}, {4, 3}}},
                    u"a\uFFFC"_qs}),
    RowName);

// --- Limits ------------------------------------------------------------------

TEST(RtfPictureLimits, OversizeDataIsDroppedUnkept) {
    RtfPicture picture;
    // One byte below the maximum; the hex digits 4142 add two bytes and pass it by one.
    picture.AppendBinary(QByteArray(RtfMaxPictureBytes - 1, 'x'));
    picture.AppendHex("4142");
    EXPECT_TRUE(picture.tooLarge);
    EXPECT_TRUE(picture.data.isEmpty()) << "the data is let go";
    // Once too large, a picture must ignore further data, or it would start to collect again from
    // its emptied buffer.
    picture.AppendHex("41");
    EXPECT_TRUE(picture.data.isEmpty());

    RtfPicture exact;
    exact.AppendBinary(QByteArray(RtfMaxPictureBytes - 1, 'x'));
    // The digits of one byte arrive in two calls, so the first must be held over. Together they
    // make 0x41, 'A', the byte that reaches the maximum exactly, which is still allowed.
    exact.AppendHex("4");
    exact.AppendHex("1");
    EXPECT_FALSE(exact.tooLarge);
    EXPECT_EQ(exact.data.size(), RtfMaxPictureBytes);
    EXPECT_TRUE(exact.data.endsWith('A'));
}

TEST(RtfPictureLimits, DocumentWithOversizeDataReadsOn) {
    // A valid PNG stands in front of the zeros, so it would decode if the excess were merely cut
    // off. The reader must also pass over the full \bin count to find the closing brace and the
    // "b" after it.
    const QByteArray data = Png4x3() + QByteArray(RtfMaxPictureBytes, '\0');
    const Read read = ReadDocument("{\\rtf1 a{\\pict\\pngblip\\bin" +
                                   QByteArray::number(data.size()) + " " + data + "}b}");
    EXPECT_TRUE(read.pictures.empty());
    EXPECT_EQ(read.text, u"ab"_qs);
}

struct LimitRow {
    const char* label;
    QByteArray rtf;
};
void PrintTo(const LimitRow& row, std::ostream* os) {
    *os << row.label;
}

class RtfPictureRefused : public ::testing::TestWithParam<LimitRow> {};

TEST_P(RtfPictureRefused, IsNotDecoded) {
    // The picture preview raises the readers' own limit far above these.
    const int limit = QImageReader::allocationLimit();
    // In megabytes. The huge picture needs about 144 MB at 32 bits a pixel, so Qt's own limit
    // would let it through and the refusal has to come from the RTF code.
    QImageReader::setAllocationLimit(1024);
    // The limit is global to the process, so it is put back however the test ends, or later tests
    // would run under it.
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    const Read read = ReadDocument(Expand(GetParam().rtf));
    EXPECT_TRUE(read.pictures.empty());
    EXPECT_EQ(read.text, u"ab"_qs);
}

// The goal of 15 twips asks for a single pixel, which shows that the refusal goes by the size of
// the source and not by the size shown.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfPictureRefused,
    ::testing::Values(
        LimitRow{"TooManyPixels", "{\\rtf1 a{\\pict\\pngblip\\picwgoal15\\pichgoal15 @huge}b}"},
        LimitRow{"TooWide", "{\\rtf1 a{\\pict\\pngblip\\picwgoal15\\pichgoal15 @wide}b}"}),
    RowName);

TEST(RtfPictureLimits, PicturesSpendTheDocumentsPixelBudget) {
    RtfPicture picture;
    picture.format = RtfPictureFormat::Png;
    picture.data = Png4x3();
    // Room for one picture of 4 * 3 = 12 pixels, which leaves 8. The second needs 12, is refused
    // and must leave the 8 unspent for smaller pictures.
    qint64 budget = 20;
    EXPECT_FALSE(DecodeRtfPicture(picture, budget).image.isNull());
    EXPECT_EQ(budget, 8);
    EXPECT_TRUE(DecodeRtfPicture(picture, budget).image.isNull()) << "12 pixels more than left";
    EXPECT_EQ(budget, 8);

    // A metafile is charged for the pixels it is drawn at, here 10 * 10 = 100. That uses the
    // budget up exactly, which is allowed, and the next one finds nothing left.
    picture.format = RtfPictureFormat::Emf;
    picture.data = Emf();
    picture.goalWidth = 150; // 10 by 10 pixels
    picture.goalHeight = 150;
    budget = 100;
    EXPECT_FALSE(DecodeRtfPicture(picture, budget).image.isNull());
    EXPECT_EQ(budget, 0);
    EXPECT_TRUE(DecodeRtfPicture(picture, budget).image.isNull());
}

// --- The shown size ---------------------------------------------------------------

struct SizeRow {
    const char* label;
    // Goals are in twips, with 0 for none given; scales are in percent.
    int goalWidth, goalHeight, scaleX, scaleY;
    // The size of the picture itself, which stands in for a missing goal, each side on its own.
    QSize own;
    QSize shown;
};
void PrintTo(const SizeRow& row, std::ostream* os) {
    *os << row.label;
}

class RtfPictureSize : public ::testing::TestWithParam<SizeRow> {};

TEST_P(RtfPictureSize, ShownSize) {
    const SizeRow& row = GetParam();
    RtfPicture picture;
    picture.goalWidth = row.goalWidth;
    picture.goalHeight = row.goalHeight;
    picture.scaleX = row.scaleX;
    picture.scaleY = row.scaleY;
    EXPECT_EQ(RtfPictureShownSize(picture, row.own), row.shown);
}

// Rounding comes at the end: 408 twips are 27.2 pixels, 99 % of that is 26.928, shown as 27. A
// goal twice the maximum in width and equal to it in height is halved on both sides, so the aspect
// stays. In the huge scale row 15 * 2,000,000,000 does not fit a 32-bit int, so the sum needs a
// wider type before the result is capped.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfPictureSize,
    ::testing::Values(SizeRow{"GoalInTwips", 1500, 600, 100, 100, {4, 3}, {100, 40}},
                      SizeRow{"OwnSizeWithoutGoal", 0, 0, 100, 100, {4, 3}, {4, 3}},
                      SizeRow{"OneGoalOnly", 1500, 0, 100, 100, {4, 3}, {100, 3}},
                      SizeRow{"Scaled", 1500, 600, 30, 200, {4, 3}, {30, 80}},
                      SizeRow{"RoundedToPixels", 600, 408, 100, 99, {4, 3}, {40, 27}},
                      SizeRow{"AtLeastOnePixel", 1, 1, 1, 1, {4, 3}, {1, 1}},
                      SizeRow{"HugeGoalKeepsItsAspect",
                              RtfMaxShownSide * 30,
                              RtfMaxShownSide * 15,
                              100,
                              100,
                              {4, 3},
                              {RtfMaxShownSide, RtfMaxShownSide / 2}},
                      SizeRow{"HugeScale",
                              15,
                              15,
                              2000000000,
                              2000000000,
                              {4, 3},
                              {RtfMaxShownSide, RtfMaxShownSide}}),
    RowName);

// --- Real documents -----------------------------------------------------------

TEST(RtfPictureCorpus, PicturesOfRealDocuments) {
    // The sizes are worked out from the files; the icons, for example, are 1200 / 15 = 80 pixels,
    // and 30 % of that is 24.
    const struct {
        const char* file;
        std::vector<QSize> shown;
    } rows[] = {
        // A PNG without a goal size: its own 32 by 23 pixels.
        {"rtfjs_simplepng.rtf", {{32, 23}}},
        // Two JPEGs as shapes; their WMF copies for readers without shapes are not shown.
        {"testRTFRegularImages.rtf", {{40, 27}, {132, 100}}},
        // Five WMF icons of 1,200 twips at 30 %.
        {"rtfpipe_Issue33.rtf", std::vector<QSize>(5, QSize(24, 24))},
    };
    for (const auto& row : rows) {
        const Read read = ReadDocument(ReadFixture(QStringLiteral("rtf/") + row.file));
        std::vector<QSize> shown;
        for (const Shown& picture : read.pictures) {
            shown.push_back(picture.shown);
            // The shown size comes from the text format and can be right although the image is
            // missing from the resources, so the image is checked separately.
            EXPECT_FALSE(picture.image.isEmpty()) << row.file;
            EXPECT_TRUE(picture.ink) << row.file;
        }
        // Comparing the whole list also catches a fallback copy shown beside its shape picture,
        // since it would add an entry.
        EXPECT_EQ(shown, row.shown) << row.file;
    }
}

} // namespace
