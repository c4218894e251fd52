// The converter's plain-text decision and the option table.

#include "Convert.h"
#include "EncodingChoice.h"
#include "PlainText.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

namespace {

using namespace quillet;

// Tests how bytes are judged to be text, which encoding they are read in, and what kind of file
// they belong to. Most tests run a table of byte strings against a code page or an option.
// DecodesCleanly answers for one given code page, while ChooseEncoding weighs a byte-order mark,
// an XML declaration and the bytes themselves against a hint. CharacterBoundary then says where a
// block of a longer text can be cut, and KindOfFile decides between the readers.
struct TextCase {
    // Becomes part of the test's name, so it may hold letters, digits and underscores only and
    // must be unique in its table.
    const char* name;
    QByteArray bytes;
    int codePage;
    bool text;
};

class Xdoc2txtPlainTextDecision : public ::testing::TestWithParam<TextCase> {};

TEST_P(Xdoc2txtPlainTextDecision, DecodesCleanlyOrNot) {
    EXPECT_EQ(xdoc2txt::DecodesCleanly(GetParam().bytes, GetParam().codePage), GetParam().text);
}

// Rows with zero bytes pass a length, since a QByteArray made from a plain literal stops at the
// first zero. Some literals are split because a hexadecimal escape would swallow a following
// letter such as "a" or "E". The bytes EF BF BD are a valid U+FFFD, so finding that character in
// decoded text does not prove an error. In UTF-16 a zero unit is what counts against text.
INSTANTIATE_TEST_SUITE_P(
    Table, Xdoc2txtPlainTextDecision,
    ::testing::Values(TextCase{"ascii", "int main() { return 0; }\n", CP_SHIFT_JIS, true},
                      TextCase{"sjis", "\x93\xfa\x96\x7b\x8c\xea\r\n", CP_SHIFT_JIS, true},
                      TextCase{"sjisCutLeadByte", "\x93\xfa\x96", CP_SHIFT_JIS, false},
                      TextCase{"eucjp", "\xc6\xfc\xcb\xdc\xb8\xec", CP_EUC_JP, true},
                      TextCase{"eucjpCutLeadByte", "\xc6\xfc\xcb\xdc\xb8\xec\xa0", CP_EUC_JP,
                               false},
                      TextCase{"iso2022jp", "\x1b$BF|K\\8l\x1b(B", CP_ISO_2022_JP, true},
                      TextCase{"utf8", "\xe6\x97\xa5\xe6\x9c\xac", CP_UTF8, true},
                      TextCase{"utf8Replacement", "\xef\xbf\xbd ok", CP_UTF8, true},
                      TextCase{"utf8Invalid", "\xe6\x97 x", CP_UTF8, false},
                      TextCase{"nulByte", QByteArray("ab\0cd", 5), CP_SHIFT_JIS, false},
                      TextCase{"utf16le", QByteArray("\xe5\x65\x2c\x67", 4), CP_UTF16LE, true},
                      TextCase{"utf16leNulUnit", QByteArray("a\0\0\0", 4), CP_UTF16LE, false},
                      TextCase{"utf16leLoneSurrogate",
                               QByteArray("\x3d\xd8"
                                          "a\0",
                                          4),
                               CP_UTF16LE, false},
                      TextCase{"elfHeader",
                               QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0",
                                          8),
                               CP_UTF8, false},
                      TextCase{"pngHeader", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                               CP_SHIFT_JIS, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Xdoc2txtPlainText, AByteOrderMarkWinsOverTheOption) {
    struct Case {
        QByteArray head;
        int codePage;
        // Number of bytes to skip before the text starts; 0 when there is no mark.
        int mark;
    };
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has to
    // be tried first. Otherwise the result would be UTF-16LE with a length of 2. The last row has
    // no mark and keeps the hint.
    for (const Case& c :
         {Case{"\xEF\xBB\xBFx", CP_UTF8, 3}, Case{"\xFF\xFEx", CP_UTF16LE, 2},
          Case{"\xFE\xFFx", CP_UTF16BE, 2},
          Case{QByteArray("\xFF\xFE\0\0x\0\0\0", 8), CP_UTF32LE, 4},
          Case{QByteArray("\0\0\xFE\xFF\0\0\0x", 8), CP_UTF32BE, 4}, Case{"x", CP_EUC_JP, 0}}) {
        const xdoc2txt::TextEncoding e = xdoc2txt::ChooseEncoding(c.head, CP_EUC_JP);
        EXPECT_EQ(e.codePage, c.codePage) << c.head.toHex().constData();
        EXPECT_EQ(e.markLength, c.mark);
    }
}

struct ChoiceCase {
    const char* name;
    QByteArray head;
    // The code page the option stands for, kept when the bytes give no better answer.
    int hint;
    // True when the head is just the start of a longer file, so that a character broken off at its
    // end is not held against an encoding.
    bool cutOff;
    int codePage;
};

class Xdoc2txtEncodingChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Xdoc2txtEncodingChoice, ReadsTheEncodingTheBytesAreIn) {
    const ChoiceCase& c = GetParam();
    const xdoc2txt::TextEncoding e = xdoc2txt::ChooseEncoding(c.head, c.hint, c.cutOff);
    EXPECT_EQ(e.codePage, c.codePage) << c.head.toHex().constData();
    // No row begins with a mark, so the choice rests on the content and nothing is to be skipped.
    EXPECT_EQ(e.markLength, 0);
}

// The bytes 93 FA 0A 96 show what the cut flag does. 0x96 is a lead byte without its trail: in a
// cut head that is expected and Shift_JIS stands, but in a whole file it breaks Shift_JIS, and
// 0x93 and 0x96 are a quote and a dash in code page 1252. An XML declaration beats the hint as
// long as the bytes can be read as it says. For "1\0\0\0\n\0\0\0", a UTF-16 reading would contain
// zero units, so UTF-32 wins.
INSTANTIATE_TEST_SUITE_P(
    Table, Xdoc2txtEncodingChoice,
    ::testing::Values(
        ChoiceCase{"utf8UnderSjisHint", "{\"name\": \"Zo\xc3\xab\"}", CP_SHIFT_JIS, false, CP_UTF8},
        ChoiceCase{"hungarianUnderSjisHint", "h\xc5\xb1t\xc5\x91h\xc3\xa1z", CP_SHIFT_JIS, false,
                   CP_UTF8},
        ChoiceCase{"sjisStaysSjis", "\x93\xfa\x96\x7b\x8c\xea", CP_SHIFT_JIS, false, CP_SHIFT_JIS},
        ChoiceCase{"asciiKeepsTheHint", "plain", CP_EUC_JP, false, CP_EUC_JP},
        // Only the Shift_JIS hint gives way to UTF-8 that it could also read.
        ChoiceCase{"utf8ValidInEucHint", "Zo\xc3\xab", CP_EUC_JP, false, CP_EUC_JP},
        ChoiceCase{"utf8InvalidInEucHint", "\xc5\x91", CP_EUC_JP, false, CP_UTF8},
        ChoiceCase{"sjisCutAtTheHeadsEnd", "\x93\xfa\n\x96", CP_SHIFT_JIS, true, CP_SHIFT_JIS},
        ChoiceCase{"sameBytesWholeAreWindowsText", "\x93\xfa\n\x96", CP_SHIFT_JIS, false, 1252},
        // A file cut inside its last character is still read as what it is.
        ChoiceCase{"utf8CutAtTheFilesEnd", "\xe6\x97\xa5\xe6\x9c", CP_SHIFT_JIS, false, CP_UTF8},
        ChoiceCase{"xmlDeclaresSjisUnderUtf8Hint",
                   "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\xfa</a>", CP_UTF8, false,
                   CP_SHIFT_JIS},
        ChoiceCase{"xmlDeclares1252ThatSjisCouldRead",
                   "<?xml version='1.0' encoding='windows-1252'?><a>\xe9t\xe9t</a>", CP_SHIFT_JIS,
                   false, 1252},
        ChoiceCase{"xmlDeclarationTheBytesBreak",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\x93\xfa</a>", CP_SHIFT_JIS, false,
                   CP_SHIFT_JIS},
        ChoiceCase{"utf32le", QByteArray("1\0\0\0\xab\0\0\0\x6b\x30\0\0", 12), CP_SHIFT_JIS, false,
                   CP_UTF32LE},
        ChoiceCase{"utf32be",
                   QByteArray("\0\0\0"
                              "1\0\0\x30\x6b",
                              8),
                   CP_SHIFT_JIS, false, CP_UTF32BE},
        ChoiceCase{"utf32leUnderUtf16Hint", QByteArray("1\0\0\0\n\0\0\0", 8), CP_UTF16LE, false,
                   CP_UTF32LE},
        ChoiceCase{"utf32leCutInAUnit", QByteArray("a\0\0\0b\0", 6), CP_SHIFT_JIS, true,
                   CP_UTF32LE},
        ChoiceCase{"utf16le", QByteArray("a\0\xe5\x65\n\0", 6), CP_SHIFT_JIS, false, CP_UTF16LE},
        ChoiceCase{"utf16be", QByteArray("\0a\x65\xe5\0\n", 6), CP_EUC_JP, false, CP_UTF16BE},
        ChoiceCase{"cp1252Quotes", "\x93Quoted\x94 isn\x92t \x96 plain\x85\r\n", CP_SHIFT_JIS,
                   false, 1252},
        ChoiceCase{"cp1252QuotesUnderEucHint", "\x93x\x94", CP_EUC_JP, false, 1252},
        // Broken UTF-8 is no Windows text, and Latin-1 letters alone are no sign of it.
        ChoiceCase{"brokenUtf8KeepsItsHint", "\xe6\x97 x \x93", CP_UTF8, false, CP_UTF8},
        ChoiceCase{"latinLettersAlone", "caf\xe9 ", CP_SHIFT_JIS, false, CP_SHIFT_JIS},
        ChoiceCase{"binaryKeepsTheHint", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                   CP_SHIFT_JIS, false, CP_SHIFT_JIS},
        ChoiceCase{"zerosKeepTheHint", QByteArray(64, '\0'), CP_SHIFT_JIS, false, CP_SHIFT_JIS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Xdoc2txtPlainText, TheEncodingAnXmlDeclarationNames) {
    struct Case {
        QByteArray head;
        int codePage;
    };
    // Zero means that no usable encoding was declared. That covers an encoding attribute on a
    // later element, an unsupported name, a declaration cut before its end, one that does not
    // start at the first byte, and a value without quotes. ISO-8859-1 is read as 1252, which adds
    // printable characters in the range 80 to 9F.
    for (const Case& c :
         {Case{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", CP_UTF8},
          Case{"<?xml version='1.0' encoding = 'shift_jis' standalone='yes'?><a/>", CP_SHIFT_JIS},
          Case{"<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", CP_EUC_JP},
          Case{"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 1252},
          Case{"<?xml version=\"1.0\"?><a encoding=\"utf-8\"/>", 0},
          Case{"<?xml version=\"1.0\" encoding=\"KOI8-R\"?>", 0},
          Case{"<?xml version=\"1.0\" encoding=\"UTF-8\"", 0}, Case{"<a encoding=\"utf-8\"?>", 0},
          Case{" <?xml encoding=\"utf-8\"?>", 0}, Case{"<?xml encoding=utf-8?>", 0}}) {
        EXPECT_EQ(xdoc2txt::DeclaredXmlCodePage(c.head), c.codePage) << c.head.constData();
    }
}

TEST(Xdoc2txtPlainText, BlocksEndBetweenCharacters) {
    struct Case {
        QByteArray block;
        int codePage;
        // Bytes that can be decoded now; the rest has to be put in front of the next block.
        qsizetype boundary;
    };
    // The result need not be the largest possible one. In the Shift_JIS row 95 5C is a whole
    // character, yet the cut falls before it at 2, because a run of high bytes read backwards is
    // ambiguous. ISO-2022-JP is cut after a line end (6) or after the escape back to ASCII (8),
    // where a fresh decoder starts in the right state. UTF-16 keeps a high surrogate back for its
    // partner.
    for (const Case& c :
         {// Shift_JIS: the trail byte 0x5C must not end a block on its own.
          Case{"a \x95\x5c\x95", CP_SHIFT_JIS, 2},
          // UTF-8: before the last character's first byte.
          Case{"\xe6\x97\xa5\xe6\x9c", CP_UTF8, 3}, Case{"x\xe6\x97\xa5\xe6\x9c\xac", CP_UTF8, 4},
          Case{"\xc6\xfc.\xcb", CP_EUC_JP, 3}, Case{"\x1b$BF|\n\x1b$BK\\", CP_ISO_2022_JP, 6},
          Case{"\x1b$BF|\x1b(BK\x1b$B", CP_ISO_2022_JP, 8},
          Case{QByteArray("a\0\x3d\xd8", 4), CP_UTF16LE, 2},
          Case{QByteArray("a\0b", 3), CP_UTF16LE, 2},
          Case{QByteArray("\0a\xd8\x3d", 4), CP_UTF16BE, 2},
          Case{QByteArray("a\0\0\0b\0", 6), CP_UTF32LE, 4},
          Case{QByteArray("\0\0\0a\0\0", 6), CP_UTF32BE, 4}}) {
        EXPECT_EQ(xdoc2txt::CharacterBoundary(c.block, c.codePage), c.boundary)
            << c.block.toHex().constData();
    }
}

TEST(Xdoc2txtPlainText, OptionTable) {
    struct Case {
        const char* option;
        int codePage;
        bool utf16;
    };
    // An unknown or empty option is read as Shift_JIS. The option -u does two things: it sets the
    // code page of the input and asks for UTF-16.
    for (const Case& c : {Case{"-s", CP_SHIFT_JIS, false}, Case{"-e", CP_EUC_JP, false},
                          Case{"-j", CP_ISO_2022_JP, false}, Case{"-u", CP_UTF16LE, true},
                          Case{"-8", CP_UTF8, false}, Case{"-x", CP_SHIFT_JIS, false},
                          Case{"", CP_SHIFT_JIS, false}}) {
        EXPECT_EQ(xdoc2txt::OptionCodePage(c.option), c.codePage) << c.option;
        EXPECT_EQ(xdoc2txt::OptionWantsUtf16(c.option), c.utf16) << c.option;
    }
}

TEST(Xdoc2txtPlainText, KindsByContentThenExtension) {
    using xdoc2txt::FileKind;
    struct Case {
        QByteArray head;
        const char16_t* extension;
        FileKind kind;
    };
    // A zip or compound signature wins over any extension, and so does a mail header block. Plain
    // bytes named docx are a broken document, since that format must be a zip, whereas the same
    // bytes named doc are taken as plain text. The extension is compared without regard to case.
    for (const Case& c :
         {Case{"PK\x03\x04rest", u"txt", FileKind::Zip},
          Case{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", u"docx", FileKind::Compound},
          Case{"From: a\nTo: b\n\nx", u"txt", FileKind::Mail},
          Case{"hello", u"EML", FileKind::Mail}, Case{"hello", u"docx", FileKind::BrokenDocument},
          Case{"hello", u"doc", FileKind::PlainText}, Case{"hello", u"cpp", FileKind::PlainText}}) {
        EXPECT_EQ(xdoc2txt::KindOfFile(c.head, QStringView(c.extension)), c.kind)
            << c.head.constData();
    }
}

} // namespace
