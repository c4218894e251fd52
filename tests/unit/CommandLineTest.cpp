/*
 * Pins down how the program's arguments become a CommandLine record, how the usage text's language
 * follows from the locale settings, and how a path argument is made absolute. Arguments, locale
 * strings and folders are passed in as plain values, so no environment variable or current folder
 * has to be prepared. Fixed combinations are written as single tests, while the locale and path
 * rules are tables whose rows run as tests of their own. The rows share no state, so their order
 * does not matter.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using namespace quillet;

// An ordinary first argument is taken as it stands, spaces included, and /tmp/c after it leaves no
// trace in firstArgument. No argument and one empty argument both compare equal to QString(),
// because Qt treats a null and an empty string as equal.
TEST(CommandLine, OnlyTheFirstArgumentCounts) {
    EXPECT_EQ(ParseCommandLine({}).firstArgument, QString());
    EXPECT_EQ(
        ParseCommandLine({QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}).firstArgument,
        QStringLiteral("/tmp/a b.txt"));
    EXPECT_EQ(ParseCommandLine({QString()}).firstArgument, QString());
    // A leading slash with a capital letter is still passed through as the first argument and does
    // not turn snapshot mode on.
    EXPECT_EQ(ParseCommandLine({QStringLiteral("/S")}).firstArgument, QStringLiteral("/S"));
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("/S")}).snapshotMode);
}

TEST(CommandLine, SnapshotMode) {
    // Both options consume the argument that follows them, so o.png and o.json are values and the
    // one left over, /data, becomes firstArgument although it stands last.
    const CommandLine cl = ParseCommandLine({QStringLiteral("--snapshot"), QStringLiteral("o.png"),
                                             QStringLiteral("--state"), QStringLiteral("o.json"),
                                             QStringLiteral("/data")});
    EXPECT_TRUE(cl.snapshotMode);
    EXPECT_TRUE(cl.error.isEmpty());
    EXPECT_EQ(cl.snapshotPng, QStringLiteral("o.png"));
    EXPECT_EQ(cl.stateJson, QStringLiteral("o.json"));
    EXPECT_EQ(cl.firstArgument, QStringLiteral("/data"));

    // Either output may be asked for without the other: --state alone is no error, and the picture
    // path and the folder argument just stay empty.
    const CommandLine stateOnly =
        ParseCommandLine({QStringLiteral("--state"), QStringLiteral("s.json")});
    EXPECT_TRUE(stateOnly.error.isEmpty());
    EXPECT_TRUE(stateOnly.snapshotPng.isEmpty());
    EXPECT_TRUE(stateOnly.firstArgument.isEmpty());
}

TEST(CommandLine, BadSnapshotArgumentsAreErrors) {
    // One row for each way to fail: an option with no value after it, an empty value, the same
    // option twice, an unknown option beside a valid one, and two paths where one is allowed. The
    // last three begin with a valid --state, which is what makes the rest of the line be read
    // strictly.
    const QList<QStringList> bad = {
        {QStringLiteral("--snapshot")},
        {QStringLiteral("--state"), QString()},
        {QStringLiteral("--state"), QStringLiteral("a"), QStringLiteral("--state"),
         QStringLiteral("b")},
        {QStringLiteral("--state"), QStringLiteral("a"), QStringLiteral("--bogus")},
        {QStringLiteral("--state"), QStringLiteral("a"), QStringLiteral("p1"),
         QStringLiteral("p2")},
    };
    for (const QStringList& args : bad)
        EXPECT_FALSE(ParseCommandLine(args).error.isEmpty()) << args.join(u' ').toStdString();
}

TEST(CommandLine, HelpAndVersionAloneAreOptions) {
    // These two options count when they are the sole argument. With "--help x" the first argument
    // is a path named --help, as the loop below checks.
    EXPECT_TRUE(ParseCommandLine({QStringLiteral("--help")}).help);
    EXPECT_TRUE(ParseCommandLine({QStringLiteral("--version")}).version);
    EXPECT_TRUE(VersionText().startsWith(QStringLiteral("quillet 1.")));
    // Anything else is a path, a file named like an option included.
    for (const QStringList& args : {QStringList{QStringLiteral("./--help")},
                                    QStringList{QStringLiteral("--help"), QStringLiteral("x")},
                                    QStringList{QStringLiteral("-h")}}) {
        const CommandLine cl = ParseCommandLine(args);
        EXPECT_FALSE(cl.help || cl.version) << args.join(u' ').toStdString();
        EXPECT_EQ(cl.firstArgument, args.first());
    }
}

// One row of the locale table: the values of LC_ALL, LC_MESSAGES and LANG in falling priority,
// then the language expected. An empty string stands for a variable that is not set.
struct LocaleCase {
    const char* label;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    UsageLanguage language;
};

// GoogleTest finds this overload through the argument's type and prints the label in its messages;
// without it the row would appear as a dump of raw bytes.
void PrintTo(const LocaleCase& row, std::ostream* os) {
    *os << row.label;
}

class UsageLanguageTest : public ::testing::TestWithParam<LocaleCase> {};

// The first non-empty value of the three decides alone, even when it names no Japanese locale: "C"
// in LC_ALL gives English although the other two say ja_JP.UTF-8. Within the value the language
// part is compared whole, up to "_", "." or "@", so "ja@..." style suffixes do not matter but
// "jam_JM.UTF-8" is not Japanese.
TEST_P(UsageLanguageTest, FollowsTheLocaleAsGettextReadsIt) {
    const LocaleCase& c = GetParam();
    EXPECT_EQ(UsageLanguageOf(QString::fromUtf8(c.lcAll), QString::fromUtf8(c.lcMessages),
                              QString::fromUtf8(c.lang)),
              c.language);
}

constexpr auto En = UsageLanguage::English;
constexpr auto Ja = UsageLanguage::Japanese;

// The last argument turns each label into the test's name, so labels must be unique within the
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageLanguageTest,
    ::testing::Values(LocaleCase{"nothing_set", "", "", "", En},
                      LocaleCase{"lang_japanese", "", "", "ja_JP.UTF-8", Ja},
                      LocaleCase{"lang_japanese_euc", "", "", "ja_JP.eucJP", Ja},
                      LocaleCase{"lang_bare_ja", "", "", "ja", Ja},
                      LocaleCase{"lang_ja_with_codeset", "", "", "ja.UTF-8", Ja},
                      LocaleCase{"lang_ja_with_modifier", "", "", "ja_JP@cjknarrow", Ja},
                      LocaleCase{"lang_english", "", "", "en_US.UTF-8", En},
                      LocaleCase{"lang_c", "", "", "C.UTF-8", En},
                      LocaleCase{"lang_posix", "", "", "POSIX", En},
                      LocaleCase{"not_a_prefix_match", "", "", "jam_JM.UTF-8", En},
                      LocaleCase{"messages_over_lang", "", "ja_JP.UTF-8", "en_US.UTF-8", Ja},
                      LocaleCase{"messages_c_over_lang", "", "C", "ja_JP.UTF-8", En},
                      LocaleCase{"all_over_messages", "C", "ja_JP.UTF-8", "ja_JP.UTF-8", En},
                      LocaleCase{"all_japanese", "ja_JP.UTF-8", "en_GB.UTF-8", "C", Ja},
                      LocaleCase{"empty_all_is_unset", "", "", "ja_JP.UTF-8", Ja}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.label); });

// The two texts are translations, so they cannot be compared as a whole. What must agree is the
// part a user types, which is cut out of both and compared line by line.
TEST(CommandLine, UsageTextsSayTheSameInBothLanguages) {
    const QString english = UsageText(UsageLanguage::English);
    const QString japanese = UsageText(UsageLanguage::Japanese);
    EXPECT_TRUE(english.startsWith(QStringLiteral("usage: quillet [PATH]\n")));
    EXPECT_TRUE(japanese.startsWith(QStringLiteral("使い方: quillet [PATH]\n")));
    EXPECT_TRUE(japanese.contains(QStringLiteral("プレビューします")));
    // The same command lines, each option named in both.
    const auto commandLines = [](const QString& text) {
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            // Cutting from "quillet " onwards drops the translated "usage: " in front of the first
            // command. Lines without that word, such as the empty piece after the final newline,
            // are left out. The search respects case, so a sentence starting with "Quillet" is not
            // taken for a command.
            const qsizetype at = line.indexOf(QStringLiteral("quillet "));
            if (at >= 0)
                lines << line.mid(at);
        }
        return lines;
    };
    EXPECT_EQ(commandLines(japanese), commandLines(english));
    // The count keeps the comparison above from passing on two empty lists; adding a command line
    // to the usage text means raising it.
    EXPECT_EQ(commandLines(english).size(), 4);
    EXPECT_TRUE(japanese.contains(QStringLiteral("./NAME")));
    for (const QString& text : {english, japanese})
        EXPECT_TRUE(text.endsWith(u'\n'));
}

// One row of the path table: the argument as typed, the folder it was typed in, and the path
// expected.
struct AbsoluteCase {
    const char* label;
    const char16_t* argument;
    const char16_t* folder;
    const char16_t* absolute;
};

class AbsoluteArgumentTest : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(AbsoluteArgumentTest, IsResolvedAgainstTheCallersFolder) {
    const AbsoluteCase& c = GetParam();
    EXPECT_EQ(AbsoluteArgument(QString::fromUtf16(c.argument), QString::fromUtf16(c.folder)),
              QString::fromUtf16(c.absolute));
}

// Leading ".." parts are taken off the folder: "../a.txt" in /home/u/x gives /home/u/a.txt, and
// going above the root stops at "/". A ".." after a named component stays, as in /w/link/../a,
// because link may be a symbolic link whose parent is elsewhere. Doubled slashes, "." parts and a
// trailing slash go, except for the root itself. An empty argument stays empty instead of turning
// into the folder.
INSTANTIATE_TEST_SUITE_P(
    Table, AbsoluteArgumentTest,
    ::testing::Values(
        AbsoluteCase{"relative_file", u"small.png", u"/home/u/files", u"/home/u/files/small.png"},
        AbsoluteCase{"dot_slash", u"./--help", u"/w", u"/w/--help"},
        AbsoluteCase{"trailing_delimiter", u"/home/u/tree/", u"/w", u"/home/u/tree"},
        AbsoluteCase{"current_folder", u".", u"/home/u/tree", u"/home/u/tree"},
        AbsoluteCase{"parent_of_the_folder", u"../a.txt", u"/home/u/x", u"/home/u/a.txt"},
        AbsoluteCase{"above_the_root", u"../../../a", u"/home", u"/a"},
        AbsoluteCase{"parent_after_a_component_stays", u"link/../a", u"/w", u"/w/link/../a"},
        AbsoluteCase{"doubled_delimiters", u"a//b/./c", u"/w/", u"/w/a/b/c"},
        AbsoluteCase{"root", u"/", u"/w", u"/"}, AbsoluteCase{"switch_stays", u"/S", u"/w", u"/S"},
        AbsoluteCase{"lower_case_switch_is_a_path", u"/s", u"/w", u"/s"},
        AbsoluteCase{"relative_switch_text", u"S", u"/w", u"/w/S"},
        AbsoluteCase{"empty_stays", u"", u"/w", u""}),
    [](const auto& info) { return std::string(info.param.label); });
