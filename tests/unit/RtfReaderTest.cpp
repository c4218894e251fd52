/*
 * Feeds RTF byte strings and whole fixture files to ReadRtf and compares the resulting
 * QTextDocument with tables of expected results. Most groups share one pattern: a row struct
 * carries a label, the input and the expected result, a TEST_P body reads and compares, and each
 * instantiation supplies rows named through RowName. Text expectations go through ReadText or
 * Text, while the formatting and alignment tests query the document's own formats. Each test
 * builds its own QTextDocument, so no row depends on another or on the order of the run.
 */
#include "text/RtfReader.h"

#include "text/RtfControlWords.h"

#include <QColor>
#include <QFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <vector>

using namespace quillet;

namespace {

// GoogleTest accepts only ASCII letters, digits and underscores in these names and wants them
// unique within an instantiation, so a label with a space or hyphen, or a repeated one, breaks the
// run.
auto RowName = [](const auto& info) { return std::string(info.param.label); };

// Failure messages name the row instead of dumping its bytes.
template <class Row> void PrintRow(const Row& row, std::ostream* os) {
    *os << row.label;
}

// The document's paragraphs joined by '\n'; line breaks stay U+2028.
QString Text(const QTextDocument& document) {
    // Goes block by block because toPlainText() would turn U+2028 into '\n' and no-break spaces
    // into plain ones, hiding what the ParagraphsAndLines and SpecialCharacters rows check. An
    // empty document still has one block, so it gives an empty string.
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n');
}

QString ReadText(const QByteArray& rtf) {
    QTextDocument document;
    // EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value; after a wrong
    // status the text is still compared.
    EXPECT_EQ(ReadRtf(rtf, document), RtfRead::Whole);
    return Text(document);
}

// --- Recognising the format --------------------------------------------------

struct IsRtfRow {
    const char* label;
    QByteArray bytes;
    bool expected;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stay in the
// namespace of its row type.
void PrintTo(const IsRtfRow& row, std::ostream* os) {
    PrintRow(row, os);
}

class RtfRecognise : public ::testing::TestWithParam<IsRtfRow> {};

TEST_P(RtfRecognise, StartsWithTheRtfGroup) {
    EXPECT_EQ(IsRtf(GetParam().bytes), GetParam().expected);
}

// A byte order mark or white space may come before the group, but other text may not. The word is
// matched in lower case and its version number is optional, while "{\rt" is too short to count. In
// the byte order mark row the hex escape ends only because '{' is no hex digit; a letter from a to
// f there would be swallowed by it.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfRecognise,
    ::testing::Values(IsRtfRow{"Header", "{\\rtf1\\ansi x}", true},
                      IsRtfRow{"HeaderWithoutVersion", "{\\rtf x}", true},
                      IsRtfRow{"Utf8ByteOrderMark", "\xEF\xBB\xBF{\\rtf1 x}", true},
                      IsRtfRow{"LeadingWhiteSpace", " \r\n\t{\\rtf1 x}", true},
                      IsRtfRow{"PlainText", "Hello {\\rtf1 x}", false},
                      IsRtfRow{"Empty", "", false}, IsRtfRow{"CutHeader", "{\\rt", false},
                      IsRtfRow{"OtherGroup", "{\\info x}", false},
                      IsRtfRow{"UpperCase", "{\\RTF1 x}", false}),
    RowName);

// The format check has to come before the document is cleared, or "kept" would be lost. As a plain
// TEST this runs in suite RtfRecognise, while the rows above run in RtfRows/RtfRecognise, so a
// filter on the bare name misses them.
TEST(RtfRecognise, NotRtfLeavesTheDocumentForThePlainTextReader) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("kept"));
    EXPECT_EQ(ReadRtf("just text, no markup", document), RtfRead::NotRtf);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("kept"));
}

// Reading must clear first: a reader that inserted into the existing document would leave "old" in
// the text.
TEST(RtfRecognise, ReadingReplacesTheContent) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("old"));
    ASSERT_EQ(ReadRtf("{\\rtf1 new}", document), RtfRead::Whole);
    EXPECT_EQ(Text(document), QStringLiteral("new"));
}

// --- Font character sets -------------------------------------------------------

TEST(RtfCharset, CodePageOfEachCharacterSet) {
    // Charsets 1, 77 and 255 give -1 instead of a page. For a font with charset 1 the document's
    // code page then decides, as the DefaultCharsetFollowsTheDocument row shows: under
    // \ansicpg1251 the byte cf reads as П.
    const struct {
        int charset;
        int codePage;
    } rows[] = {{0, 1252},   {1, -1},     {2, 1252},   {77, -1},    {128, 932},  {129, 949},
                {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, -1}};
    for (const auto& row : rows)
        EXPECT_EQ(RtfCharsetCodePage(row.charset), row.codePage) << "charset " << row.charset;
}

// --- Text: escapes, code pages, Unicode, destinations -------------------------

struct TextRow {
    const char* label;
    QByteArray rtf;
    QString expected;
};
void PrintTo(const TextRow& row, std::ostream* os) {
    PrintRow(row, os);
}

// One test body serves four instantiations; their prefixes must differ, since the prefix is what
// keeps their test names apart.
class RtfText : public ::testing::TestWithParam<TextRow> {};

TEST_P(RtfText, ReadsTheDocumentText) {
    EXPECT_EQ(ReadText(GetParam().rtf), GetParam().expected);
}

// Fonts for the code page rows: f0 ANSI, f1 Shift_JIS, f2 Cyrillic, f3 "default".
const QByteArray Fonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset128 "
                         "\\'82\\'6c\\'82\\'72 Gothic;}{\\f2\\fcharset204 Cyr;}"
                         "{\\f3\\fcharset1 Default;}}";

// One space after a control word is its delimiter, so "\b  two" keeps only the second space. Raw
// line ends vanish, but a backslash before one makes a paragraph, and a CR LF pair there makes
// just one. Cells are separated by tabs, with none after the last cell of a row: "c\cell\cell
// d\cell\row" gives "c\t\td", so the empty middle cell keeps its place and the final \cell adds
// nothing before the row's line break.
INSTANTIATE_TEST_SUITE_P(
    RtfBasics, RtfText,
    ::testing::Values(
        TextRow{"PlainText", "{\\rtf1\\ansi Hello, world}", u"Hello, world"_qs},
        TextRow{"DelimiterSpaceBelongsToTheWord", "{\\rtf1\\ansi\\b  two}", u" two"_qs},
        TextRow{"LineEndsAreNotText", "{\\rtf1 Hel\r\nlo\n}", u"Hello"_qs},
        TextRow{"EscapedSyntaxCharacters", "{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d"_qs},
        TextRow{"SpecialCharacters",
                "{\\rtf1 \\~\\-\\_\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote"
                "\\rdblquote}",
                u"\u00A0\u00AD\u2011\u2014\u2013\u2022\u2018\u2019\u201C\u201D"_qs},
        TextRow{"Tab", "{\\rtf1 a\\tab b}", u"a\tb"_qs},
        TextRow{"ParagraphsAndLines", "{\\rtf1 a\\line b\\par c\\page d\\sect e}",
                u"a\u2028b\nc\nd\ne"_qs},
        TextRow{"BackslashBeforeLineEndIsAParagraph", "{\\rtf1 a\\\nb\\\r\nc}", u"a\nb\nc"_qs},
        TextRow{"UnknownWordsAreIgnored", "{\\rtf1 a\\lang1033\\noproof b}", u"ab"_qs},
        TextRow{"TextAfterTheDocumentIsIgnored", "{\\rtf1 in} out", u"in"_qs},
        TextRow{"TableCellsAndRows",
                "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row\\trowd c\\cell\\cell "
                "d\\cell\\row after}",
                u"a\tb\nc\t\td\nafter"_qs},
        TextRow{"HiddenText", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", u"abd"_qs}),
    RowName);

// A double-byte character can arrive in pieces: after lead byte 83 the escaped backslash serves as
// trail byte 5c, after 81 the plain letter f does, and \lang1041 between two halves must not split
// them. A font change does end a run, because bytes belong to the code page in force when they
// were read. \deff1 stands before the font table, so its charset can be looked up only once the
// table is known; \plain returns to that font, which is why the last pair of DefaultFont reads as
// あ.
INSTANTIATE_TEST_SUITE_P(
    RtfCodePages, RtfText,
    ::testing::Values(
        TextRow{"AnsiDefaultIs1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", u"café €"_qs},
        TextRow{"AnsiCodePage1250", "{\\rtf1\\ansi\\ansicpg1250 \\'bf\\'f3\\'b3\\'e6}", u"żółć"_qs},
        TextRow{"ShiftJisHexPairs",
                "{\\rtf1\\ansi\\ansicpg932 \\'82\\'b1\\'82\\'f1\\'82\\'c9\\'82\\'bf\\'82\\'cd}",
                u"こんにちは"_qs},
        TextRow{"ShiftJisTrailByteAsLiteral",
                "{\\rtf1\\ansi\\ansicpg932 \\'83\\'5c|\\'83\\\\|\\'83\\'5c\\'95\\'5c|\\'81f}",
                u"ソ|ソ|ソ表|’"_qs},
        TextRow{"ShiftJisPairAcrossIgnoredWord", "{\\rtf1\\ansi\\ansicpg932 \\'82\\lang1041\\'b1}",
                u"こ"_qs},
        TextRow{"FontCharsetInAnsiDocument",
                "{\\rtf1\\ansi\\ansicpg1252" + Fonts +
                    "\\f0 caf\\'e9 \\f1\\'82\\'b1\\'82\\'f1\\f0 \\'e9 \\f2\\'cf\\'f0\\'e8}",
                u"café こんé При"_qs},
        TextRow{"FontCharsetIsGroupScoped", "{\\rtf1\\ansi" + Fonts + "\\f0{\\f1\\'82\\'b1}\\'e9}",
                u"こé"_qs},
        TextRow{"DefaultCharsetFollowsTheDocument",
                "{\\rtf1\\ansi\\ansicpg1251" + Fonts + "\\f3\\'cf}", u"П"_qs},
        TextRow{"DefaultFont",
                "{\\rtf1\\ansi\\deff1" + Fonts + "\\'82\\'b1\\f0\\'e9\\plain\\'82\\'a0}",
                u"こéあ"_qs},
        TextRow{"FontCodePageWord", "{\\rtf1\\ansi{\\fonttbl{\\f0\\cpg1253 Greek;}}\\f0\\'e1}",
                u"α"_qs},
        TextRow{"UnknownCodePageFallsBackToAnsi", "{\\rtf1\\ansi\\ansicpg77777 \\'e9}", u"é"_qs}),
    RowName);

INSTANTIATE_TEST_SUITE_P(
    RtfUnicode, RtfText,
    ::testing::Values(
        TextRow{"DefaultSkipsOne", "{\\rtf1 \\u12371?\\u12435?x}", u"こんx"_qs},
        TextRow{"Uc1", "{\\rtf1\\uc1 \\u26085?\\u26412?}", u"日本"_qs},
        TextRow{"Uc0", "{\\rtf1\\uc0 \\u26085\\u26412 x}", u"日本x"_qs},
        TextRow{"Uc2WithShiftJisFallback",
                "{\\rtf1\\ansi\\ansicpg932\\uc2 \\u26085\\'93\\'fa\\u26412\\'96\\'7b!}",
                u"日本!"_qs},
        TextRow{"Uc2WithLiteralFallback", "{\\rtf1\\uc2 \\u26085??\\u26412 ab}", u"日本"_qs},
        TextRow{"SkipCountIsGroupScoped", "{\\rtf1{\\uc2\\u26085??}\\u26412?x}", u"日本x"_qs},
        TextRow{"SkippingStopsAtAGroup", "{\\rtf1\\uc3 \\u26085{x}}", u"日x"_qs},
        TextRow{"EscapeCountsAsOneFallback", "{\\rtf1\\u26085\\'93x}", u"日x"_qs},
        TextRow{"ControlWordCountsAsOneFallback", "{\\rtf1\\u26085\\lang1 x}", u"日x"_qs},
        TextRow{"NegativeValue", "{\\rtf1 \\u-4064?}", u"\uF020"_qs},
        TextRow{"SurrogatePair", "{\\rtf1 \\u-10179?\\u-9047?}", u"💩"_qs},
        TextRow{"LoneSurrogates", "{\\rtf1\\uc0 a\\u-10240 b\\u-9216 c\\u-9216\\u-10240 d}",
                u"a\uFFFDb\uFFFDc\uFFFD\uFFFDd"_qs},
        TextRow{"UnicodePairPrefersTheUnicodeForm", "{\\rtf1 [{\\upr{G}{\\*\\ud{\\uc0\\u915}}}]}",
                u"[Γ]"_qs}),
    RowName);

INSTANTIATE_TEST_SUITE_P(
    RtfDestinations, RtfText,
    ::testing::Values(
        TextRow{"TablesLeaveNoText",
                "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
                "{\\stylesheet{\\s0 Normal;}}x}",
                u"x"_qs},
        TextRow{"SkippedDestinations",
                "{\\rtf1 a{\\info{\\title T}{\\author A}}b{\\pict\\pngblip 89504e47}c"
                "{\\header H}{\\headerl H}{\\footer F}{\\footerf F}d{\\object{\\objdata 01}}e"
                "{\\themedata 5}{\\datastore 6}{\\listtable{\\list L}}{\\listoverridetable O}f"
                "{\\rsidtbl\\rsid1}{\\xmlnstbl{\\xmlns1 u}}{\\latentstyles\\lsdstimax1 L}g}",
                u"abcdefg"_qs},
        TextRow{"IgnorableUnknownDestination",
                "{\\rtf1 a{\\*\\unknowntag {\\b no}{\\i none}}b{\\*\\generator G;}c}", u"abc"_qs},
        TextRow{"KnownWordAfterStarStillSkips", "{\\rtf1 a{\\*\\b hidden}b}", u"ab"_qs},
        TextRow{"FieldShowsItsResult",
                "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{\\ul "
                "link}}} now}",
                u"see link now"_qs},
        TextRow{"BinaryDataIsSkipped", "{\\rtf1 a\\bin5 }{\\x}b{\\pict\\bin2 {{}c}", u"abc"_qs},
        TextRow{"BinaryCountsAsOneFallback", "{\\rtf1\\u26085\\bin1 ?x}", u"日x"_qs}),
    RowName);

// --- Character formatting -----------------------------------------------------

struct Look {
    // The defaults describe unformatted text, so a row lists only what differs and {} demands that
    // nothing is set. Designated initialisers must follow the order of declaration, so moving a
    // field breaks rows that name several.
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    double points = 0;   // 0: not set, the view's own size
    QColor foreground{}; // invalid: automatic
    QColor background{}; // invalid: none
    QTextCharFormat::VerticalAlignment position = QTextCharFormat::AlignNormal;
};

struct FormatRow {
    const char* label;
    QByteArray body; // after a header with colours 1 red, 2 blue
    // Has to occur first at the run under test, because the earliest match is used. In BoldZero
    // the text is "aafter" and the marker is found at 1.
    QString marker;  // the text whose first character is checked
    Look look;
};
void PrintTo(const FormatRow& row, std::ostream* os) {
    PrintRow(row, os);
}

class RtfFormat : public ::testing::TestWithParam<FormatRow> {};

TEST_P(RtfFormat, CharacterFormatAtTheMarker) {
    const FormatRow& row = GetParam();
    QTextDocument document;
    // The table opens with a bare semicolon, which makes entry 0 the automatic colour; red is
    // therefore 1 and blue 2.
    ASSERT_EQ(ReadRtf("{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}" +
                          row.body + "}",
                      document),
              RtfRead::Whole);
    // toPlainText() yields one character per document position, so the index also works as a
    // cursor position.
    const int at = document.toPlainText().indexOf(row.marker);
    // A missing marker gives -1, which would put the cursor at 0 and check the wrong character.
    ASSERT_GE(at, 0) << Text(document).toStdString();
    QTextCursor cursor(&document);
    // Without the + 1, BoldZero would look at the bold "a" before its marker.
    cursor.setPosition(at + 1); // the format of the character before the cursor
    const QTextCharFormat format = cursor.charFormat();
    const Look& look = row.look;
    EXPECT_EQ(format.fontWeight() == QFont::Bold, look.bold);
    EXPECT_EQ(format.fontItalic(), look.italic);
    EXPECT_EQ(format.fontUnderline(), look.underline);
    EXPECT_EQ(format.fontStrikeOut(), look.strike);
    EXPECT_DOUBLE_EQ(format.fontPointSize(), look.points);
    EXPECT_EQ(format.verticalAlignment(), look.position);
    // A format with no colour set returns a brush of style NoBrush. Automatic colour must end up
    // that way, so a reader that wrote black explicitly fails here.
    if (look.foreground.isValid())
        EXPECT_EQ(format.foreground().color(), look.foreground);
    else
        EXPECT_EQ(format.foreground().style(), Qt::NoBrush);
    if (look.background.isValid())
        EXPECT_EQ(format.background().color(), look.background);
    else
        EXPECT_EQ(format.background().style(), Qt::NoBrush);
}

// These repeat entries 1 and 2 of the colour table in the test's header; change them together.
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

// \fs counts half points, so 36 gives 18 and 17 gives 8.5. The result is held between 1 and 400:
// \fs1 would be 0.5 and \fs3276 would be 1638. The value 99999999999 does not fit in 32 bits and
// must still land on the upper bound instead of wrapping. A colour index outside the table acts as
// automatic, and three different words set the background. An inner group inherits the outer state
// and gives it back when it closes, so in OuterStateAfterNestedGroups the text is bold and
// underlined but not italic.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfFormat,
    ::testing::Values(
        FormatRow{"Default", "plain", u"plain"_qs, {}},
        FormatRow{"Bold", "{\\b Bold} x", u"Bold"_qs, {.bold = true}},
        FormatRow{"BoldEndsWithItsGroup", "{\\b Bold} after", u"after"_qs, {}},
        FormatRow{"BoldZero", "\\b a\\b0 after", u"after"_qs, {}},
        FormatRow{"Italic", "\\i Italic\\i0 x", u"Italic"_qs, {.italic = true}},
        FormatRow{"Underline", "\\ul Under\\ul0 x", u"Under"_qs, {.underline = true}},
        FormatRow{"DoubleUnderline", "\\uldb Under\\ulnone x", u"Under"_qs, {.underline = true}},
        FormatRow{"UnderlineNone", "\\ul a\\ulnone after", u"after"_qs, {}},
        FormatRow{"UnderlineZero", "\\ul a\\ul0 after", u"after"_qs, {}},
        FormatRow{"Strike", "\\strike Gone\\strike0 x", u"Gone"_qs, {.strike = true}},
        FormatRow{"StrikeZero", "\\strike a\\strike0 after", u"after"_qs, {}},
        FormatRow{"FontSizeInHalfPoints", "\\fs36 Big", u"Big"_qs, {.points = 18}},
        FormatRow{"OddHalfPoints", "\\fs17 Small", u"Small"_qs, {.points = 8.5}},
        FormatRow{"HugeFontSizeIsBounded", "\\fs99999999999 Huge", u"Huge"_qs, {.points = 400}},
        FormatRow{"FontSizeAboveTheBound", "\\fs3276 Huge", u"Huge"_qs, {.points = 400}},
        FormatRow{"TinyFontSizeIsBounded", "\\fs1 Tiny", u"Tiny"_qs, {.points = 1}},
        FormatRow{"TextColour", "\\cf1 Red", u"Red"_qs, {.foreground = Red}},
        FormatRow{"AutomaticColour", "\\cf1 a\\cf0 Auto", u"Auto"_qs, {}},
        FormatRow{"ColourOutsideTheTable", "\\cf99 Out", u"Out"_qs, {}},
        FormatRow{"BackgroundCb", "\\cb2 Back", u"Back"_qs, {.background = Blue}},
        FormatRow{"Highlight", "\\highlight1 Mark", u"Mark"_qs, {.background = Red}},
        FormatRow{"CharacterShading", "\\chcbpat2 Shade", u"Shade"_qs, {.background = Blue}},
        FormatRow{"Superscript",
                  "x\\super Up\\nosupersub",
                  u"Up"_qs,
                  {.position = QTextCharFormat::AlignSuperScript}},
        FormatRow{"Subscript",
                  "x\\sub Down\\nosupersub",
                  u"Down"_qs,
                  {.position = QTextCharFormat::AlignSubScript}},
        FormatRow{"Combined",
                  "\\b\\i\\ul\\strike\\fs20\\cf2\\highlight1 All",
                  u"All"_qs,
                  {.bold = true,
                   .italic = true,
                   .underline = true,
                   .strike = true,
                   .points = 10,
                   .foreground = Blue,
                   .background = Red}},
        FormatRow{
            "PlainResets", "\\b\\i\\ul\\strike\\fs20\\cf2\\cb1 a\\plain Reset", u"Reset"_qs, {}},
        FormatRow{
            "NestedGroups", "{\\b a{\\i Both}\\ul c}", u"Both"_qs, {.bold = true, .italic = true}},
        FormatRow{"OuterStateAfterNestedGroups",
                  "{\\b a{\\i b}\\ul Under}",
                  u"Under"_qs,
                  {.bold = true, .underline = true}}),
    RowName);

// --- Paragraph alignment ------------------------------------------------------

struct AlignmentRow {
    const char* label;
    QByteArray rtf;
    std::vector<Qt::Alignment> blocks;
};
void PrintTo(const AlignmentRow& row, std::ostream* os) {
    PrintRow(row, os);
}

class RtfAlignment : public ::testing::TestWithParam<AlignmentRow> {};

TEST_P(RtfAlignment, EachParagraphHasItsAlignment) {
    QTextDocument document;
    ASSERT_EQ(ReadRtf(GetParam().rtf, document), RtfRead::Whole);
    // Comparing whole vectors also checks the number of paragraphs. Qt reports AlignLeft for a
    // block with no alignment set, so these rows cannot tell an explicit left from an unset one.
    std::vector<Qt::Alignment> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.push_back(block.blockFormat().alignment());
    EXPECT_EQ(blocks, GetParam().blocks);
}

// The state at the end of a paragraph decides for all of it: in SetAtTheParagraphEnd, \qr comes
// after "a" and a line break, yet the first block is wholly right-aligned, and the next block
// inherits it. In GroupScoped the \par lies inside the group, so the first block is centred, while
// b ends after the group has closed and is back to left.
INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfAlignment,
    ::testing::Values(
        AlignmentRow{"Default", "{\\rtf1 a\\par b}", {Qt::AlignLeft, Qt::AlignLeft}},
        AlignmentRow{"EachKind",
                     "{\\rtf1\\qc c\\par\\qr r\\par\\qj j\\par\\ql l}",
                     {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify, Qt::AlignLeft}},
        AlignmentRow{"CarriesOverUntilPard",
                     "{\\rtf1\\qc a\\par b\\par\\pard c}",
                     {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft}},
        AlignmentRow{"SetAtTheParagraphEnd",
                     "{\\rtf1 a\\line\\qr b\\par c}",
                     {Qt::AlignRight, Qt::AlignRight}},
        AlignmentRow{"GroupScoped", "{\\rtf1{\\qc a\\par}b}", {Qt::AlignHCenter, Qt::AlignLeft}}),
    RowName);

// --- Malformed input: read what can be read, never crash or hang ---------------

struct MalformedRow {
    const char* label;
    QByteArray rtf;
    QString expected;
};
void PrintTo(const MalformedRow& row, std::ostream* os) {
    PrintRow(row, os);
}

class RtfMalformed : public ::testing::TestWithParam<MalformedRow> {};

// ReadText expects RtfRead::Whole here too, so damage is not reported through the status.
TEST_P(RtfMalformed, ReadsWhatItCan) {
    EXPECT_EQ(ReadText(GetParam().rtf), GetParam().expected);
}

// Nested(2, "x") gives "{\rtf1 a{{x}}b}". The b shows that the reader is back in the outer group,
// so braces must be counted even where their content is skipped.
QByteArray Nested(int depth, const QByteArray& inner) {
    return "{\\rtf1 a" + QByteArray(depth, '{') + inner + QByteArray(depth, '}') + "b}";
}

INSTANTIATE_TEST_SUITE_P(
    RtfRows, RtfMalformed,
    ::testing::Values(
        MalformedRow{"MissingClosingBraces", "{\\rtf1 kept{\\b more", u"keptmore"_qs},
        MalformedRow{"ExtraClosingBraces", "{\\rtf1 a}}}} b", u"a"_qs},
        MalformedRow{"HeaderOnly", "{\\rtf", u""_qs},
        MalformedRow{"DeepButAllowedNesting", Nested(900, "x"), u"axb"_qs},
        MalformedRow{"NestingBeyondTheBoundIsSkipped", Nested(100000, "x"), u"ab"_qs},
        MalformedRow{"UnclosedDeepNesting", "{\\rtf1 a" + QByteArray(100000, '{') + "x", u"a"_qs},
        MalformedRow{"TruncatedHexEscape", "{\\rtf1 abc\\'", u"abc"_qs},
        MalformedRow{"HalfHexEscape", "{\\rtf1 abc\\'4", u"abc"_qs},
        MalformedRow{"InvalidHexEscape", "{\\rtf1 a\\'zzb}", u"azzb"_qs},
        MalformedRow{"HalfInvalidHexEscape", "{\\rtf1 a\\'4zb}", u"azb"_qs},
        MalformedRow{"TrailingBackslash", "{\\rtf1 abc\\", u"abc"_qs},
        MalformedRow{"LeadByteAtTheEnd", "{\\rtf1\\ansicpg932 a\\'82}", u"a\uFFFD"_qs},
        MalformedRow{"HugeUnicodeValue", "{\\rtf1 a\\u99999999999?b}", u"a\uFFFDb"_qs},
        MalformedRow{"HugeNegativeUnicodeValue", "{\\rtf1 a\\u-99999999999?b}", u"a\uFFFDb"_qs},
        MalformedRow{"HugeSkipCount", "{\\rtf1{\\uc99999999999\\u26085 abc}d}", u"日d"_qs},
        MalformedRow{"HugeBinaryLength", "{\\rtf1 a\\bin999999999 {}}}b", u"a"_qs},
        MalformedRow{"NegativeBinaryLength", "{\\rtf1 a\\bin-5 b}", u"ab"_qs},
        MalformedRow{"OverlongControlWord",
                     "{\\rtf1 a\\" + QByteArray(40, 'b') + " c\\" + QByteArray(5000, 'q') + "1 d}",
                     u"acd"_qs},
        MalformedRow{"OverlongNumber", "{\\rtf1 a\\fs" + QByteArray(5000, '9') + " b}", u"ab"_qs},
        MalformedRow{"NullBytes", QByteArray("{\\rtf1 a\0b}", 11), u"ab"_qs},
        MalformedRow{"CharsetOfAFontOutsideTheTable", "{\\rtf1\\fcharset128\\'e9}", u"é"_qs},
        MalformedRow{"ColourTableWithoutSemicolons", "{\\rtf1{\\colortbl\\red300\\green-4}\\cf1 x}",
                     u"x"_qs}),
    RowName);

// --- Real documents -----------------------------------------------------------

struct CorpusRow {
    const char* label;
    const char* file;
    // Fragments rather than full text; their tabs, '\n' and U+2028 also check how cells,
    // paragraphs and lines were separated.
    std::vector<QString> present;
    // Text that would show up if a skipped group leaked, such as picture data or field
    // instructions, or U+FFFD if decoding failed.
    std::vector<QString> absent;
};
void PrintTo(const CorpusRow& row, std::ostream* os) {
    PrintRow(row, os);
}

class RtfCorpus : public ::testing::TestWithParam<CorpusRow> {};

TEST_P(RtfCorpus, ReadsTheDocument) {
    // QUILLET_FIXTURES has to expand to a string literal, since it is joined to "/rtf/" at compile
    // time.
    QFile file(QStringLiteral(QUILLET_FIXTURES "/rtf/") + QLatin1String(GetParam().file));
    // A missing fixture fails the test instead of skipping it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << GetParam().file;
    QTextDocument document;
    ASSERT_EQ(ReadRtf(file.readAll(), document), RtfRead::Whole);
    const QString text = Text(document);
    // EXPECT lets one run report every missing snippet; the document text in the message is cut to
    // 2000 characters.
    for (const QString& snippet : GetParam().present)
        EXPECT_TRUE(text.contains(snippet)) << snippet.toStdString() << "\n in\n"
                                            << text.left(2000).toStdString();
    for (const QString& snippet : GetParam().absent)
        EXPECT_FALSE(text.contains(snippet)) << snippet.toStdString();
}

// Rows with an empty first list, such as SimplePng, check only that the file reads as whole and
// that nothing leaks. In RegularImages, U+FFFC is the character Qt stores for an embedded object,
// so a picture inserted twice would break the match. InvalidUnicode repeats the LoneSurrogates
// rule in a full document: one U+FFFD for an unpaired half, two for a mismatched pair.
INSTANTIATE_TEST_SUITE_P(
    RtfFiles, RtfCorpus,
    ::testing::Values(
        CorpusRow{
            "Colors",
            "rtfjs_colors.rtf",
            {u"Normal Line 1\nNormal Line 2\nColored Line"_qs, u"Colored & Highlighted Line"_qs},
            {u"Mirco"_qs, u"Riched20"_qs}},
        CorpusRow{"Hyperlink",
                  "rtfjs_hyperlink.rtf",
                  {u"This is a document with\u2028a hyperlink to this project."_qs,
                   u"And an unsafe link link in a paragraph"_qs},
                  {u"HYPERLINK"_qs}},
        CorpusRow{"InferDoubleWidth",
                  "rtfjs_infer-double-width.rtf",
                  {u"要やフぎば要立クモフ刑香カルオ洋8宮ニルネ"_qs, u"ょちにせ。惑ワモ優施"_qs},
                  {u"\uFFFD"_qs}},
        CorpusRow{"PileOfPoo", "rtfjs_pile-of-poo.rtf", {u"Iñtërnâtiônàlizætiøn☃💩"_qs}, {}},
        CorpusRow{"Sample",
                  "rtfjs_sample.rtf",
                  {u"Hi! I’m a test file. This is some bold text"_qs, u"Cell 1\tCell 2"_qs,
                   u"This para has a footnote."_qs},
                  {u"hidden"_qs}},
        CorpusRow{"SimplePng", "rtfjs_simplepng.rtf", {}, {u"89504e47"_qs, u"pngblip"_qs}},
        CorpusRow{"SuperscriptSubscript",
                  "rtfjs_superscript-subscript.rtf",
                  {u"Normalsupersub and normal once again."_qs},
                  {}},
        CorpusRow{"Issue33",
                  "rtfpipe_Issue33.rtf",
                  {u"Flydende/pastøse produkter med kodenummer: 0-3 eller 00-3 (1993)."_qs,
                   u"BEMÆRK\tLæs denne brugsanvisning"_qs},
                  {}},
        CorpusRow{"Test01",
                  "rtfpipe_Test01.rtf",
                  {u"Hellou RTF World"_qs, u"[A] == [A] == [A] == [A]"_qs,
                   u"Unicode: [Γ] - ANSI-fallback: [G]"_qs, u"same but different: \"[Γ]\""_qs,
                   u"something to ignore: visible."_qs},
                  {u"should not appear"_qs, u"this neither"_qs, u"[Normal]"_qs}},
        CorpusRow{"Minimal", "rtfpipe_minimal.rtf", {u"foobar"_qs}, {}},
        CorpusRow{"NestedTableReport",
                  "rtfpipe_nested_table_report.rtf",
                  {u"\u00A0\u00B7 List item one."_qs,
                   u"Comment Date\tComment By\tApproval Workflow Comments"_qs,
                   u"07/13/2018\tJohn Doe"_qs},
                  {u"Sample Report"_qs}},
        // Its only text sits inside an embedded object, after picture data in \bin.
        CorpusRow{"BinControlWord", "testBinControlWord.rtf", {}, {u"ÿ"_qs, u"PBrush"_qs}},
        CorpusRow{"Ms932",
                  "testRTF-ms932.rtf",
                  {u"Hello\nこんにちは\nTest\nテスト"_qs},
                  {u"タイトル"_qs, u"shinsuke"_qs}},
        CorpusRow{"HyperlinkInHtml",
                  "testRTFHyperlink.rtf",
                  {u"read answers to our most frequently asked questions"_qs},
                  {u"HYPERLINK"_qs, u"<BODY"_qs}},
        CorpusRow{"InvalidUnicode",
                  "testRTFInvalidUnicode.rtf",
                  {u"Unpaired hi \uFFFD here"_qs, u"Unpaired lo \uFFFD here"_qs,
                   u"Mismatched pair \uFFFD\uFFFD here"_qs},
                  {}},
        CorpusRow{"Japanese",
                  "testRTFJapanese.rtf",
                  {u"ゾルゲと尾崎、淡々と最期"_qs, u"渡部富哉さん（東京都三鷹市）"_qs,
                   u"連合国軍総司令部（ＧＨＱ）"_qs},
                  {u"\uFFFD"_qs}},
        CorpusRow{"RegularImages",
                  "testRTFRegularImages.rtf",
                  {u"Duck: \uFFFCcat: \uFFFC"_qs}, // each picture once
                  {u"ffd8ff"_qs, u"jpegblip"_qs}},
        CorpusRow{"TableCellSeparation",
                  "testRTFTableCellSeparation.rtf",
                  {u"a\tb\nc\td\nä\të\nö\tü"_qs},
                  {}},
        CorpusRow{"UnicodeGothic", "testRTFUnicodeGothic.rtf", {u"𐌲𐌿𐍄𐌹𐍃𐌺"_qs}, {}},
        CorpusRow{"WindowsCodepage1250",
                  "testRTFWindowsCodepage1250.rtf",
                  {u"zażółć gęślą jaźń\nZAŻÓŁĆ GĘŚLĄ JAŹŃ"_qs},
                  {}}),
    RowName);

} // namespace
