/*
 * Exercises reading and writing of an INI settings file, mostly as tables of small files with the
 * expected result. Reads are forgiving: a missing, damaged or odd file yields the caller's
 * default. Writes are strict: they change one line, keep the other bytes as they were, and throw
 * if the file cannot be written or names or value contain a line break. Each test works on a path
 * inside its own temporary folder, and helpers read and write raw bytes past the code under test,
 * so that line breaks, byte order marks and invalid text can be compared exactly.
 */
#include "platform/PrivateProfile.h"

#include "platform/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillet;

namespace {

// A path that cannot be opened reads as empty, so the write failure test can compare before and
// after even where no file ever exists.
QByteArray ReadBytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The fatal assertions need a function returning void. They leave only this helper, not the
// calling test. The file is closed, and its buffer written out, when the function returns.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// The seed makes the bytes the same on each run, so a failure can be repeated. The array may start
// uninitialised because the loop sets every byte.
QByteArray Garbage(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

// Each test gets its own folder holding config.ini.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name = QStringLiteral("config.ini")) const {
        return dir.filePath(name);
    }
    QTemporaryDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and the path
    // comes from dir.
    const QString file = dir.filePath(QStringLiteral("config.ini"));
};

// Joins the temporary folder with a table's row type. Each row struct produces a class of its own,
// which keeps the suites named by the aliases below apart.
template <class Row>
class ProfileTable : public ProfileFile, public ::testing::WithParamInterface<Row> {};

// Shared by the tables, so each row struct needs a label member. Labels become test names:
// letters, digits and underscores, with no duplicates within a table.
auto RowName = [](const auto& info) { return std::string(info.param.label); };

// --- Integer and Boolean reading rules -------------------------------------

struct IntegerRow {
    const char* label;
    const char* stored; // the text after "Width="
    int expected;
};

// No row stores this number, so getting it back can only mean that the text was rejected.
constexpr int Fallback = 777;

using ProfileInteger = ProfileTable<IntegerRow>;

// The stored text sits in the file exactly as the row gives it, between the equals sign and the
// line break, so blanks and quotes pass through the real lookup before the number is parsed.
TEST_P(ProfileInteger, ReadsStoredText) {
    const IntegerRow& row = GetParam();
    WriteBytes(file, QByteArray("[Form]\r\nWidth=") + row.stored + "\r\n");
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), Fallback, file),
              row.expected);
}

// Text is a number as a whole or not at all: 12abc gives the default, not 12. Leading zeros do not
// mean octal, a sign is allowed for decimals but not for hex, and digits must be ASCII. Anything
// outside the int range gives the default rather than wrapping, so 0xFFFFFFFF is not -1, while
// 0x7FFFFFFF is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileInteger,
    ::testing::Values(
        IntegerRow{"decimal", "800", 800}, IntegerRow{"hex_lower", "0x200", 512},
        IntegerRow{"hex_upper_prefix", "0X1f", 31},
        IntegerRow{"hex_leading_zeros", "0x00000010", 16}, IntegerRow{"negative", "-5", -5},
        IntegerRow{"plus_sign", "+5", 5}, IntegerRow{"blanks_around", " 7 ", 7},
        IntegerRow{"tabs_around", "\t7\t", 7}, IntegerRow{"leading_zeros", "007", 7},
        IntegerRow{"zero", "0", 0}, IntegerRow{"double_quoted", "\"12\"", 12},
        IntegerRow{"single_quoted", "'12'", 12}, IntegerRow{"int_max", "2147483647", INT_MAX},
        IntegerRow{"int_min", "-2147483648", INT_MIN},
        IntegerRow{"hex_int_max", "0x7FFFFFFF", INT_MAX}, IntegerRow{"letters", "abc", Fallback},
        IntegerRow{"empty", "", Fallback}, IntegerRow{"bare_hex_prefix", "0x", Fallback},
        IntegerRow{"bad_hex_digit", "0x1G", Fallback}, IntegerRow{"signed_hex", "-0x10", Fallback},
        IntegerRow{"sign_after_hex_prefix", "0x-5", Fallback},
        IntegerRow{"trailing_letters", "12abc", Fallback},
        IntegerRow{"inner_blank", "1 2", Fallback}, IntegerRow{"decimal_point", "1.5", Fallback},
        IntegerRow{"exponent", "1e3", Fallback}, IntegerRow{"sign_only", "-", Fallback},
        IntegerRow{"double_sign", "+-5", Fallback}, IntegerRow{"unmatched_quote", "\"12", Fallback},
        IntegerRow{"dollar_hex", "$10", Fallback},
        IntegerRow{"fullwidth_digits", "\xEF\xBC\x91\xEF\xBC\x92", Fallback},
        IntegerRow{"overflow", "99999999999", Fallback},
        IntegerRow{"just_above_int_max", "2147483648", Fallback},
        IntegerRow{"just_below_int_min", "-2147483649", Fallback},
        IntegerRow{"hex_above_int_max", "0xFFFFFFFF", Fallback},
        IntegerRow{"long_hex_overflow", "0x1000000000000000000", Fallback}),
    RowName);

struct BoolRow {
    const char* label;
    // The whole file, not just the value, so that a row can also leave out the key or the section.
    const char* content;
    bool defaultValue;
    bool expected;
};

using ProfileBool = ProfileTable<BoolRow>;

// A Boolean is an integer that is not zero, so 2 and -1 are true and 0x0 is false. Words are not
// understood: true with a default of false stays false, and no with a default of true stays true.
// That is why rows are paired with the default that would expose a wrong reading.
TEST_P(ProfileBool, ReadsAsInteger) {
    const BoolRow& row = GetParam();
    WriteBytes(file, row.content);
    EXPECT_EQ(ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"),
                              row.defaultValue, file),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileBool,
    ::testing::Values(
        BoolRow{"one", "[NoPreviewByKey]\r\nValue=1\r\n", false, true},
        BoolRow{"zero", "[NoPreviewByKey]\r\nValue=0\r\n", true, false},
        BoolRow{"two_is_true", "[NoPreviewByKey]\r\nValue=2\r\n", false, true},
        BoolRow{"minus_one_is_true", "[NoPreviewByKey]\r\nValue=-1\r\n", false, true},
        BoolRow{"hex_zero", "[NoPreviewByKey]\r\nValue=0x0\r\n", true, false},
        BoolRow{"word_gives_default_false", "[NoPreviewByKey]\r\nValue=true\r\n", false, false},
        BoolRow{"word_gives_default_true", "[NoPreviewByKey]\r\nValue=no\r\n", true, true},
        BoolRow{"missing_key_default_true", "[NoPreviewByKey]\r\n", true, true},
        BoolRow{"missing_key_default_false", "[Form]\r\nValue=1\r\n", false, false}),
    RowName);

// --- Looking values up ----------------------------------------------------

struct LookupRow {
    const char* label;
    const char* content;
    const char* section;
    const char* key;
    const char* expected; // nullptr: the default
};

using ProfileLookup = ProfileTable<LookupRow>;

TEST_P(ProfileLookup, FindsValue) {
    const LookupRow& row = GetParam();
    WriteBytes(file, row.content);
    // A marker that none of the files contain, so that an entry with an empty value, which must
    // come back empty, is told apart from a missing one.
    const QString fallback = QStringLiteral("<default>");
    const QString value = GetPrivateProfileString(QString::fromUtf8(row.section),
                                                  QString::fromUtf8(row.key), fallback, file);
    EXPECT_EQ(value, row.expected ? QString::fromUtf8(row.expected) : fallback);
}

// Section and key are compared without regard to case, also beyond ASCII, and the first match
// wins. This holds for sections too: once [Form] is found without the key, a later [form] is not
// searched. A value is trimmed first and then loses one pair of matching quotes, so blanks inside
// quotes survive, and a single quote character is not taken for a pair.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileLookup,
    ::testing::Values(
        LookupRow{"plain", "[Form]\r\nWidth=5\r\n", "Form", "Width", "5"},
        LookupRow{"names_ignore_case", "[FORM]\r\nwidth=5\r\n", "Form", "WIDTH", "5"},
        LookupRow{"fullwidth_names_ignore_case", "[\xEF\xBC\xA6]\r\nk=5\r\n", "\xEF\xBD\x86", "K",
                  "5"},
        LookupRow{"first_entry_wins", "[Form]\r\nWidth=1\r\nwidth=2\r\n", "Form", "Width", "1"},
        LookupRow{"first_section_of_name_only",
                  "[Form]\r\nA=1\r\n[Other]\r\nWidth=9\r\n[form]\r\nWidth=2\r\n", "Form", "Width",
                  nullptr},
        LookupRow{"key_of_other_section", "[Other]\r\nWidth=1\r\n[Form]\r\nHeight=2\r\n", "Form",
                  "Width", nullptr},
        LookupRow{"key_before_any_section", "Width=1\r\n[Form]\r\n", "Form", "Width", nullptr},
        LookupRow{"missing_section", "[Form]\r\nWidth=1\r\n", "NoPreviewByKey", "Value", nullptr},
        LookupRow{"missing_key", "[Form]\r\nWidth=1\r\n", "Form", "Height", nullptr},
        LookupRow{"empty_file", "", "Form", "Width", nullptr},
        LookupRow{"line_without_equals", "[Form]\r\nWidth\r\n", "Form", "Width", nullptr},
        LookupRow{"commented_entry", "[Form]\r\n;Width=3\r\nWidth=4\r\n", "Form", "Width", "4"},
        LookupRow{"empty_value_is_not_missing", "[Form]\r\nWidth=\r\n", "Form", "Width", ""},
        LookupRow{"blanks_around_names", "  [Form]  \r\n\t Width \t=  5  \r\n", "Form", "Width",
                  "5"},
        LookupRow{"equals_inside_value", "[Form]\r\nKey=a=b\r\n", "Form", "Key", "a=b"},
        LookupRow{"one_quote_pair_removed", "[S]\r\nK=\"\"x\"\"\r\n", "S", "K", "\"x\""},
        LookupRow{"quotes_removed_after_trim", "[S]\r\nK=  ' x '  \r\n", "S", "K", " x "},
        LookupRow{"mismatched_quotes_kept", "[S]\r\nK=\"x'\r\n", "S", "K", "\"x'"},
        LookupRow{"lone_quote_kept", "[S]\r\nK=\"\r\n", "S", "K", "\""},
        LookupRow{"lf_line_breaks", "[Form]\nWidth=5\nHeight=6\n", "Form", "Height", "6"},
        LookupRow{"no_final_line_break", "[Form]\r\nWidth=5", "Form", "Width", "5"},
        LookupRow{"utf8_bom_skipped", "\xEF\xBB\xBF[Form]\r\nWidth=5\r\n", "Form", "Width", "5"},
        LookupRow{"japanese_value", "[Form]\r\nName=\xE8\xA1\xA8\xE7\xA4\xBA\r\n", "Form", "Name",
                  "\xE8\xA1\xA8\xE7\xA4\xBA"},
        LookupRow{"header_without_bracket_ignored", "[Form\r\nWidth=1\r\n", "Form", "Width",
                  nullptr}),
    RowName);

TEST_F(ProfileFile, MissingOrUnreadableFileGivesDefaultsAndCreatesNothing) {
    // Here the folder is absent as well as the file; the next reads have the folder but no file.
    const QString missing = Path(QStringLiteral("missing/config.ini"));
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Form"), QStringLiteral("Width"),
                                      QStringLiteral("d"), missing),
              QStringLiteral("d"));
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 640, file), 640);
    EXPECT_TRUE(
        ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), true, file));
    // Reading must not leave an empty settings file behind.
    EXPECT_FALSE(QFile::exists(file));
    // A folder under the settings file's name exists but cannot be read as a file, and must count
    // as no settings rather than as an error.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 640,
                                 Path(QStringLiteral("folder.ini"))),
              640);
}

// --- The read buffer --------------------------------------------------------

struct CutRow {
    const char* label;
    QString stored;
    QString expected;
};

using ProfileBuffer = ProfileTable<CutRow>;

TEST_P(ProfileBuffer, CutsToBufferSize) {
    const CutRow& row = GetParam();
    WriteBytes(file, "[S]\r\nK=" + row.stored.toUtf8() + "\r\n");
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("S"), QStringLiteral("K"), QString(), file),
              row.expected);
}

// The longest value that comes back whole: one unit less than the buffer size, which makes 2047
// here.
const QString Full(ProfileBufferSize - 1, u'a');
// One visible character made of two UTF-16 units, a surrogate pair, used to test a cut that would
// fall between them.
const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");

// With 2046 letters before it, the pair would end at 2048, one past the limit; half of it would be
// invalid text, so the whole pair is dropped. With 2045 letters it ends at 2047 and stays, and
// only the z is lost. Quotes go before the cut: cutting first would lose the closing quote and
// leave the opening one in the value.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileBuffer,
    ::testing::Values(CutRow{"fits_exactly", Full, Full}, CutRow{"one_too_long", Full + u'b', Full},
                      CutRow{"far_too_long", QString(5000, u'c'), QString(2047, u'c')},
                      CutRow{"quotes_removed_before_cut", u'"' + Full + u'"', Full},
                      CutRow{"pair_never_split", QString(2046, u'a') + Smile, QString(2046, u'a')},
                      CutRow{"pair_that_fits_kept", QString(2045, u'a') + Smile + u'z',
                             QString(2045, u'a') + Smile}),
    RowName);

// No file is written here, so the lookup falls back to the default, which has 2048 units and must
// lose its last one.
TEST_F(ProfileFile, DefaultIsCutLikeAValue) {
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("S"), QStringLiteral("K"), Full + u'x', file),
              Full);
}

// --- Writing ------------------------------------------------------------------

struct WriteRow {
    const char* label;
    const char* before; // nullptr: no file yet
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

using ProfileWrite = ProfileTable<WriteRow>;

// Each row is checked twice: through the file, and through SetProfileValue, which does the same
// edit on bytes in memory. A null before becomes an empty array there, so a file that does not
// exist yet and one without content must give the same result.
TEST_P(ProfileWrite, ChangesOnlyItsLine) {
    const WriteRow& row = GetParam();
    if (row.before)
        WriteBytes(file, row.before);
    WritePrivateProfileString(QString::fromUtf8(row.section), QString::fromUtf8(row.key),
                              QString::fromUtf8(row.value), file);
    EXPECT_EQ(ReadBytes(file), QByteArray(row.after));
    EXPECT_EQ(SetProfileValue(row.before, QString::fromUtf8(row.section),
                              QString::fromUtf8(row.key), QString::fromUtf8(row.value)),
              QByteArray(row.after));
}

// Replacing keeps the line's own spelling, indent and spacing up to the value, but drops blanks
// after it. With duplicate keys the first changes, since that is the one reads return. A new key
// goes after the last line of its section that is not blank, comments included, so the gap before
// the next section stays. Breaks follow the file's own style, and CRLF is used where there is none
// to follow. A last line without a break gets one before anything is added.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileWrite,
    ::testing::Values(
        WriteRow{"creates_file", nullptr, "Form", "Width", "800", "[Form]\r\nWidth=800\r\n"},
        WriteRow{"empty_file", "", "Form", "Width", "800", "[Form]\r\nWidth=800\r\n"},
        WriteRow{"replaces_in_place",
                 "; saved size\r\n[Form]\r\nWidth=1\r\nHeight=2\r\n\r\n[X]\r\nY=3\r\n", "Form",
                 "Width", "800",
                 "; saved size\r\n[Form]\r\nWidth=800\r\nHeight=2\r\n\r\n[X]\r\nY=3\r\n"},
        WriteRow{"keeps_spelling_and_spacing", "[form]\r\n  WIDTH = 1  \r\n", "Form", "Width",
                 "800", "[form]\r\n  WIDTH = 800\r\n"},
        WriteRow{"replaces_first_entry_only", "[Form]\r\nWidth=1\r\nWidth=2\r\n", "Form", "Width",
                 "800", "[Form]\r\nWidth=800\r\nWidth=2\r\n"},
        WriteRow{"fills_empty_value", "[Form]\r\nWidth=\r\n", "Form", "Width", "800",
                 "[Form]\r\nWidth=800\r\n"},
        WriteRow{"appends_key_before_blank_line", "[Form]\r\nWidth=1\r\n\r\n[X]\r\nY=3\r\n", "Form",
                 "Height", "600", "[Form]\r\nWidth=1\r\nHeight=600\r\n\r\n[X]\r\nY=3\r\n"},
        WriteRow{"appends_key_after_comment", "[Form]\r\nWidth=1\r\n; end\r\n", "Form", "Height",
                 "600", "[Form]\r\nWidth=1\r\n; end\r\nHeight=600\r\n"},
        WriteRow{"appends_key_to_empty_section", "[Form]\r\n[X]\r\n", "Form", "Height", "600",
                 "[Form]\r\nHeight=600\r\n[X]\r\n"},
        WriteRow{"appends_key_without_final_break", "[Form]\r\nWidth=1", "Form", "Height", "600",
                 "[Form]\r\nWidth=1\r\nHeight=600\r\n"},
        WriteRow{"appends_section_at_end", "[Form]\r\nWidth=1\r\n", "NoPreviewByKey", "Value", "1",
                 "[Form]\r\nWidth=1\r\n[NoPreviewByKey]\r\nValue=1\r\n"},
        WriteRow{"appends_section_without_final_break", "[Form]\r\nWidth=1", "N", "V", "1",
                 "[Form]\r\nWidth=1\r\n[N]\r\nV=1\r\n"},
        WriteRow{"keeps_lf_line_breaks", "[Form]\nWidth=1\n", "Form", "Height", "600",
                 "[Form]\nWidth=1\nHeight=600\n"},
        WriteRow{"keeps_bom", "\xEF\xBB\xBF", "Form", "Width", "800",
                 "\xEF\xBB\xBF[Form]\r\nWidth=800\r\n"},
        WriteRow{"keeps_invalid_bytes", "[Form]\r\nJunk=\xFF\xFE\r\nWidth=1\r\n", "Form", "Width",
                 "800", "[Form]\r\nJunk=\xFF\xFE\r\nWidth=800\r\n"},
        WriteRow{"japanese_names_and_value", nullptr, "\xE8\xA1\xA8\xE7\xA4\xBA", "\xE5\xB9\x85",
                 "\xE6\x97\xA5\xE6\x9C\xAC",
                 "[\xE8\xA1\xA8\xE7\xA4\xBA]\r\n\xE5\xB9\x85=\xE6\x97\xA5\xE6\x9C\xAC\r\n"}),
    RowName);

TEST_F(ProfileFile, SectionsAppearInOrderOfFirstWrite) {
    WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 1024, file);
    WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), -768, file);
    WriteProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), true, file);
    // The names differ in case from those written first, so this must update the existing line and
    // keep its spelling instead of adding a second entry.
    WriteProfileInteger(QStringLiteral("form"), QStringLiteral("WIDTH"), 640, file);
    EXPECT_EQ(ReadBytes(file),
              QByteArray("[Form]\r\nWidth=640\r\nHeight=-768\r\n[NoPreviewByKey]\r\nValue=1\r\n"));
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), 0, file), -768);
}

// Each read passes the opposite of the value just written as its default, so a write that was lost
// could not pass unnoticed.
TEST_F(ProfileFile, TogglingTwiceLeavesLastStateInOneLine) {
    WriteProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), true, file);
    EXPECT_TRUE(
        ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), false, file));
    WriteProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), false, file);
    EXPECT_FALSE(
        ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), true, file));
    EXPECT_EQ(ReadBytes(file), QByteArray("[NoPreviewByKey]\r\nValue=0\r\n"));
}

TEST_F(ProfileFile, JapaneseRoundTripsAsUtf8) {
    const QString section = QStringLiteral("設定");
    // Mixes kanji, a full-width blank, full-width letters and a character outside the basic plane,
    // so both long UTF-8 sequences and surrogate pairs make the round trip.
    const QString value = QStringLiteral("日本語の値　ａｂｃ😀");
    WritePrivateProfileString(section, QStringLiteral("名前"), value, file);
    EXPECT_EQ(GetPrivateProfileString(section, QStringLiteral("名前"), QString(), file), value);
    EXPECT_TRUE(ReadBytes(file).contains(value.toUtf8()));
    // A new file gets no byte order mark; one that is already there is kept, as the write table
    // shows.
    EXPECT_FALSE(ReadBytes(file).startsWith("\xEF\xBB\xBF"));
}

TEST_F(ProfileFile, LineBreaksInNamesOrValueAreRefused) {
    WriteBytes(file, "[Form]\r\nWidth=1\r\n");
    // Written unchecked, this value would end its own line and add a section with an entry of its
    // own.
    const QString evil = QStringLiteral("1\r\n[Evil]\r\nX=2");
    EXPECT_THROW(
        WritePrivateProfileString(QStringLiteral("Form"), QStringLiteral("Width"), evil, file),
        std::invalid_argument);
    EXPECT_THROW(WritePrivateProfileString(QStringLiteral("Form"), QStringLiteral("W\nX"),
                                           QStringLiteral("1"), file),
                 std::invalid_argument);
    // A lone carriage return is refused just like the line feed in the key above.
    EXPECT_THROW(WritePrivateProfileString(QStringLiteral("F\rG"), QStringLiteral("W"),
                                           QStringLiteral("1"), file),
                 std::invalid_argument);
    // The refusal has to come before the file is touched.
    EXPECT_EQ(ReadBytes(file), QByteArray("[Form]\r\nWidth=1\r\n"));
}

// --- Write failures ---------------------------------------------------------------

struct FailureRow {
    const char* label;
    // Builds the obstacle inside the test's folder when the test runs, because the table is made
    // before that folder exists.
    QString (*prepare)(const QString& folder); // returns the path to write
    bool blockedOnlyForNonRoot;                // permission bits do not stop root
};

// Creates nothing: a write is not expected to make the folder for its file.
QString MissingFolder(const QString& folder) {
    return folder + QStringLiteral("/missing/config.ini");
}

// Opening creates an empty plain file, and the returned path then uses it as if it were a folder.
QString FolderIsAFile(const QString& folder) {
    QFile plain(folder + QStringLiteral("/plain"));
    plain.open(QIODevice::WriteOnly);
    return plain.fileName() + QStringLiteral("/config.ini");
}

// The settings file's own path is taken by a folder, so it exists but cannot be opened for
// writing.
QString PathIsAFolder(const QString& folder) {
    QDir(folder).mkdir(QStringLiteral("config.ini"));
    return folder + QStringLiteral("/config.ini");
}

QString ReadOnlyFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/config.ini");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("[Form]\r\nWidth=1\r\n");
    // Permissions are checked when a file is opened, so the bytes still buffered reach the file
    // when out is closed at the end of the function.
    out.setPermissions(QFileDevice::ReadOwner);
    return path;
}

QString ReadOnlyFolder(const QString& folder) {
    const QString sub = folder + QStringLiteral("/locked");
    QDir(folder).mkdir(QStringLiteral("locked"));
    // The owner may still list and enter the folder, but without the write bit no new file can be
    // created in it.
    QFile(sub).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return sub + QStringLiteral("/config.ini");
}

using ProfileWriteFailure = ProfileTable<FailureRow>;

TEST_P(ProfileWriteFailure, RaisesWithPathAndKeepsFile) {
    const FailureRow& row = GetParam();
    // The skip comes before prepare runs, so no locked folder is left behind for the cleanup.
    if (row.blockedOnlyForNonRoot && geteuid() == 0)
        GTEST_SKIP() << "root writes regardless of permission bits";
    const QString path = row.prepare(dir.path());
    // Empty for the rows whose path is no readable file; for the read-only file it holds the
    // original entry, which must survive the failed write.
    const QByteArray before = ReadBytes(path);
    try {
        WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 800, path);
        // Reached only if the write returned without throwing, which would mean that the setting
        // was lost silently.
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        // The text says that the settings file cannot be written to and is part of what is
        // checked. It must end with the path, so that a user can tell which file is meant.
        EXPECT_TRUE(message.startsWith(QStringLiteral("設定ファイルに書き込めません: ")))
            << error.what();
        EXPECT_TRUE(message.endsWith(path)) << error.what();
    }
    EXPECT_EQ(ReadBytes(path), before);
    // Gives the locked folder its write bit back so that the temporary folder can be removed. In
    // the other rows there is no such folder and the call changes nothing.
    QFile(dir.path() + QStringLiteral("/locked"))
        .setPermissions(QFileDevice::WriteOwner | QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileWriteFailure,
                         ::testing::Values(FailureRow{"missing_folder", MissingFolder, false},
                                           FailureRow{"folder_is_a_file", FolderIsAFile, false},
                                           FailureRow{"path_is_a_folder", PathIsAFolder, false},
                                           FailureRow{"read_only_file", ReadOnlyFile, true},
                                           FailureRow{"read_only_folder", ReadOnlyFolder, true}),
                         RowName);

// --- Files we did not write -------------------------------------------------------

TEST_F(ProfileFile, LegacyCodePageFileReadsAndKeepsItsBytes) {
    // Shift_JIS text as an older program would leave it.
    const QByteArray legacy("[Form]\r\nName=\x93\xfa\x96\x7b\r\nWidth=800\r\n");
    WriteBytes(file, legacy);
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 0, file), 800);
    const QString name =
        GetPrivateProfileString(QStringLiteral("Form"), QStringLiteral("Name"), QString(), file);
    EXPECT_FALSE(name.isEmpty());
    // The name's bytes are not valid UTF-8, so they are read as replacement characters instead of
    // being converted from the old code page; ASCII entries of the same file read normally.
    EXPECT_TRUE(name.contains(QChar::ReplacementCharacter));
    WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), 600, file);
    // Writing back the decoded text would have turned the name into replacement characters for
    // good. The edit works on bytes, so the old content stays and the new line follows it.
    EXPECT_EQ(ReadBytes(file), legacy + "Height=600\r\n");
}

TEST_F(ProfileFile, BinaryGarbageGivesDefaultsAndStaysIntact) {
    for (unsigned seed : {1u, 2u, 3u}) {
        // The bytes are random but fixed by the seed, with zero bytes, stray line breaks and
        // invalid UTF-8 among them, and [Form] is not found in them.
        const QByteArray garbage = Garbage(64 * 1024, seed);
        WriteBytes(file, garbage);
        EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 640, file),
                  640);
        EXPECT_FALSE(ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"),
                                     false, file));
        WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 800, file);
        // The new section is added behind the garbage, not in place of it, and the next read must
        // find it there.
        EXPECT_TRUE(ReadBytes(file).startsWith(garbage));
        EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 640, file),
                  800);
    }
}

// Only the start of the file counts: a 100 MB file took 4 s to start, read once
// per value. A write refuses such a file rather than drop its tail.
TEST_F(ProfileFile, HugeFileCountsOnlyItsStart) {
    // The first two lines take 17 bytes, and the garbage alone is as long as the limit. The second
    // [Form] therefore lies completely past the part that is read, while Height lies within it.
    QByteArray lines = "[Form]\nHeight=77\n" + Garbage(MaxSettingsFileBytes, 7);
    lines.append("\n[Form]\nWidth=1234\n");
    WriteBytes(file, lines);
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 5, file), 5);
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), 5, file), 77);
    // Only the start was read, so saving an edited copy would cut off the rest; the write has to
    // throw and leave the file byte for byte as it was.
    EXPECT_THROW(WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 6, file),
                 std::runtime_error);
    EXPECT_EQ(ReadBytes(file), lines);
}

// A named pipe blocked the start until somebody wrote into it; a link to
// /dev/zero was read without end.
TEST_F(ProfileFile, SpecialFilesGiveDefaultsAndAreNeverWritten) {
    // Nobody opens the other end of this pipe, so an ordinary open for reading would wait without
    // end. The link below is the opposite case: it opens at once but never reaches an end.
    ASSERT_EQ(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    const QString zero = Path(QStringLiteral("zero.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {file, zero}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 5, path), 5);
        EXPECT_THROW(WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 6, path),
                     std::runtime_error);
    }
    // Writing a new file and renaming it over the path would pass the checks above and still
    // replace the pipe or the link, so both must be what they were.
    EXPECT_FALSE(QFileInfo(file).isFile());
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
}

} // namespace
