// The archiver libraries' own parts: command texts, stored names, the listing
// walk and the output text.

#include "CommandText.h"
#include "Destination.h"
#include "Entries.h"
#include "LhaNames.h"
#include "Reply.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::archiver;

namespace {

// Feeds literal texts, bytes and StoredEntry values to the parsers, name decoders and entry walk,
// with no archive opened. Entry builds the items that OpenEntries turns into a handle;
// FindFirstEntry starts a masked walk on it, FindNextEntry goes on from there and CloseEntries
// ends it, so the calls depend on that order. Parsing and name rules sit in tables whose labels
// become test names. The record and reply tests check that long text is cut and still ends in a
// zero.
StoredEntry Entry(std::string name, uint64_t size = 0) {
    StoredEntry entry;
    entry.name = std::move(name);
    entry.size = size;
    return entry;
}

} // namespace

struct ParseCase {
    const char* label;
    const char* text;
    bool valid;
    std::string verb;
    std::vector<std::string> switches;
    std::vector<std::string> operands;
};

class CommandTextTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandTextTable, Parses) {
    const ParseCase& c = GetParam();
    const auto command = ParseCommandText(c.text);
    // A refused text is an expected result, so this compares instead of demanding a value. The
    // return below keeps the later checks off an empty optional, which is why invalid rows leave
    // their verb and lists empty.
    ASSERT_EQ(command.has_value(), c.valid);
    if (!command)
        return;
    EXPECT_EQ(command->verb, c.verb);
    EXPECT_EQ(command->switches, c.switches);
    EXPECT_EQ(command->operands, c.operands);
}

// Inside quotes a doubled quote stands for one: """" is an opening quote, one literal quote and a
// closing quote, while """ never closes and is refused. A word is a switch when its dash stands
// outside the quotes, so -o"/w/my Zip" is a switch and "-r" in quotes is an operand.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTextTable,
    ::testing::Values(
        ParseCase{"lzh_extract",
                  R"(x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/w/a b.lzh" "/w/Zip/" "d/x.txt")",
                  true,
                  "x",
                  {"-a1", "-r2", "-x1", "-jp0", "-c1", "-m1", "-n1"},
                  {"/w/a b.lzh", "/w/Zip/", "d/x.txt"}},
        ParseCase{"glued_folder",
                  R"(x -r -hide -aoa -y "/w/a.7z" -o"/w/my Zip" "x.txt")",
                  true,
                  "x",
                  {"-r", "-hide", "-aoa", "-y", "-o/w/my Zip"},
                  {"/w/a.7z", "x.txt"}},
        ParseCase{"doubled_quotes", R"(x "a""b" """")", true, "x", {}, {"a\"b", "\""}},
        ParseCase{"empty_name_kept", R"(a "/o.7z" "" *)", true, "a", {}, {"/o.7z", "", "*"}},
        ParseCase{"quoted_dash_is_a_name", R"(x "-r")", true, "x", {}, {"-r"}},
        ParseCase{"glued_name_switch",
                  R"(s "/w/d.lzh" -gr"d.EXE")",
                  true,
                  "s",
                  {"-grd.EXE"},
                  {"/w/d.lzh"}},
        ParseCase{"extra_blanks", "  x \t a  ", true, "x", {}, {"a"}},
        ParseCase{"open_quote", R"(x "a.lzh)", false, "", {}, {}},
        ParseCase{"open_glued_quote", R"(x -o"/w)", false, "", {}, {}},
        ParseCase{"odd_quote_run", R"(x """)", false, "", {}, {}},
        ParseCase{"empty", "", false, "", {}, {}},
        ParseCase{"switch_first", "-r x", false, "", {}, {}},
        ParseCase{"quoted_empty_verb", R"("" a)", false, "", {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CommandText, SwitchValueIsTheGluedText) {
    const auto command = ParseCommandText(R"(x -aoa -o"/w/Zip" "n")");
    ASSERT_TRUE(command);
    EXPECT_EQ(SwitchValue(*command, "-o"), "/w/Zip");
    // An absent switch gives nullopt, which a caller can tell from an empty text.
    EXPECT_EQ(SwitchValue(*command, "-q"), std::nullopt);
}

struct ComponentsCase {
    const char* label;
    const char* name;
    // nullopt means the whole name is refused.
    std::optional<std::vector<std::string>> parts;
};

class MemberComponentsTable : public ::testing::TestWithParam<ComponentsCase> {};

TEST_P(MemberComponentsTable, OnlyPlainRelativeNames) {
    EXPECT_EQ(MemberComponents(GetParam().name), GetParam().parts);
}

// Dot parts are refused, not resolved: "./a" fails although it would stay inside. A single
// delimiter at the end is tolerated, an empty part in the middle is not, and "..a" passes because
// it merely begins with dots.
INSTANTIATE_TEST_SUITE_P(
    Table, MemberComponentsTable,
    ::testing::Values(
        ComponentsCase{"file", "a.txt", std::vector<std::string>{"a.txt"}},
        ComponentsCase{"folders", "d/e/a.txt", std::vector<std::string>{"d", "e", "a.txt"}},
        ComponentsCase{"trailing_delimiter", "d/", std::vector<std::string>{"d"}},
        ComponentsCase{"dots_in_names", "..a/b..", std::vector<std::string>{"..a", "b.."}},
        ComponentsCase{"absolute", "/etc/passwd", std::nullopt},
        ComponentsCase{"parent", "../a", std::nullopt},
        ComponentsCase{"parent_inside", "d/../../a", std::nullopt},
        ComponentsCase{"current", "./a", std::nullopt},
        ComponentsCase{"double_delimiter", "d//a", std::nullopt},
        ComponentsCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

struct LhaNameCase {
    const char* label;
    std::string bytes;
    uint8_t osType;
    std::string text;
};

class LhaNameTable : public ::testing::TestWithParam<LhaNameCase> {};

TEST_P(LhaNameTable, DecodedToUtf8) {
    EXPECT_EQ(LhaNameText(GetParam().bytes, GetParam().osType), GetParam().text);
}

// The system byte decides the order of decoding. With 'M' the bytes are read as Shift_JIS even
// when they form valid UTF-8: C3 BD would otherwise become one accented letter. With 'U' valid
// UTF-8 is kept and other bytes fall back to Shift_JIS. A byte that cannot be decoded becomes
// U+FFFD and the text around it survives.
INSTANTIATE_TEST_SUITE_P(
    Table, LhaNameTable,
    ::testing::Values(LhaNameCase{"ascii", "readme.TXT", 'M', "readme.TXT"},
                      LhaNameCase{"shift_jis", "\x93\xfa\x96\x7b.txt", 'M', "日本.txt"},
                      LhaNameCase{"shift_jis_5c_trail", "\x95\x5c.txt", 'M', "表.txt"},
                      LhaNameCase{"utf8_from_unix", "日本.txt", 'U', "日本.txt"},
                      // Valid UTF-8 by chance ("ﾃｽ" in half-width katakana is C3 BD) from MS-DOS.
                      LhaNameCase{"utf8_looking_shift_jis", "\xc3\xbd", 'M', "ﾃｽ"},
                      LhaNameCase{"shift_jis_from_unix", "\x93\xfa\x96\x7b", 'U', "日本"},
                      LhaNameCase{"undecodable_byte", "a\x80z", 'M', "a\xEF\xBF\xBDz"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LhaCrc, KnownValue) {
    EXPECT_EQ(LhaCrc16(0, "123456789", 9), 0xBB3D); // CRC-16/ARC check value
    // Passing the first result in as the start value gives the same sum, so data can be checked in
    // blocks.
    EXPECT_EQ(LhaCrc16(LhaCrc16(0, "1234", 4), "56789", 5), 0xBB3D);
}

TEST(EntryWalk, WildcardsAndHandles) {
    EXPECT_TRUE(MatchesWildcard("noext", "*.*"));
    // The star also runs across a folder delimiter.
    EXPECT_TRUE(MatchesWildcard("d/a.txt", "*"));
    EXPECT_TRUE(MatchesWildcard("a.txt", "*.txt"));
    EXPECT_FALSE(MatchesWildcard("a.doc", "*.txt"));
    const ArchiverHandle handle =
        OpenEntries(std::vector<StoredEntry>{Entry("a.doc"), Entry("b.txt", 7)});
    ASSERT_NE(handle, 0u);
    TINDIVIDUALINFO record{};
    // Zero means a record was filled. The walk skips a.doc and stops at b.txt, so the next call
    // finds nothing more and returns nonzero.
    EXPECT_EQ(FindFirstEntry(handle, "*.txt", &record), 0);
    EXPECT_STREQ(record.szFileName, "b.txt");
    EXPECT_EQ(record.dwOriginalSize, 7u);
    EXPECT_NE(FindNextEntry(handle, &record), 0);
    // A new first call on the same handle starts again from the top with its own mask.
    EXPECT_EQ(FindFirstEntry(handle, "*.*", &record), 0);
    EXPECT_STREQ(record.szFileName, "a.doc");
    EXPECT_EQ(CloseEntries(handle), 0);
    // A closed handle is refused with an error code, both for a second close and for a further
    // step of the walk.
    EXPECT_NE(CloseEntries(handle), 0);
    EXPECT_NE(FindNextEntry(handle, &record), 0);
    // Without a listing the result is 0, the value that marks a failed open.
    EXPECT_EQ(OpenEntries(std::nullopt), 0u);
}

TEST(EntryWalk, LongNameIsCutInsideTheRecord) {
    TINDIVIDUALINFO record{};
    // Filling the record with 'x' leaves no stray zero byte, so strlen stops where it should only
    // if FillRecord ended the name itself.
    std::memset(&record, 'x', sizeof record);
    FillRecord(Entry(std::string(600, 'n'), 1ull << 40), record);
    EXPECT_EQ(std::strlen(record.szFileName), 511u);
    // 2^40 does not fit in 32 bits and is held at the maximum; plain truncation would report a
    // size of 0.
    EXPECT_EQ(record.dwOriginalSize, UINT32_MAX);
}

TEST(ReplyText, CutToTheBufferAndEnded) {
    char output[8];
    // The return value is the code passed in, not a length. Eight bytes hold seven characters and
    // the ending zero.
    EXPECT_EQ(Reply(output, sizeof output, 5, "0123456789"), 5);
    EXPECT_STREQ(output, "0123456");
    // A null buffer of size 0 is allowed, and the code still comes back.
    EXPECT_EQ(Reply(nullptr, 0, 3, "text"), 3);
}
