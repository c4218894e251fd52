// The adapters' pure parts: quoting, the base folder of a pack list, the command
// texts and the version text.

#include "archive/plArchiever7ZIP.h"
#include "archive/plArchieverLZH.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Turns a case's label into the std::string that GoogleTest wants as a test name. Labels may hold
// only ASCII letters, digits and underscores, and must be unique within their table.
std::string Label(const char* label) {
    return label;
}

} // namespace

// Both texts are NUL-terminated UTF-16, as QString::fromUtf16 reads them when given no length.
struct QuoteCase {
    const char* label;
    const char16_t* text;
    const char16_t* quoted;
};

class QuoteArgTable : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgTable, QuotesAndDoublesInnerQuotes) {
    EXPECT_EQ(TplArchiever::QuoteArg(QString::fromUtf16(GetParam().text)),
              QString::fromUtf16(GetParam().quoted));
}

// Each inner quote is doubled and one pair goes around the whole: two quotes alone become 2 * 2 +
// 2 = 6. Empty text still gives a pair, so it remains an argument of its own.
INSTANTIATE_TEST_SUITE_P(Table, QuoteArgTable,
                         ::testing::Values(QuoteCase{"plain", u"/a/b.lzh", u"\"/a/b.lzh\""},
                                           QuoteCase{"empty", u"", u"\"\""},
                                           QuoteCase{"blank", u"/my docs/x", u"\"/my docs/x\""},
                                           QuoteCase{"inner_quote", u"a\"b", u"\"a\"\"b\""},
                                           QuoteCase{"only_quotes", u"\"\"", u"\"\"\"\"\"\""},
                                           QuoteCase{"japanese", u"/資料/表.txt",
                                                     u"\"/資料/表.txt\""}),
                         [](const auto& info) { return Label(info.param.label); });

// The relative list is what the entries must become once the base is cut off, in their original
// order.
struct BaseDirCase {
    const char* label;
    QStringList entries;
    QString base;
    QStringList relative;
};

class GetBaseDirTable : public ::testing::TestWithParam<BaseDirCase> {};

TEST_P(GetBaseDirTable, BaseAndRelativeEntries) {
    // A copy, because GetBaseDir shortens the entries in place and the parameter is const.
    QStringList list = GetParam().entries;
    // Filled beforehand to prove that the base is overwritten, even when the result is "".
    QString base = QStringLiteral("stale");
    TplArchiever::GetBaseDir(list, base);
    EXPECT_EQ(base, GetParam().base);
    EXPECT_EQ(list, GetParam().relative);
}

// A base ends with its delimiter and is cut from the front of every entry: "/a/x.txt" and
// "/a/b/y.txt" share "/a/" and leave "x.txt" and "b/y.txt". Sharing only the root counts as
// sharing nothing, so the base is "" and the entries stay absolute. An entry for a folder keeps
// its final slash.
INSTANTIATE_TEST_SUITE_P(
    Table, GetBaseDirTable,
    ::testing::Values(
        BaseDirCase{"empty_list", {}, "", {}},
        BaseDirCase{"one_file", {"/a/x.txt"}, "/a/", {"x.txt"}},
        BaseDirCase{
            "file_and_deeper_file", {"/a/x.txt", "/a/b/y.txt"}, "/a/", {"x.txt", "b/y.txt"}},
        BaseDirCase{"deeper_first", {"/a/b/y.txt", "/a/x.txt"}, "/a/", {"b/y.txt", "x.txt"}},
        // A folder whose name starts like the base is no part of it.
        BaseDirCase{"sibling_prefix", {"/a/x.txt", "/ab/y.txt"}, "", {"/a/x.txt", "/ab/y.txt"}},
        BaseDirCase{"only_root_shared", {"/a/x", "/b/y"}, "", {"/a/x", "/b/y"}},
        BaseDirCase{"file_in_root", {"/x.txt", "/a/y.txt"}, "", {"/x.txt", "/a/y.txt"}},
        BaseDirCase{"folder_entries", {"/a/b/", "/a/c.txt"}, "/a/", {"b/", "c.txt"}},
        BaseDirCase{"case_sensitive", {"/A/x", "/a/y"}, "", {"/A/x", "/a/y"}},
        BaseDirCase{"relative_entries", {"d/x", "d/e/y"}, "d/", {"x", "e/y"}},
        BaseDirCase{"no_folders", {"x", "y"}, "", {"x", "y"}}),
    [](const auto& info) { return Label(info.param.label); });

// The builder is part of the case, so that both libraries' commands go through one test; its
// arguments are archive, destination folder and name inside the archive, in that order.
struct CommandCase {
    const char* label;
    QString (*build)(const QString&, const QString&, const QString&);
    QString src, dest, name;
    QString command;
};

class UnPackCommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(UnPackCommandTable, ExactText) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(c.build(c.src, c.dest, c.name), c.command);
}

// The two builders treat the folder differently. The LZH one adds a final slash only where it is
// missing, so "/w/Zip" and "/w/Zip/" give the same text. The 7-Zip one passes the folder as given
// and joins it to -o without a blank between them. Quotes inside a path are doubled, as in the
// QuoteArg table.
INSTANTIATE_TEST_SUITE_P(
    Table, UnPackCommandTable,
    ::testing::Values(
        CommandCase{"lzh_adds_delimiter", LzhUnPackCommand, "/w/a.lzh", "/w/Zip", "d/x.txt",
                    R"(x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/w/a.lzh" "/w/Zip/" "d/x.txt")"},
        CommandCase{"lzh_keeps_one_delimiter", LzhUnPackCommand, "/w/a.lzh", "/w/Zip/", "x.txt",
                    R"(x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/w/a.lzh" "/w/Zip/" "x.txt")"},
        CommandCase{"lzh_inner_quote", LzhUnPackCommand, "/w/a\"b.lzh", "/w/", "say \"hi\".txt",
                    R"(x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/w/a""b.lzh" "/w/" "say ""hi"".txt")"},
        CommandCase{"sevenzip_glued_folder", SevenZipUnPackCommand, "/w/a.7z", "/w/Zip", "x.txt",
                    R"(x -r -hide -aoa -y "/w/a.7z" -o"/w/Zip" "x.txt")"},
        CommandCase{"sevenzip_folder_as_given", SevenZipUnPackCommand, "/w/a.7z", "/w/Zip/",
                    "日本/語.txt", R"(x -r -hide -aoa -y "/w/a.7z" -o"/w/Zip/" "日本/語.txt")"}),
    [](const auto& info) { return Label(info.param.label); });

struct SwitchCase {
    const char* label;
    QString destFile;
    QString switches;
};

class SevenZipSwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SevenZipSwitchTable, ByExtension) {
    EXPECT_EQ(SevenZipPackSwitches(GetParam().destFile), GetParam().switches);
}

// Only .exe and .zip have switches of their own here; an upper-case 7Z, no extension and an
// extension followed by a blank all give the .7z set. Each text ends with a blank because the
// archive name is appended directly to it.
INSTANTIATE_TEST_SUITE_P(
    Table, SevenZipSwitchTable,
    ::testing::Values(SwitchCase{"seven_z", "/w/a.7z", "a -r -hide -y -ms=off "},
                      SwitchCase{"seven_z_upper", "/w/a.7Z", "a -r -hide -y -ms=off "},
                      SwitchCase{"no_extension", "/w/archive", "a -r -hide -y -ms=off "},
                      SwitchCase{"trailing_blank", "/w/a.7z ", "a -r -hide -y -ms=off "},
                      SwitchCase{"program", "/w/a.exe", "a -r -hide -sfx -y "},
                      SwitchCase{"zip", "/w/a.zip", "a -r -hide -y "}),
    [](const auto& info) { return Label(info.param.label); });

TEST(ArchiverPackCommand, FormsOfTheFileList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/src";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString lzh = "a -a1 -r2 -x1 -l1 -jp0 -n1 ";

    // A single folder becomes the base itself, and its content is named by an unquoted *.
    QStringList oneFolder{folder + "/"};
    EXPECT_EQ(ArchiverPackCommand(lzh, "/o/a.lzh", oneFolder),
              lzh + "\"/o/a.lzh\" \"" + folder + "/\" *");
    // Nothing in this text marks a folder, but the path exists on disk since the mkpath above. The
    // command must equal the one for the path with a slash.
    QStringList folderWithoutDelimiter{folder};
    EXPECT_EQ(ArchiverPackCommand(lzh, "/o/a.lzh", folderWithoutDelimiter),
              lzh + "\"/o/a.lzh\" \"" + folder + "/\" *");
    // A single file is split at its last slash into base folder and name, each quoted on its own.
    // This path need not exist.
    QStringList oneFile{"/w/d/x \"1\".txt"};
    EXPECT_EQ(ArchiverPackCommand(lzh, "/o/a.lzh", oneFile),
              lzh + R"("/o/a.lzh" "/w/d/" "x ""1"".txt")");
    // With several entries each name is followed by a blank, so the command ends with one, unlike
    // the forms above. The folder "/a/b/" is written as "b", without its slash.
    QStringList several{"/a/x.txt", "/a/b/", "/a/b/y.txt"};
    EXPECT_EQ(ArchiverPackCommand(lzh, "/o/a.lzh", several),
              lzh + R"("/o/a.lzh" "/a/" "x.txt" "b" "b/y.txt" )");
    // The caller's list is changed too: it now holds the relative entries, and here "b/" keeps the
    // slash that the command drops.
    EXPECT_EQ(several, (QStringList{"x.txt", "b/", "b/y.txt"}));
}

struct SfxCase {
    const char* label;
    QString src, dest;
    QString command;
};

class SfxCommandTable : public ::testing::TestWithParam<SfxCase> {};

TEST_P(SfxCommandTable, NameOfTheProgram) {
    EXPECT_EQ(LzhSfxCommand(GetParam().src, GetParam().dest), GetParam().command);
}

// Only the file name of the destination matters: "/o/setup.exe" gives "setup.exe". When that name
// is empty or blank, the source's name is used with its extension replaced by .EXE, so
// "/w/data.lzh" and "/w/data" both give "data.EXE".
INSTANTIATE_TEST_SUITE_P(
    Table, SfxCommandTable,
    ::testing::Values(SfxCase{"empty_dest", "/w/data.lzh", "",
                              R"(s -gx11 -gw4 "/w/data.lzh" -x1 -r2 -gr"data.EXE")"},
                      SfxCase{"blank_name", "/w/data.lzh", "/o/  ",
                              R"(s -gx11 -gw4 "/w/data.lzh" -x1 -r2 -gr"data.EXE")"},
                      SfxCase{"folder_of_dest_unused", "/w/data.lzh", "/o/setup.exe",
                              R"(s -gx11 -gw4 "/w/data.lzh" -x1 -r2 -gr"setup.exe")"},
                      SfxCase{"source_without_extension", "/w/data", "",
                              R"(s -gx11 -gw4 "/w/data" -x1 -r2 -gr"data.EXE")"}),
    [](const auto& info) { return Label(info.param.label); });

struct VersionCase {
    const char* label;
    unsigned version;
    QChar point;
    QString text;
};

class VersionTextTable : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTable, HashPattern) {
    EXPECT_EQ(ArchiverVersionText(GetParam().version, GetParam().point), GetParam().text);
}

// The number counts hundredths, and zeros that carry no value are left out: 290 is 2.9, 905 is
// 9.05, and 300 is 3 with no separator. The same goes for the whole part, so 5 gives ".05" and 0
// leaves nothing after "Ver. ".
INSTANTIATE_TEST_SUITE_P(Table, VersionTextTable,
                         ::testing::Values(VersionCase{"one_decimal", 290, u'.', "Ver. 2.9"},
                                           VersionCase{"whole", 300, u'.', "Ver. 3"},
                                           VersionCase{"two_decimals", 151, u'.', "Ver. 1.51"},
                                           VersionCase{"small_decimal", 905, u'.', "Ver. 9.05"},
                                           VersionCase{"user_separator", 290, u',', "Ver. 2,9"},
                                           VersionCase{"below_one", 5, u'.', "Ver. .05"},
                                           VersionCase{"zero", 0, u'.', "Ver. "},
                                           VersionCase{"large", 1602, u'.', "Ver. 16.02"}),
                         [](const auto& info) { return Label(info.param.label); });

TEST(IndividualInfo, LayoutAsTheLibrariesWriteIt) {
    // The static_asserts beside the record fix every offset; this reads one back.
    TINDIVIDUALINFO record{};
    // Writing through unsigned char is allowed for an object of any type, so single bytes can be
    // placed at fixed offsets of the record.
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    // Low byte first: 0x34 at offset 20 and 0x12 at 21 read back as 0x1234 on a little-endian
    // machine.
    bytes[20] = 0x34;
    bytes[21] = 0x12;
    bytes[26] = 'n';
    bytes[549] = 'm';
    EXPECT_EQ(record.wRatio, 0x1234);
    EXPECT_EQ(record.szFileName[0], 'n');
    EXPECT_EQ(record.szMode[0], 'm');
    // The total size also catches padding added after the last field, which reading single fields
    // back would not show.
    EXPECT_EQ(sizeof record, 560u);
}
