// What a rich text document may hold, and its text alone for one that holds more.

#include "text/RtfReader.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The document's paragraphs joined by '\n'.
QString Text(const QTextDocument& document) {
    QStringList blocks;
    // A QTextDocument has at least one block even when nothing was put in it, so a reading that
    // kept nothing gives "". A paragraph mark at the end shows as a final '\n', because it opens
    // an empty block.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n');
}

// --- Limits of a rich document -------------------------------------------------

struct LimitsRow {
    // Becomes the last part of the test's name, so it must be unique within its table and made of
    // letters, digits or underscores.
    const char* label;
    QByteArray rtf;
    RtfLimits limits;
    RtfRead expected;
    QString kept; // what the document holds: the runs and paragraphs that fit whole
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would dump the row's raw bytes.
void PrintTo(const LimitsRow& row, std::ostream* os) {
    *os << row.label;
}

class RtfLimit : public ::testing::TestWithParam<LimitsRow> {};

// The text is checked besides the result because OverLimits alone would not tell whether reading
// stopped before the run that passes the limit, inside it or after it.
TEST_P(RtfLimit, ADocumentBeyondALimitIsCutOffBeforeIt) {
    QTextDocument document;
    EXPECT_EQ(ReadRtf(GetParam().rtf, document, GetParam().limits), GetParam().expected);
    EXPECT_EQ(Text(document), GetParam().kept);
}

// A picture 100 pixels high (1500 twips).
QByteArray Picture100() {
    // The image itself is 3 pixels high, so the height rows hold just when the cost comes from the
    // goal size, 1500 / 15 = 100 pixels.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return "{\\pict\\pngblip\\picwgoal1500\\pichgoal1500 " + png.toHex() + "}";
}

// The pointer to member picks the one limit to set. The others keep their defaults, which the
// small documents of the table do not reach.
RtfLimits With(qint64 RtfLimits::*limit, qint64 value) {
    RtfLimits limits;
    limits.*limit = value;
    return limits;
}

// Rows come mostly in pairs around a limit: reaching it is allowed, one more is not. A run that
// does not fit is dropped whole: with 5 characters allowed, "abc" stays and "def" goes, not "f"
// alone. The paragraph limit counts marks, so 2 allow three blocks. The runs of a paragraph are
// counted afresh after \par. For heights, "ab" costs 2 * 24 and "c" at \fs40 costs 40, together
// 88. In the paragraph mark rows "a" takes 40 and the two marks 80, so \fs2 does not make the
// second mark cheaper.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfLimit,
    ::testing::Values(
        LimitsRow{"CharactersFit", "{\\rtf1 abc{\\b de}}", With(&RtfLimits::characters, 5),
                  RtfRead::Whole, u"abcde"_qs},
        LimitsRow{"CharactersPass", "{\\rtf1 abc{\\b def}}", With(&RtfLimits::characters, 5),
                  RtfRead::OverLimits, u"abc"_qs},
        LimitsRow{"LongRunPasses", "{\\rtf1 " + QByteArray(5000, 'a') + "\\par b}",
                  With(&RtfLimits::characters, 1000), RtfRead::OverLimits, u""_qs},
        LimitsRow{"ParagraphsFit", "{\\rtf1 a\\par b\\par c}", With(&RtfLimits::paragraphs, 2),
                  RtfRead::Whole, u"a\nb\nc"_qs},
        LimitsRow{"ParagraphsPass", "{\\rtf1 a\\par b\\par c\\par d}",
                  With(&RtfLimits::paragraphs, 2), RtfRead::OverLimits, u"a\nb\nc"_qs},
        LimitsRow{"RunsFit", "{\\rtf1{\\b a}{\\i b}c}", With(&RtfLimits::runs, 3), RtfRead::Whole,
                  u"abc"_qs},
        LimitsRow{"RunsPass", "{\\rtf1{\\b a}{\\i b}c{\\b d}}", With(&RtfLimits::runs, 3),
                  RtfRead::OverLimits, u"abc"_qs},
        LimitsRow{"RunsPerParagraphFit", "{\\rtf1{\\b a}b\\par{\\i c}d}",
                  With(&RtfLimits::runsPerParagraph, 2), RtfRead::Whole, u"ab\ncd"_qs},
        LimitsRow{"RunsPerParagraphPass", "{\\rtf1{\\b a}b{\\i c}\\par d}",
                  With(&RtfLimits::runsPerParagraph, 2), RtfRead::OverLimits, u"ab"_qs},
        // Two pixels a point: 24 for a character of the view's own font.
        LimitsRow{"HeightFits", "{\\rtf1 ab\\fs40 c}", With(&RtfLimits::height, 88), RtfRead::Whole,
                  u"abc"_qs},
        LimitsRow{"HeightPasses", "{\\rtf1 ab\\fs40 c}", With(&RtfLimits::height, 87),
                  RtfRead::OverLimits, u"ab"_qs},
        LimitsRow{"HeightOfFontsAboveTheBound", "{\\rtf1\\fs3276 ab}",
                  With(&RtfLimits::height, 1599), RtfRead::OverLimits, u""_qs},
        LimitsRow{"ParagraphMarkTakesTheSizeBeforeIt", "{\\rtf1\\fs40 a\\par\\fs2\\par}",
                  With(&RtfLimits::height, 120), RtfRead::Whole, u"a\n\n"_qs},
        LimitsRow{"ParagraphMarksPass", "{\\rtf1\\fs40 a\\par\\fs2\\par}",
                  With(&RtfLimits::height, 119), RtfRead::OverLimits, u"a\n"_qs},
        LimitsRow{"PictureHeightFits", "{\\rtf1 " + Picture100() + "}",
                  With(&RtfLimits::height, 100), RtfRead::Whole, u"\uFFFC"_qs},
        LimitsRow{"PictureHeightPasses", "{\\rtf1 a" + Picture100() + "}",
                  With(&RtfLimits::height, 100), RtfRead::OverLimits, u"a"_qs}),
    [](const auto& info) { return std::string(info.param.label); });

// --- The text alone -------------------------------------------------------------

struct PlainRow {
    const char* label;
    QByteArray rtf;
    QString expected;
};
void PrintTo(const PlainRow& row, std::ostream* os) {
    *os << row.label;
}

class RtfPlain : public ::testing::TestWithParam<PlainRow> {};

TEST_P(RtfPlain, ReadsTheTextWithoutFormatting) {
    EXPECT_EQ(RtfPlainText(GetParam().rtf), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfPlain,
    ::testing::Values(
        PlainRow{"NotRtf", "plain words", u""_qs},
        PlainRow{"ParagraphsAndLinesEndLines", "{\\rtf1 a\\par b\\line c\\par}", u"a\nb\nc\n"_qs},
        PlainRow{"FormattingIsDropped", "{\\rtf1{\\b\\fs3276 big}{\\i it}}", u"bigit"_qs},
        PlainRow{"CellsAndRows", "{\\rtf1 a\\cell b\\cell\\row c}", u"a\tb\nc"_qs},
        PlainRow{"HiddenTextAndPicturesAreNotText",
                 "{\\rtf1 a{\\v hidden}{\\pict\\pngblip 89504e47}b}", u"ab"_qs},
        PlainRow{"CodePagesAndUnicode", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\u26412?\\'e9}",
                 u"日本\uFFFD"_qs}),
    [](const auto& info) { return std::string(info.param.label); });

// A document beyond every limit, of many megabytes, reads to its end as text.
TEST(RtfPlain, ReadsAHugeDocumentWhole) {
    // The repeated group has 11 bytes, so the document comes to about 44 MB.
    const qsizetype n = 4'000'000;
    QByteArray rtf = "{\\rtf1 ";
    rtf += QByteArray("{\\b a}\\par ").repeated(n);
    QTextDocument document;
    EXPECT_EQ(ReadRtf(rtf + "}", document), RtfRead::OverLimits);
    // The paragraph limit is the one that stops this reading: the marks it allows, plus the block
    // that the last of them opens.
    EXPECT_EQ(document.blockCount(), RtfLimits().paragraphs + 1);
    const QString text = RtfPlainText(rtf + "}");
    // Each repeat leaves two characters, the letter and its line end, so a text cut short anywhere
    // fails here.
    EXPECT_EQ(text.size(), 2 * n);
    EXPECT_TRUE(text.startsWith(u"a\na\n"_qs));
}

} // namespace
