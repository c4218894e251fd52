/*
 * Covers the guessing of a text's encoding from its bytes, from single scans up to whole files,
 * and the decoding that follows. Byte-order marks and escape sequences are decided first;
 * otherwise four scans each give a verdict and a score, and the tables record how these combine.
 * Later parts feed the same detector from a stream, from texts encoded on the spot and from sample
 * files that are compared with a UTF-8 twin. The last part runs exhaustive and random bytes
 * through it, where no exact answer is known and only general rules can be checked.
 */
#include "text/EncodeDetect.h"

#include "text/CodePage.h"

#include "support/Encode.h"
#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quillet;

namespace {

// The tables can therefore write bytes as spaced pairs, and an empty string gives an empty sample.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex); // spaces between the bytes are skipped
}

// A file that cannot be opened is recorded as a failure but does not stop the caller, which then
// gets an empty array; callers that need content have to check for it.
QByteArray ReadFixture(const char* name) {
    QFile file(QStringLiteral(QUILLET_FIXTURES "/encodings/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Works for any row type with a label. The labels become test names, so they must be unique within
// a table and made of letters, digits and underscores.
const auto ByLabel = [](const auto& info) { return std::string(info.param.label); };

} // namespace

// --- Classification of byte arrays --------------------------------------------------------

struct BufferCase {
    const char* label;
    const char* hex;
    // A set of Skip bits; 0 leaves every test on, and 0x3f switches all six off.
    quint8 skip;
    int expected;
};

class DetectBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(DetectBuffer, Classifies) {
    const BufferCase& c = GetParam();
    EXPECT_EQ(DetectBufferEncoding(Hex(c.hex), c.skip), c.expected) << c.hex;
}

// The highest score wins, but only if it stands alone and its scan found the sample well-formed.
// For "e3 81 82 e3 81" the UTF-8 scan breaks off with 3, while Shift_JIS reads two pairs for 4 and
// wins. For "e0 a1 fd" Shift_JIS fails with 2 and EUC-JP passes with 2, so the tie gives
// EncodingUnknown, until one of them is skipped. Plain ASCII scores nothing and stays unknown.
INSTANTIATE_TEST_SUITE_P(
    EncodeDetect, DetectBuffer,
    ::testing::Values(
        BufferCase{"empty", "", 0, EncodingUnknown},
        BufferCase{"ascii_abc_scores_nothing", "61 62 63", 0, EncodingUnknown},
        // Byte-order marks, the longer ones first.
        BufferCase{"utf16le_mark_alone", "ff fe", 0, EncodingUtf16Le},
        BufferCase{"utf16le_mark_and_text", "ff fe 42 30", 0, EncodingUtf16Le},
        BufferCase{"utf32le_mark", "ff fe 00 00", 0, EncodingUtf32Le},
        BufferCase{"utf16le_mark_then_u0000_reads_as_utf32le", "ff fe 00 00 41 00", 0,
                   EncodingUtf32Le},
        BufferCase{"utf16be_mark", "fe ff 30 42", 0, EncodingUtf16Be},
        BufferCase{"utf32be_mark", "00 00 fe ff", 0, EncodingUtf32Be},
        BufferCase{"utf32be_mark_cut_is_no_mark", "00 00 fe", 0, EncodingUnknown},
        BufferCase{"utf8_mark", "ef bb bf", 0, EncodingUtf8Bom},
        BufferCase{"utf8_mark_cut_is_no_mark", "ef bb", 0, EncodingUnknown},
        BufferCase{"mark_wins_over_escape", "ef bb bf 1b 24 42", 0, EncodingUtf8Bom},
        // ISO-2022-JP escape sequences.
        BufferCase{"escape_ascii", "1b 28 42", 0, EncodingIso2022Jp},
        BufferCase{"escape_jis_roman", "1b 28 4a", 0, EncodingIso2022Jp},
        BufferCase{"escape_halfwidth_katakana", "1b 28 49", 0, EncodingIso2022Jp},
        BufferCase{"escape_jis_c_6226", "1b 24 40", 0, EncodingIso2022Jp},
        BufferCase{"escape_jis_x_0208", "1b 24 42", 0, EncodingIso2022Jp},
        BufferCase{"escape_jis_x_0212", "1b 24 28 44", 0, EncodingIso2022Jp},
        BufferCase{"escape_jis_x_0208_1990", "1b 26 40 1b 24 42", 0, EncodingIso2022Jp},
        BufferCase{"escape_after_ascii_text", "61 62 0d 0a 1b 24 42 30 21", 0, EncodingIso2022Jp},
        BufferCase{"escape_cut_by_end", "1b 24 28", 0, EncodingUnknown},
        BufferCase{"escape_long_form_cut_by_end", "1b 26 40 1b 24", 0, EncodingUnknown},
        BufferCase{"escape_unknown_final_byte", "1b 24 41", 0, EncodingUnknown},
        BufferCase{"eight_bit_after_escape_ignored", "1b 24 42 ff", 0, EncodingIso2022Jp},
        // The escape after an 8-bit byte is no ISO-2022-JP: the scans decide.
        BufferCase{"escape_after_8bit_byte", "82 a0 1b 28 42", 0, EncodingShiftJis},
        BufferCase{"escape_after_8bit_byte_undecided", "80 1b 28 42", 0, EncodingUnknown},
        // Scans.
        BufferCase{"sjis_hiragana_a", "82 a0", 0, EncodingShiftJis},
        BufferCase{"eucjp_hiragana_a", "a4 a2", 0, EncodingEucJp},
        BufferCase{"utf8_hiragana_a", "e3 81 82", 0, EncodingUtf8},
        BufferCase{"utf8_cut_char_loses_to_sjis", "e3 81 82 e3 81", 0, EncodingShiftJis},
        BufferCase{"utf8_cut_four_byte_char", "f0 9f", 0, EncodingShiftJis},
        BufferCase{"utf8_overlong_accepted", "c0 80", 0, EncodingUtf8},
        BufferCase{"utf8_encoded_surrogate_accepted", "ed a0 80", 0, EncodingUtf8},
        BufferCase{"utf8_above_u10ffff_accepted", "f4 90 80 80", 0, EncodingUtf8},
        BufferCase{"eucjp_three_byte_char", "8f a1 a1", 0, EncodingEucJp},
        BufferCase{"eucjp_cut_three_byte_char_accepted", "a4 a2 a4 a2 8f a1", 0, EncodingEucJp},
        BufferCase{"eucjp_cut_three_byte_char_bad_trail", "a4 a2 a4 a2 8f 41", 0, EncodingUnknown},
        // Half-width katakana after single shift 2 are also Shift_JIS pairs of equal score.
        BufferCase{"eucjp_halfwidth_katakana_ties_sjis", "8e b6 8e c0", 0, EncodingUnknown},
        BufferCase{"utf7_a_plus_b", "61 2b 62", 0, EncodingUtf7},
        BufferCase{"utf7_space_inside_shift", "61 2b 62 20 78", 0, EncodingUnknown},
        BufferCase{"utf7_equals_is_direct_optional", "31 2b 31 3d 32", 0, EncodingUnknown},
        BufferCase{"utf7_closed_then_ascii", "61 2b 4d 45 45 2d 20 62", 0, EncodingUtf7},
        // A failed scan's partial score still counts: each of these ties or beats the
        // only well-formed scan, and switching the failed scan off lets the other win.
        BufferCase{"sjis_partial_ties_eucjp", "e0 a1 fd", 0, EncodingUnknown},
        BufferCase{"sjis_partial_off", "e0 a1 fd", SkipShiftJis, EncodingEucJp},
        BufferCase{"eucjp_partial_ties_sjis", "a4 a2 82 a0", 0, EncodingUnknown},
        BufferCase{"eucjp_partial_off", "a4 a2 82 a0", SkipEucJp, EncodingShiftJis},
        BufferCase{"utf8_partial_ties_sjis", "f0 9f 98 80 a1", 0, EncodingUnknown},
        BufferCase{"utf8_partial_off", "f0 9f 98 80 a1", SkipUtf8, EncodingShiftJis},
        BufferCase{"utf7_partial_beats_sjis", "2b 41 41 41 41 82 a0", 0, EncodingUnknown},
        BufferCase{"utf7_partial_off", "2b 41 41 41 41 82 a0", SkipUtf7, EncodingShiftJis},
        // Each skip bit switches its test off.
        BufferCase{"skip_sjis", "82 a0", SkipShiftJis, EncodingUnknown},
        BufferCase{"skip_eucjp", "a4 a2", SkipEucJp, EncodingUnknown},
        BufferCase{"skip_utf8", "e3 81 82", SkipUtf8, EncodingShiftJis},
        BufferCase{"skip_escape", "1b 28 42", SkipIso2022Jp, EncodingUnknown},
        BufferCase{"skip_mark_utf16le", "ff fe 42 30", SkipByteOrderMark, EncodingUnknown},
        BufferCase{"skip_mark_utf8_scanned", "ef bb bf e3 81 82", SkipByteOrderMark, EncodingUtf8},
        BufferCase{"skip_utf7", "61 2b 62", SkipUtf7, EncodingUnknown},
        BufferCase{"skip_other_bits_keep_winner", "82 a0",
                   SkipEucJp | SkipUtf8 | SkipIso2022Jp | SkipByteOrderMark | SkipUtf7,
                   EncodingShiftJis},
        BufferCase{"skip_all", "ff fe 00 00", 0x3f, EncodingUnknown}),
    ByLabel);

// --- The scans' own verdicts and scores ---------------------------------------------------

enum class Scanner { ShiftJis, EucJp, Utf8, Utf7 };

// One scan's expected verdict and score for a sample. The detector's answer hides both, so they
// are checked here on their own.
struct ScanCase {
    const char* label;
    Scanner scanner;
    const char* hex;
    bool wellFormed;
    // Also meaningful when wellFormed is false: it is then the score gathered before the bad byte,
    // which still takes part in the comparison of the scans.
    qint64 score;
};

class ScanScore : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanScore, VerdictAndScore) {
    const ScanCase& c = GetParam();
    const QByteArray bytes = Hex(c.hex);
    EncodingScan scan;
    // The scan is called directly, with no mark or escape test before it, so "ef bb" can be given
    // to three of them although it begins a UTF-8 mark.
    switch (c.scanner) {
    case Scanner::ShiftJis:
        scan = ScanShiftJis(bytes);
        break;
    case Scanner::EucJp:
        scan = ScanEucJp(bytes);
        break;
    case Scanner::Utf8:
        scan = ScanUtf8(bytes);
        break;
    case Scanner::Utf7:
        scan = ScanUtf7(bytes);
        break;
    }
    EXPECT_EQ(scan.wellFormed, c.wellFormed) << c.hex;
    EXPECT_EQ(scan.score, c.score) << c.hex;
}

// A multi-byte character scores its length: 2 for a pair, 3 for the long EUC-JP form, up to 4 in
// UTF-8. Single half-width katakana score nothing in Shift_JIS. In UTF-7 the opening "+" and each
// base64 character score 2, so "2b 41 41 41 2d" gives 4 x 2 = 8 and its closing hyphen adds
// nothing. A lead byte alone at the end is accepted without a score, while a UTF-8 character cut
// later is not.
INSTANTIATE_TEST_SUITE_P(
    EncodeDetect, ScanScore,
    ::testing::Values(
        ScanCase{"sjis_ef_bb", Scanner::ShiftJis, "ef bb", true, 2},
        ScanCase{"sjis_halfwidth_katakana_single", Scanner::ShiftJis, "a4 a2", true, 0},
        ScanCase{"sjis_lead_at_end_no_score", Scanner::ShiftJis, "e3 81 82", true, 2},
        ScanCase{"sjis_partial_before_invalid_lead", Scanner::ShiftJis, "e0 a1 fd", false, 2},
        ScanCase{"sjis_bad_trail", Scanner::ShiftJis, "82 a0 82 7f", false, 2},
        ScanCase{"sjis_invalid_leads", Scanner::ShiftJis, "a0", false, 0},
        ScanCase{"eucjp_ef_bb", Scanner::EucJp, "ef bb", true, 2},
        ScanCase{"eucjp_partial_before_invalid_lead", Scanner::EucJp, "a4 a2 82 a0", false, 2},
        ScanCase{"eucjp_three_byte_scores_3", Scanner::EucJp, "8f a1 fe", true, 3},
        ScanCase{"eucjp_cut_three_byte_no_score", Scanner::EucJp, "a4 a2 8f a1", true, 2},
        ScanCase{"eucjp_ss2_trail_above_katakana", Scanner::EucJp, "8e e0", false, 0},
        ScanCase{"utf8_ef_bb_cut", Scanner::Utf8, "ef bb", false, 0},
        ScanCase{"utf8_partial_before_cut_char", Scanner::Utf8, "e3 81 82 e3 81", false, 3},
        ScanCase{"utf8_partial_before_bad_lead", Scanner::Utf8, "f0 9f 98 80 a1", false, 4},
        ScanCase{"utf8_lead_at_end_no_score", Scanner::Utf8, "c3 a9 e3", true, 2},
        ScanCase{"utf8_f7_lead_accepted", Scanner::Utf8, "f7 bf bf bf", true, 4},
        ScanCase{"utf8_f8_invalid", Scanner::Utf8, "f8 80 80 80 80", false, 0},
        ScanCase{"utf7_plus_and_base64_score", Scanner::Utf7, "61 2b 62", true, 4},
        ScanCase{"utf7_closing_hyphen_scores_nothing", Scanner::Utf7, "2b 41 41 41 2d", true, 8},
        ScanCase{"utf7_plus_inside_is_base64", Scanner::Utf7, "2b 41 2b 42", true, 8},
        ScanCase{"utf7_hyphen_outside_no_score", Scanner::Utf7, "61 2d 62", true, 0},
        ScanCase{"utf7_line_break_inside", Scanner::Utf7, "2b 41 41 0a", false, 6},
        ScanCase{"utf7_partial_before_direct_optional", Scanner::Utf7, "31 2b 31 3d 32", false, 4},
        ScanCase{"utf7_partial_before_8bit", Scanner::Utf7, "2b 41 41 41 41 82 a0", false, 10},
        ScanCase{"utf7_control_bytes_outside", Scanner::Utf7, "00 09 0d 0a 7f", true, 0}),
    ByLabel);

// These bytes stand outside a shift sequence. "+" is not among them because it would open one and
// be judged by other rules.
TEST(EncodeDetectUtf7, DirectOptionalSetBoundaries) {
    struct Row {
        char byte;
        bool wellFormed;
    };
    // Bytes just inside and just outside each range of the set.
    const Row rows[] = {{' ', true},  {'!', false},  {'&', false}, {'\'', true}, {')', true},
                        {'*', false}, {',', true},   {'.', true},  {'/', true},  {':', true},
                        {';', false}, {'>', false},  {'?', true},  {'@', false}, {'Z', true},
                        {'[', false}, {'\\', false}, {'`', false}, {'z', true},  {'{', false},
                        {'~', false}, {'\x7f', true}};
    for (const Row& r : rows) {
        // The letter in front is itself allowed and leaves the scan outside a shift, so the
        // verdict depends on the added byte alone.
        const QByteArray outside = QByteArray("a") + r.byte;
        EXPECT_EQ(ScanUtf7(outside).wellFormed, r.wellFormed) << int(r.byte);
    }
}

TEST(EncodeDetectScans, ScanLeftAloneStillNeedsWellFormedSample) {
    // Every other test switched off reports ill-formed with score 0: the remaining scan
    // wins on any positive score, but only on a well-formed sample.
    EXPECT_EQ(DetectBufferEncoding(Hex("e3 81 82 e3 81"), 0x3f & ~SkipUtf8), EncodingUnknown);
    // Clearing one bit of 0x3f leaves just that test on. Shift_JIS reads two half-width katakana
    // and one pair here, a score of 2. With all tests on, the 2 points EUC-JP gathers before
    // failing would tie with it.
    EXPECT_EQ(DetectBufferEncoding(Hex("a4 a2 82 a0"), 0x3f & ~SkipShiftJis), EncodingShiftJis);
}

// --- The stream variant ---------------------------------------------------------------

namespace {

// A memory stream that counts its reads.
class CountingBuffer : public QBuffer {
public:
    // Lets a test tell an empty stream that was recognised by its size from one that was read and
    // gave nothing.
    int reads = 0;

protected:
    // Every read of the stream that reaches the device goes through this virtual method, so
    // counting here needs no change to the detector.
    qint64 readData(char* data, qint64 maxSize) override {
        ++reads;
        return QBuffer::readData(data, maxSize);
    }
};

} // namespace

// A stream's content in three parts, where it stands at the start, the sample limit, and the
// expected result and end position. The ASCII parts score nothing, so they move the hex bytes
// about without changing the answer.
struct StreamCase {
    const char* label;
    qsizetype asciiBefore; // 'a' bytes before the hex bytes
    const char* hex;
    qsizetype asciiAfter;
    qint64 startPos;
    qint32 limit;
    int expected;
    qint64 positionAfter;
};

class DetectStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DetectStream, SamplesAndClassifies) {
    const StreamCase& c = GetParam();
    // The stream keeps a pointer to this array and not a copy, so the array is declared first and
    // outlives it.
    QByteArray content =
        QByteArray(c.asciiBefore, 'a') + Hex(c.hex) + QByteArray(c.asciiAfter, 'a');
    CountingBuffer stream;
    stream.setBuffer(&content);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // Puts the stream somewhere other than its beginning in one row, to show that sampling starts
    // at zero regardless.
    ASSERT_TRUE(stream.seek(c.startPos));
    EXPECT_EQ(DetectEncoding(stream, c.limit), c.expected);
    // The detector leaves the stream just after the sample and does not restore the old position;
    // a caller that wants the text has to seek back first.
    EXPECT_EQ(stream.pos(), c.positionAfter);
    if (content.isEmpty()) {
        EXPECT_EQ(stream.reads, 0);
    }
}

// With a limit of 1024 the two telling bytes at 1500 are outside the sample, so the answer is
// unknown and the stream stops at 1024. A limit of zero, below zero or above the size takes the
// whole stream and ends at 1502. Starting at 1000 with a limit of 2 still finds the pair at the
// beginning and ends at 2. A sample of one byte is too short for a mark.
INSTANTIATE_TEST_SUITE_P(
    EncodeDetect, DetectStream,
    ::testing::Values(
        StreamCase{"empty_stream_not_read", 0, "", 0, 0, 1024, EncodingUnknown, 0},
        StreamCase{"ten_bytes_limit_1024", 0, "82 a0", 8, 0, 1024, EncodingShiftJis, 10},
        StreamCase{"limit_cuts_sample", 1500, "82 a0", 0, 0, 1024, EncodingUnknown, 1024},
        StreamCase{"limit_zero_takes_all", 1500, "82 a0", 0, 0, 0, EncodingShiftJis, 1502},
        StreamCase{"limit_negative_takes_all", 1500, "82 a0", 0, 0, -1, EncodingShiftJis, 1502},
        StreamCase{"limit_equal_to_size", 1500, "82 a0", 0, 0, 1502, EncodingShiftJis, 1502},
        StreamCase{"limit_above_size_takes_all", 1500, "82 a0", 0, 0, 5000, EncodingShiftJis, 1502},
        StreamCase{"sample_starts_at_zero", 0, "82 a0", 1500, 1000, 2, EncodingShiftJis, 2},
        StreamCase{"one_byte_is_no_mark", 0, "ff fe", 0, 0, 1, EncodingUnknown, 1}),
    ByLabel);

// --- Code pages and decoding ----------------------------------------------------------

TEST(EncodeDetectCodePage, EveryResultHasItsCodePage) {
    // The last four rows are the fallback: an undetermined result and numbers outside the
    // detector's range are read as UTF-8. Both forms of UTF-8 share one code page, since the mark
    // is dealt with when decoding.
    const std::pair<int, int> rows[] = {{EncodingShiftJis, 932},
                                        {EncodingEucJp, 51932},
                                        {EncodingIso2022Jp, 50220},
                                        {EncodingUtf16Le, 1200},
                                        {EncodingUtf16Be, 1201},
                                        {EncodingUtf8, 65001},
                                        {EncodingUtf8Bom, 65001},
                                        {EncodingUtf32Le, 12000},
                                        {EncodingUtf32Be, 12001},
                                        {EncodingUtf7, 65000},
                                        {EncodingUnknown, 65001},
                                        {10, 65001},
                                        {-2, 65001},
                                        {1000, 65001}};
    for (const auto& [result, codePage] : rows)
        EXPECT_EQ(CodePageForEncoding(result), codePage) << result;
}

// Bytes with the detector result they are to be decoded under. The result is given and not
// detected, so a fault in detection cannot show up here.
struct DecodeCase {
    const char* label;
    const char* hex;
    int result;
    const char16_t* text;
};

class DecodeDetected : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeDetected, DropsOneLeadingMark) {
    const DecodeCase& c = GetParam();
    // Not QString::fromUtf16: it would take a leading U+FEFF for a byte-order mark.
    EXPECT_EQ(DecodeDetectedText(Hex(c.hex), c.result), QStringView(c.text).toString());
}

// Just one mark is dropped and only at the start: "ff fe ff fe 42 30" keeps the second as U+FEFF
// before the letter, and a mark after "a" stays as well. The mark's length depends on the
// encoding, two bytes for UTF-16, three for UTF-8 and four for UTF-32. The multi-byte rows lead to
// the same letter, which makes a wrong code page easy to spot.
INSTANTIATE_TEST_SUITE_P(
    EncodeDetect, DecodeDetected,
    ::testing::Values(
        DecodeCase{"empty", "", EncodingUnknown, u""},
        DecodeCase{"ascii_undetermined_reads_utf8", "61 62", EncodingUnknown, u"ab"},
        DecodeCase{"utf8_mark_dropped", "ef bb bf e3 81 82", EncodingUtf8Bom, u"あ"},
        DecodeCase{"only_one_mark_dropped", "ff fe ff fe 42 30", EncodingUtf16Le, u"\uFEFFあ"},
        DecodeCase{"mark_inside_kept", "61 ef bb bf", EncodingUtf8, u"a\uFEFF"},
        DecodeCase{"utf16le_mark_dropped", "ff fe 42 30", EncodingUtf16Le, u"あ"},
        DecodeCase{"utf16be_mark_dropped", "fe ff 30 42", EncodingUtf16Be, u"あ"},
        DecodeCase{"utf32le_mark_dropped", "ff fe 00 00 42 30 00 00", EncodingUtf32Le, u"あ"},
        DecodeCase{"utf32be_mark_dropped", "00 00 fe ff 00 00 30 42", EncodingUtf32Be, u"あ"},
        DecodeCase{"sjis", "82 a0", EncodingShiftJis, u"あ"},
        DecodeCase{"eucjp", "a4 a2", EncodingEucJp, u"あ"},
        DecodeCase{"iso2022jp", "1b 24 42 24 22 1b 28 42", EncodingIso2022Jp, u"あ"},
        DecodeCase{"utf7", "2b 4d 45 49 2d", EncodingUtf7, u"あ"}),
    ByLabel);

// --- Texts encoded here -----------------------------------------------------------------

namespace {

// Has no half-width katakana, which ISO-2022-JP cannot express, so this is the text used for that
// encoding.
const char16_t* const CatText =
    u"吾輩は猫である。名前はまだ無い。\nどこで生れたかとんと見当がつかぬ。";
// Mixes ASCII, full-width and half-width characters and a CRLF. The half-width ones are single
// bytes in Shift_JIS, which score nothing there, but two-byte sequences in EUC-JP.
const char16_t* const PreviewText = u"Quillet で「プレビュー」を表示します。ｶﾀｶﾅ\r\n次の行。";

} // namespace

// A text and how to get its bytes: through a converter, or ready-made in ascii when converter is
// null. The mark's bytes go in front in either case.
struct OwnCase {
    const char* label;
    const char16_t* text;
    const char* converter; // nullptr: the bytes are given in ascii instead
    const char* markHex;
    const char* ascii;
    int expected;
    bool decodes; // the result is the text's own encoding
};

class OwnSample : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnSample, DetectedAndDecoded) {
    const OwnCase& c = GetParam();
    // Goes through QStringView because QString::fromUtf16 would treat a leading U+FEFF as a mark.
    const QString text = QStringView(c.text).toString();
    const QByteArray bytes =
        Hex(c.markHex) + (c.converter ? Encode(text, c.converter) : QByteArray(c.ascii));
    // The last row expects EncodingUnknown, which an empty sample would give as well, so without
    // this check it could pass with no text at all.
    ASSERT_FALSE(bytes.isEmpty());
    const int result = DetectBufferEncoding(bytes);
    EXPECT_EQ(result, c.expected) << bytes.toHex(' ').toStdString();
    // Where the detector does not find the text's own encoding, decoding by its result cannot give
    // the text back, so that row stops at the detection.
    if (c.decodes) {
        EXPECT_EQ(DecodeDetectedText(bytes, result), text);
    }
}

// The marked rows need their mark to be recognised, and the tables above show that it is decided
// before the scans. The unmarked ones must win by score. In the second UTF-7 row both shift
// sequences are closed with a hyphen before the line ends, and that is why it passes where the
// converter's own output does not.
INSTANTIATE_TEST_SUITE_P(
    EncodeDetect, OwnSample,
    ::testing::Values(
        OwnCase{"shift_jis", CatText, "CP932", "", nullptr, EncodingShiftJis, true},
        OwnCase{"shift_jis_halfwidth", PreviewText, "CP932", "", nullptr, EncodingShiftJis, true},
        OwnCase{"euc_jp", CatText, "EUC-JP-MS", "", nullptr, EncodingEucJp, true},
        OwnCase{"euc_jp_halfwidth", PreviewText, "EUC-JP-MS", "", nullptr, EncodingEucJp, true},
        OwnCase{"iso_2022_jp", CatText, "ISO-2022-JP", "", nullptr, EncodingIso2022Jp, true},
        OwnCase{"utf8", PreviewText, "UTF-8", "", nullptr, EncodingUtf8, true},
        OwnCase{"utf8_mark", PreviewText, "UTF-8", "ef bb bf", nullptr, EncodingUtf8Bom, true},
        OwnCase{"utf16le_mark", PreviewText, "UTF-16LE", "ff fe", nullptr, EncodingUtf16Le, true},
        OwnCase{"utf16be_mark", PreviewText, "UTF-16BE", "fe ff", nullptr, EncodingUtf16Be, true},
        OwnCase{"utf32le_mark", PreviewText, "UTF-32LE", "ff fe 00 00", nullptr, EncodingUtf32Le,
                true},
        OwnCase{"utf32be_mark", PreviewText, "UTF-32BE", "00 00 fe ff", nullptr, EncodingUtf32Be,
                true},
        OwnCase{"utf7", u"吾輩は猫である。名前はまだ無い。", nullptr, "",
                "+VD6PKTBvcyswZzBCMIswAlQNUk0wbzB+MGBxITBEMAI-", EncodingUtf7, true},
        OwnCase{"utf7_two_lines_closed", u"吾輩は猫である。\n名前はまだ無い。", nullptr, "",
                "+VD6PKTBvcyswZzBCMIswAg-\n+VA1STTBvMH4wYHEhMEQwAg-", EncodingUtf7, true},
        // The converter ends a shift sequence at the line break without a hyphen; the
        // scan takes only the hyphen as the end, so the sample is not UTF-7.
        OwnCase{"utf7_converter_line_break", CatText, "UTF-7", "", nullptr, EncodingUnknown,
                false}),
    ByLabel);

// --- Real samples -----------------------------------------------------------------------

struct SampleCase {
    // A sample file, the result expected for its first bytes and, where the decoding is checked
    // too, the file that holds the same text in UTF-8.
    const char* label;
    const char* file;
    int expected;                  // on the first 1024 bytes, as the text preview samples them
    const char* twin;              // the same text in UTF-8, compared when the result is right
    qsizetype twinLines = -1;      // compare only this many leading lines; -1: all of it
    const char* ownName = nullptr; // the twin names its own encoding where the sample names this
};

class RealSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(RealSample, DetectedAndDecoded) {
    const SampleCase& c = GetParam();
    QByteArray bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.isEmpty());
    QBuffer stream(&bytes);
    // Detection reads through a stream as a caller with a file would, whereas decoding below works
    // on all the bytes already in memory.
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    const int result = DetectEncoding(stream, EncodingSampleLimit);
    EXPECT_EQ(result, c.expected);
    // A file shorter than the limit is read to its end, a longer one exactly up to the limit.
    EXPECT_EQ(stream.pos(), qMin<qint64>(bytes.size(), EncodingSampleLimit));
    // Without a twin only the detection is checked. That covers the files that are UTF-8
    // themselves as well as those whose result is not their real encoding.
    if (!c.twin)
        return;
    QString want = QString::fromUtf8(ReadFixture(c.twin));
    // The whole file is decoded although only its beginning was sampled, so this also shows that
    // the sample's answer holds for the rest.
    QString got = DecodeDetectedText(bytes, result);
    if (c.ownName)
        want.replace(QStringLiteral("UTF-8"), QString::fromUtf8(c.ownName));
    // section counts from zero and includes its end, so 7 lines are the sections 0 to 6. Both
    // texts are cut the same way before they are compared.
    if (c.twinLines >= 0) {
        want = want.section(QLatin1Char('\n'), 0, c.twinLines - 1);
        got = got.section(QLatin1Char('\n'), 0, c.twinLines - 1);
    }
    EXPECT_EQ(got, want);
}

// Kept as a named array because the robustness test on prefixes goes through the same files; a
// file added here is picked up by both.
const SampleCase RealSamples[] = {
    SampleCase{"cpython_shift_jis", "cpython_shift_jis.txt", EncodingShiftJis,
               "cpython_shift_jis-utf8.txt"},
    // Code page 932 has no JIS X 0213 characters: only the lines before the last,
    // which holds them, decode to the twin.
    SampleCase{"cpython_shift_jisx0213", "cpython_shift_jisx0213.txt", EncodingShiftJis,
               "cpython_shift_jisx0213-utf8.txt", 7},
    SampleCase{"cpython_euc_jp", "cpython_euc_jp.txt", EncodingEucJp, "cpython_euc_jp-utf8.txt"},
    SampleCase{"cpython_euc_jisx0213", "cpython_euc_jisx0213.txt", EncodingEucJp,
               "cpython_euc_jisx0213-utf8.txt", 7},
    SampleCase{"cpython_iso2022_jp", "cpython_iso2022_jp.txt", EncodingIso2022Jp,
               "cpython_iso2022_jp-utf8.txt"},
    // Chinese and Korean double-byte text is well-formed EUC-JP by the lead and trail
    // ranges, so the rules take it for EUC-JP.
    SampleCase{"cpython_gb2312_reads_as_eucjp", "cpython_gb2312.txt", EncodingEucJp, nullptr},
    SampleCase{"cpython_euc_kr_reads_as_eucjp", "cpython_euc_kr.txt", EncodingEucJp, nullptr},
    // Big5 trail bytes below 0xA1 break EUC-JP, and Shift_JIS fails on its leads.
    SampleCase{"cpython_big5_undetermined", "cpython_big5.txt", EncodingUnknown, nullptr},
    SampleCase{"cpython_shift_jis_twin", "cpython_shift_jis-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"cpython_shift_jisx0213_twin", "cpython_shift_jisx0213-utf8.txt", EncodingUtf8,
               nullptr},
    SampleCase{"cpython_euc_jp_twin", "cpython_euc_jp-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"cpython_euc_jisx0213_twin", "cpython_euc_jisx0213-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"cpython_iso2022_jp_twin", "cpython_iso2022_jp-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"cpython_gb2312_twin", "cpython_gb2312-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"cpython_euc_kr_twin", "cpython_euc_kr-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"cpython_big5_twin", "cpython_big5-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"rashomon_shift_jis", "golang-text_rashomon-shift-jis.txt", EncodingShiftJis,
               "golang-text_rashomon-utf-8.txt"},
    SampleCase{"rashomon_euc_jp", "golang-text_rashomon-euc-jp.txt", EncodingEucJp,
               "golang-text_rashomon-utf-8.txt"},
    SampleCase{"rashomon_iso_2022_jp", "golang-text_rashomon-iso-2022-jp.txt", EncodingIso2022Jp,
               "golang-text_rashomon-utf-8.txt"},
    SampleCase{"rashomon_utf8", "golang-text_rashomon-utf-8.txt", EncodingUtf8, nullptr},
    // Without a byte-order mark nothing recognises UTF-16 or UTF-32: ASCII letters
    // with zero bytes between them score nothing.
    SampleCase{"candide_utf16le_no_mark", "golang-text_candide-utf-16le.txt", EncodingUnknown,
               nullptr},
    SampleCase{"candide_utf32be_no_mark", "golang-text_candide-utf-32be.txt", EncodingUnknown,
               nullptr},
    // Latin accents are neither Shift_JIS, EUC-JP nor UTF-8.
    SampleCase{"candide_windows1252", "golang-text_candide-windows-1252.txt", EncodingUnknown,
               nullptr},
    SampleCase{"candide_utf8", "golang-text_candide-utf-8.txt", EncodingUtf8, nullptr},
    SampleCase{"short_sjis", "encodingjs_encoding-sjis.txt", EncodingShiftJis,
               "encodingjs_encoding-utf8.txt", -1, "SJIS"},
    SampleCase{"short_eucjp", "encodingjs_encoding-eucjp.txt", EncodingEucJp,
               "encodingjs_encoding-utf8.txt", -1, "EUC-JP"},
    SampleCase{"short_jis", "encodingjs_encoding-jis.txt", EncodingIso2022Jp,
               "encodingjs_encoding-utf8.txt", -1, "JIS"},
    SampleCase{"short_utf8", "encodingjs_encoding-utf8.txt", EncodingUtf8, nullptr},
    SampleCase{"surrogate_pairs_utf8", "encodingjs_surrogate-pairs-utf8.txt", EncodingUtf8,
               nullptr},
    // Their reference decodes follow another decoder's rules for invalid sequences and
    // a few mappings, so only the detection is checked.
    SampleCase{"every_sjis_pair", "encoding_rs_shift_jis_in.txt", EncodingShiftJis, nullptr},
    SampleCase{"every_eucjp_pair", "encoding_rs_jis0208_in.txt", EncodingEucJp, nullptr},
    SampleCase{"every_iso2022jp_char", "encoding_rs_iso_2022_jp_in.txt", EncodingIso2022Jp,
               nullptr}};

INSTANTIATE_TEST_SUITE_P(EncodeDetect, RealSample, ::testing::ValuesIn(RealSamples), ByLabel);

// --- Robustness: no input crashes the detector or reads past the sample ----------------

namespace {

// Bytes that start or end marks, escapes, shift sequences and multi-byte characters.
const uchar Interesting[] = {0x00, 0x1B, 0x24, 0x26, 0x28, 0x2B, 0x2D, 0x40, 0x41, 0x42, 0x3D, 0x0A,
                             0x7F, 0x80, 0x81, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xBB, 0xBF, 0xC0, 0xDF,
                             0xE0, 0xE3, 0xEF, 0xF0, 0xF7, 0xF8, 0xFC, 0xFD, 0xFE, 0xFF};

// Classifies a copy in a heap block of exactly the sample's size, so that the address
// sanitizer sees any read past its end, and checks the answer against the scans.
void ExpectSane(const char* data, qsizetype size, quint8 skip = SkipNone) {
    // A QByteArray keeps a zero byte after its data, so a read one past the end would go unnoticed
    // there. This block has no such spare byte.
    const std::unique_ptr<char[]> exact(new char[static_cast<size_t>(size)]);
    std::copy(data, data + size, exact.get());
    // A view and not a copy, so the detector works directly on the block. A size of zero is
    // allowed and gives an empty view.
    const QByteArrayView sample(exact.get(), size);
    const int result = DetectBufferEncoding(sample, skip);
    // The range check relies on EncodingUnknown being the lowest result and EncodingUtf7 the
    // highest; a new encoding outside them needs these bounds changed. A failed ASSERT leaves just
    // this function, so the caller's loop goes on.
    ASSERT_GE(result, EncodingUnknown);
    ASSERT_LE(result, EncodingUtf7);
    // A scan's result means its scan found the sample well-formed.
    const std::pair<int, EncodingScan (*)(QByteArrayView)> scans[] = {
        {EncodingShiftJis, ScanShiftJis},
        {EncodingEucJp, ScanEucJp},
        {EncodingUtf8, ScanUtf8},
        {EncodingUtf7, ScanUtf7}};
    for (const auto& [code, scan] : scans) {
        // Results that come from a mark or an escape sequence are not in the list, so for them the
        // range is all that is checked.
        if (result == code) {
            ASSERT_TRUE(scan(sample).wellFormed) << result;
        }
    }
}

} // namespace

TEST(EncodeDetectRobustness, EveryOneAndTwoByteSample) {
    // The smallest case of all: no data, not even a pointer to it.
    ExpectSane(nullptr, 0);
    char pair[2];
    // Together the loops try 256 samples of one byte and 65536 of two, enough to meet each lead
    // byte with nothing after it and with every possible second byte.
    for (int a = 0; a < 256; ++a) {
        pair[0] = char(a);
        ExpectSane(pair, 1);
        for (int b = 0; b < 256; ++b) {
            pair[1] = char(b);
            ExpectSane(pair, 2);
        }
    }
}

TEST(EncodeDetectRobustness, RandomSamplesOfManyLengths) {
    // A fixed seed gives the same bytes on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> anyByte(0, 255);
    // The upper bound is included in what the distribution gives, hence the size minus one.
    std::uniform_int_distribution<size_t> pick(0, std::size(Interesting) - 1);
    // The short lengths cut multi-byte characters and escapes at many places; 1023 to 1025 lie
    // around the usual sample limit of 1024.
    const qsizetype lengths[] = {3, 4, 5, 6, 7, 8, 9, 16, 1023, 1024, 1025, 1500, 4096};
    std::vector<char> buffer;
    for (const qsizetype length : lengths) {
        // Eight short lengths take 4000 rounds each, while the five long ones get 150 because each
        // round fills and scans far more bytes.
        const int rounds = length <= 16 ? 4000 : 150;
        buffer.resize(static_cast<size_t>(length));
        for (int round = 0; round < rounds; ++round) {
            const bool biased = round % 2 == 1;
            for (char& c : buffer)
                c = char(biased ? Interesting[pick(random)] : anyByte(random));
            // The remainder runs from 0 to 63, which is every combination of the six skip bits.
            // Even 150 rounds go through them twice.
            ExpectSane(buffer.data(), length, quint8(round % 64));
        }
    }
}

TEST(EncodeDetectRobustness, EveryPrefixOfTheRealSamples) {
    for (const SampleCase& sample : RealSamples) {
        const QByteArray bytes = ReadFixture(sample.file);
        // Reaches past the 1024 bytes that the preview samples, so cuts on both sides of that
        // limit are tried without going through the long files completely.
        const qsizetype longest = qMin<qsizetype>(bytes.size(), 1100);
        // Starts at zero and includes the full length, so a character at any place within this
        // range gets cut at each of its bytes.
        for (qsizetype n = 0; n <= longest; ++n) {
            ExpectSane(bytes.constData(), n);
            // With marks and escapes switched off the scans have to judge the same bytes, among
            // them marks and escape sequences they would otherwise not get to see.
            ExpectSane(bytes.constData(), n, SkipByteOrderMark | SkipIso2022Jp);
        }
    }
}

TEST(EncodeDetectRobustness, StreamAgreesWithBuffer) {
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, std::size(Interesting) - 1);
    for (int round = 0; round < 300; ++round) {
        // Lengths grow by 7 and wrap at 1300, so they begin with an empty stream and fall on both
        // sides of the limits chosen below.
        QByteArray content(round * 7 % 1300, '\0');
        for (char& c : content)
            c = char(Interesting[pick(random)]);
        // Every third round uses 0, the others run from -20 up to 1070. Round 2 has 14 bytes and a
        // limit of -10, so all are taken; round 100 has 700 bytes and a limit of 480, so 480 are
        // taken.
        const qint32 limit = round % 3 == 0 ? 0 : round * 5 % 1100 - 20;
        QBuffer stream(&content);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        // The sampling rule written out a second time, independently of the detector: a positive
        // limit that fits is used, anything else means the whole content. If that rule changes,
        // this line must follow.
        const qsizetype taken = limit > 0 && limit <= content.size() ? limit : content.size();
        EXPECT_EQ(DetectEncoding(stream, limit), DetectBufferEncoding(content.first(taken)));
        // The position must equal the sample's length, for an empty stream as well.
        EXPECT_EQ(stream.pos(), taken);
    }
}
