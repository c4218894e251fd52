#include "app/CommandLine.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(CommandLine, OnlyTheFirstArgumentCounts) {
    EXPECT_EQ(ParseCommandLine({}).firstArgument, QString());
    EXPECT_EQ(
        ParseCommandLine({QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}).firstArgument,
        QStringLiteral("/tmp/a b.txt"));
    EXPECT_EQ(ParseCommandLine({QString()}).firstArgument, QString());
    EXPECT_EQ(ParseCommandLine({QStringLiteral("/S")}).firstArgument, QStringLiteral("/S"));
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("/S")}).snapshotMode);
}

TEST(CommandLine, SnapshotMode) {
    const CommandLine cl = ParseCommandLine({QStringLiteral("--snapshot"), QStringLiteral("o.png"),
                                             QStringLiteral("--state"), QStringLiteral("o.json"),
                                             QStringLiteral("/data")});
    EXPECT_TRUE(cl.snapshotMode);
    EXPECT_TRUE(cl.error.isEmpty());
    EXPECT_EQ(cl.snapshotPng, QStringLiteral("o.png"));
    EXPECT_EQ(cl.stateJson, QStringLiteral("o.json"));
    EXPECT_EQ(cl.firstArgument, QStringLiteral("/data"));

    const CommandLine stateOnly =
        ParseCommandLine({QStringLiteral("--state"), QStringLiteral("s.json")});
    EXPECT_TRUE(stateOnly.error.isEmpty());
    EXPECT_TRUE(stateOnly.snapshotPng.isEmpty());
    EXPECT_TRUE(stateOnly.firstArgument.isEmpty());
}

TEST(CommandLine, BadSnapshotArgumentsAreErrors) {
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
