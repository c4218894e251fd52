// The second look at the detector's answer: half-width katakana Shift_JIS and
// UTF-16 without a byte-order mark, and the samples that must keep their answer.

#include "text/EncodingFallback.h"

#include "preview/Conversion.h"
#include "text/CodePage.h"
#include "text/EncodeDetect.h"

#include "support/Encode.h"
#include <QFile>

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace quillet;

namespace {

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(QUILLET_FIXTURES "/encodings/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Little-endian integers: a NUL in every odd position, but no text.
QByteArray SmallIntegers() {
    QByteArray bytes;
    for (int i = 1; i <= 64; ++i)
        bytes += QByteArray(1, char(i)) + QByteArray(1, '\0');
    return bytes;
}

// A binary header: a few NULs among other bytes, at both parities.
QByteArray ScatteredZeros() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i % 37 == 0 ? 0 : (i * 73 + 11) & 0xFF);
    return bytes;
}

// UTF-16LE text of 1023 bytes: the last unit is cut in half.
QByteArray OddLengthUtf16() {
    QString text;
    while (text.size() < 520)
        text += QStringLiteral("日本語とASCII, ");
    return Encode(text, "UTF-16LE").left(1023);
}

// A longer UTF-16BE text whose first 1024 bytes end inside a surrogate pair.
QByteArray SampleCutInPair() {
    QString text;
    while (text.size() < 511)
        text += QStringLiteral("a");
    text += QStringLiteral("😀 after");
    return Encode(text, "UTF-16BE").left(EncodingSampleLimit);
}

struct SettleCase {
    const char* label;
    QByteArray sample;
    int detected; // what the detector's own rules say: pinned, so the row shows the change
    int settled;
};

const SettleCase SettleCases[] = {
    {"katakana_only_sjis_csv", Fixture("quillet_kana_ledger_sjis.csv"), EncodingUnknown,
     EncodingShiftJis},
    // C0 9F is UTF-8 to the scan (overlong forms pass) but not valid UTF-8: ﾀ and a cut lead.
    {"overlong_utf8_by_scan_is_sjis_kana", Hex("c0 9f"), EncodingUtf8, EncodingShiftJis},
    {"ascii", QByteArray("Hello, world\r\n"), EncodingUnknown, EncodingUnknown},
    {"utf8_japanese", Encode(QStringLiteral("日本語のテキスト\r\n"), "UTF-8"), EncodingUtf8,
     EncodingUtf8},
    // Valid UTF-8 whose bytes are also Shift_JIS with katakana stays UTF-8.
    {"utf8_halfwidth_katakana", Encode(QStringLiteral("ｶﾀｶﾅ"), "UTF-8"), EncodingUtf8,
     EncodingUtf8},
    {"eucjp_japanese", Encode(QStringLiteral("日本語のテキスト\r\n"), "EUC-JP"), EncodingEucJp,
     EncodingEucJp},
    // Katakana in pairs is well-formed EUC-JP with a score: ambiguous, the rules decide.
    {"katakana_pairs_read_as_eucjp", Encode(QStringLiteral("ｶﾅ,ﾃｽﾄ"), "CP932"), EncodingEucJp,
     EncodingEucJp},
    {"sjis_kanji", Encode(QStringLiteral("日本語のﾃｷｽﾄ"), "CP932"), EncodingShiftJis,
     EncodingShiftJis},
    {"utf16le_ascii", Fixture("quillet_ascii_utf16le_nomark.txt"), EncodingUnknown,
     EncodingUtf16Le},
    {"utf16be_ascii", Fixture("quillet_ascii_utf16be_nomark.txt"), EncodingUnknown,
     EncodingUtf16Be},
    {"utf16le_japanese", Fixture("quillet_japanese_utf16le_nomark.txt"), EncodingShiftJis,
     EncodingUtf16Le},
    {"utf16be_japanese", Fixture("quillet_japanese_utf16be_nomark.txt"), EncodingShiftJis,
     EncodingUtf16Be},
    {"utf16le_mixed", Encode(QStringLiteral("Quillet 日本語 test 123\r\n"), "UTF-16LE"),
     EncodingShiftJis, EncodingUtf16Le},
    {"utf16be_mixed", Encode(QStringLiteral("Quillet 日本語 test 123\r\n"), "UTF-16BE"),
     EncodingShiftJis, EncodingUtf16Be},
    {"utf16le_odd_length", OddLengthUtf16(), EncodingShiftJis, EncodingUtf16Le},
    {"utf16be_cut_in_surrogate_pair", SampleCutInPair(), EncodingUnknown, EncodingUtf16Be},
    {"binary_scattered_zeros", ScatteredZeros(), EncodingUnknown, EncodingUnknown},
    {"binary_zero_every_other_byte", SmallIntegers(), EncodingUnknown, EncodingUnknown},
    {"ascii_with_one_stray_zero", QByteArray("abc\0def", 7), EncodingUnknown, EncodingUnknown},
    {"ascii_lines_with_stray_zeros", QByteArray("a\0b line\r\nnex\0t line\r\n", 23),
     EncodingUnknown, EncodingUnknown},
    {"marked_utf16le_stays", Hex("ff fe 41 00 42 00"), EncodingUtf16Le, EncodingUtf16Le},
    {"marked_utf8_stays", Hex("ef bb bf b6 c5"), EncodingUtf8Bom, EncodingUtf8Bom},
};

void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.label;
}

class SettleEncoding : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleEncoding, CorrectsOnlyWhatIsPlainlyWrong) {
    const SettleCase& c = GetParam();
    ASSERT_FALSE(c.sample.isEmpty());
    const int detected = DetectBufferEncoding(c.sample);
    EXPECT_EQ(detected, c.detected);
    EXPECT_EQ(SettleDetectedEncoding(c.sample, detected), c.settled);
}

INSTANTIATE_TEST_SUITE_P(EncodingFallback, SettleEncoding, ::testing::ValuesIn(SettleCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace

// The settled results reach the decoder and the converter through the existing tables.
TEST(EncodingFallback, NewAnswersMapToCodePageAndConverterOption) {
    EXPECT_EQ(CodePageForEncoding(EncodingShiftJis), CP_SHIFT_JIS);
    EXPECT_EQ(CodePageForEncoding(EncodingUtf16Le), CP_UTF16LE);
    EXPECT_EQ(CodePageForEncoding(EncodingUtf16Be), CP_UTF16BE);
    EXPECT_EQ(ConverterOption(EncodingShiftJis), QStringLiteral("-s"));
    EXPECT_EQ(ConverterOption(EncodingUtf16Le), QStringLiteral("-u"));
}

TEST(EncodingFallback, KatakanaLedgerDecodesToItsText) {
    const QByteArray sample = Fixture("quillet_kana_ledger_sjis.csv");
    const int settled = SettleDetectedEncoding(sample, DetectBufferEncoding(sample));
    EXPECT_EQ(DecodeDetectedText(sample, settled),
              QStringLiteral("ﾌﾘｶﾞﾅ,ｷﾝｶﾞｸ\r\nﾔﾏﾀﾞ ﾀﾛｳ,12000\r\nｽｽﾞｷ ﾊﾅｺ,8500\r\n"));
}
