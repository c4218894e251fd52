// File names as bytes inside the program's text paths, and how they are shown.

#include "platform/NativeNames.h"

#include <gtest/gtest.h>

using namespace quillet;

struct NameBytesCase {
    const char* label;
    QByteArray bytes;
    const char16_t* shown; // DisplayName of the decoded bytes; nullptr: not checked
};

class NameBytes : public ::testing::TestWithParam<NameBytesCase> {};

TEST_P(NameBytes, SurviveTheRoundTripAndShowAsText) {
    const NameBytesCase& c = GetParam();
    const QString text = FromNativeName(c.bytes);
    EXPECT_EQ(ToNativeName(text), c.bytes);
    if (c.shown) {
        EXPECT_EQ(DisplayName(text), QString::fromUtf16(c.shown));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameBytes,
    ::testing::Values(
        NameBytesCase{"utf8", QByteArray("/home/利用者/報告書.txt"), u"/home/利用者/報告書.txt"},
        NameBytesCase{"shift_jis_name", QByteArray("/d/\x93\xfa\x96\x7b\x8c\xea.txt"),
                      u"/d/日本語.txt"},
        NameBytesCase{"shift_jis_beside_utf8_folder",
                      QByteArray("/資料/\x83\x65\x83\x58\x83\x67.txt"), u"/資料/テスト.txt"},
        NameBytesCase{"neither_utf8_nor_cp932", QByteArray("/d/a\xff\xfe.txt"),
                      u"/d/a\uFFFD\uFFFD.txt"},
        // Valid CP932 too: two half-width katakana.
        NameBytesCase{"overlong_form", QByteArray("/d/\xC0\xAF"), u"/d/ﾀｯ"},
        NameBytesCase{"encoded_surrogate", QByteArray("/d/\xED\xA0\x80x"), nullptr},
        NameBytesCase{"cut_sequence_at_the_end", QByteArray("/d/a\xE3"), u"/d/a\uFFFD"},
        NameBytesCase{"byte_order_mark", QByteArray("\xEF\xBB\xBF/x"), nullptr},
        NameBytesCase{"outside_the_basic_plane", QByteArray("/写真/😀\x80.png"), nullptr},
        NameBytesCase{"empty", QByteArray(), u""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameBytes, TextWithoutRawBytesIsUtf8) {
    const QString text = QStringLiteral("/x/😀 a|b.txt");
    EXPECT_FALSE(HasRawBytes(text));
    EXPECT_EQ(ToNativeName(text), text.toUtf8());
    EXPECT_TRUE(HasRawBytes(FromNativeName("/x/\xff")));
    // A leading byte order mark is part of the name.
    EXPECT_EQ(FromNativeName("\xEF\xBB\xBF/x"), QChar(0xFEFF) + QStringLiteral("/x"));
    EXPECT_EQ(FromNativeName("\xEF\xBB\xBF/\xff"),
              QChar(0xFEFF) + QStringLiteral("/") + QChar(0xDCFF));
    // A low surrogate that completes a pair is half of a character.
    const QString pair = QString::fromUcs4(U"\U00010C80");
    EXPECT_FALSE(HasRawBytes(pair));
    EXPECT_EQ(ToNativeName(pair), pair.toUtf8());
}
