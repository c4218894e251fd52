/*
 * Checks the reading and writing of desktop entry files, where a command passes through two layers
 * of escaping: quoting for the Exec line, then string escapes for the file. One set of awkward
 * paths goes through both round trips, and hand-written lines and files pin down the exact forms,
 * the malformed cases and the finding of an entry's target. The tests that look a program up by
 * name change PATH for the whole process and put it back afterwards.
 */
#include "platform/DesktopEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet {
namespace {

// A path or argument that has to survive quoting, with the label that names its test.
struct ExecArgument {
    const char* label;
    const char16_t* text;
};

void PrintTo(const ExecArgument& row, std::ostream* os) {
    *os << row.label;
}

// Shared by both tests of ExecQuotingTest, so a new row is checked on the Exec line and in a whole
// file. Each row holds a kind of character that one of the two layers could swallow, such as the
// backslash at the very end, which would otherwise hide the closing quote.
const ExecArgument ExecArguments[] = {
    {"Plain", u"/usr/bin/viewer"},
    {"Spaces", u"/home/user/My Programs/view er"},
    {"DoubleQuotes", u"/opt/\"quoted\"/tool"},
    {"SingleQuote", u"/opt/it's/tool"},
    {"Dollar", u"/opt/$HOME/$(x)/tool"},
    {"Backtick", u"/opt/`id`/tool"},
    {"Backslashes", u"/opt/back\\slash\\\\double\\"},
    {"Percent", u"/opt/100%/%f/%%/tool"},
    {"Japanese", u"/home/ユーザー/デスクトップ/表示 ツール"},
    {"ControlCharacters", u"/opt/new\nline/tab\tbed/cr\r"},
    {"LeadingSpace", u" /opt/lead"},
    {"ShellMetacharacters", u"/opt/a;b|c&d<e>f~g*h?i#j(k)l=m"},
    {"Empty", u""},
};

class ExecQuotingTest : public testing::TestWithParam<ExecArgument> {};

TEST_P(ExecQuotingTest, SplitUndoesQuote) {
    const QString argument = QString::fromUtf16(GetParam().text);
    // The argument is put on the line twice so that a quote left open or a stray backslash at its
    // end would run into the second copy and change the split.
    const QString line = QuoteExecArgument(argument) + u' ' + QuoteExecArgument(argument);
    EXPECT_EQ(SplitExecLine(line), QStringList({argument, argument}));
}

TEST_P(ExecQuotingTest, FileRoundTripKeepsTheTarget) {
    const QString argument = QString::fromUtf16(GetParam().text);
    DesktopEntry entry;
    entry.type = QStringLiteral("Application");
    entry.name = argument;
    // The field code is added after quoting; inside the quoted text its "%" would be doubled and
    // become plain text.
    entry.exec = QuoteExecArgument(argument) + QStringLiteral(" %f");
    entry.path = argument;
    entry.icon = argument; // an icon file's path is any path
    const auto read = ParseDesktopEntry(FormatDesktopEntry(entry));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->exec, entry.exec);
    EXPECT_EQ(read->name, argument);
    EXPECT_EQ(read->path, argument);
    EXPECT_EQ(read->icon, argument);
    // The rows with a leading space and with no text are not absolute paths, so they are not held
    // to the rule that the target equals the argument.
    if (argument.startsWith(u'/')) {
        EXPECT_EQ(DesktopEntryTarget(*read), argument);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ExecQuotingTest, testing::ValuesIn(ExecArguments),
                         [](const testing::TestParamInfo<ExecArgument>& row) {
                             return std::string(row.param.label);
                         });

TEST(DesktopEntryTest, QuotesAsDesktopsExpect) {
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("/a b/c")), QStringLiteral("\"/a b/c\""));
    // Quote, backtick, dollar and backslash get a backslash in front, while "%" is doubled.
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("a\"b`c$d\\e%f")),
              QStringLiteral("\"a\\\"b\\`c\\$d\\\\e%%f\""));
    // In the file the string escape doubles every backslash again.
    DesktopEntry entry;
    entry.type = QStringLiteral("Application");
    entry.name = QStringLiteral("表示");
    // The one backslash in /opt/a\b becomes two by quoting and four in the file. The icon path is
    // not quoted for Exec, so its backslash is only doubled once.
    entry.exec = QuoteExecArgument(QStringLiteral("/opt/a\\b")) + QStringLiteral(" %f");
    entry.path = QStringLiteral("/opt/");
    entry.icon = QStringLiteral("/opt/a\\b.svg");
    EXPECT_EQ(FormatDesktopEntry(entry),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=表示\n"
                             "Exec=\"/opt/a\\\\\\\\b\" %f\nPath=/opt/\nIcon=/opt/a\\\\b.svg\n")
                  .toUtf8());
}

struct ExecLine {
    const char* label;
    const char16_t* exec;
    // std::nullopt means the line is malformed; an empty list means it is well formed but holds no
    // argument.
    std::optional<QStringList> args;
};

void PrintTo(const ExecLine& row, std::ostream* os) {
    *os << row.label;
}

class SplitExecLineTest : public testing::TestWithParam<ExecLine> {};

TEST_P(SplitExecLineTest, Splits) {
    EXPECT_EQ(SplitExecLine(QString::fromUtf16(GetParam().exec)), GetParam().args);
}

// A field code standing alone vanishes without leaving an empty argument, whereas "--file=%f"
// keeps its text as "--file=" and a quoted "%f" is plain text. "%%f" becomes "%f" and is not read
// again as a code. Empty quotes do make an argument, and quoted text joins the text that touches
// it.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitExecLineTest,
    testing::Values(
        ExecLine{"FieldCodesDropped", u"/usr/bin/app %U --flag %f %i",
                 QStringList{"/usr/bin/app", "--flag"}},
        ExecLine{"PercentLiteral", u"app 50%% %%f", QStringList{"app", "50%", "%f"}},
        ExecLine{"FieldCodeInsideArgument", u"app --file=%f", QStringList{"app", "--file="}},
        ExecLine{"QuotedFieldCodeIsText", u"app \"%f\"", QStringList{"app", "%f"}},
        ExecLine{"EmptyQuoted", u"app \"\"", QStringList{"app", ""}},
        ExecLine{"ManyBlanks", u"  app \t x  ", QStringList{"app", "x"}},
        ExecLine{"QuoteJoinsText", u"app pre\"mid dle\"post", QStringList{"app", "premid dlepost"}},
        ExecLine{"UnclosedQuote", u"\"/opt/app", std::nullopt},
        ExecLine{"Empty", u"", QStringList{}}),
    [](const testing::TestParamInfo<ExecLine>& row) { return std::string(row.param.label); });

// Programs given by name are looked up on a PATH that holds one known tool.
class DesktopEntryTargetTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(bin.isValid());
        tool = bin.path() + QStringLiteral("/quillet-test-tool");
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // A search along PATH accepts files that may be executed, so the tool needs the execute
        // bit.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        oldPath = qgetenv("PATH");
        // PATH is replaced and not extended, so no program installed on the machine can answer for
        // a name used in the tests.
        qputenv("PATH", bin.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    QString TargetOf(const char* text) {
        const auto entry = ParseDesktopEntry(QByteArray(text));
        // The marker text tells a file that does not parse from an entry that has no target, which
        // gives an empty string.
        return entry ? DesktopEntryTarget(*entry) : QStringLiteral("<no entry>");
    }

    QTemporaryDir bin;
    QString tool;
    QByteArray oldPath;
};

TEST_F(DesktopEntryTargetTest, ReadsTheTargetOfHandWrittenEntries) {
    EXPECT_EQ(TargetOf("[Desktop Entry]\nType=Application\nExec=/usr/bin/app %F\n"),
              QStringLiteral("/usr/bin/app"));
    // The file holds a\\\\b\\$. Undoing the string escapes leaves a\\b\$, and splitting the Exec
    // line turns that into a\b$.
    EXPECT_EQ(TargetOf("[Desktop Entry]\nExec=\"/opt/my app/a\\\\\\\\b\\\\$\" --x\n"),
              QStringLiteral("/opt/my app/a\\b$"));
    // A bare name that is found on PATH comes back as the full path; the one in the next check is
    // not found and stays as written.
    EXPECT_EQ(TargetOf("[Desktop Entry]\nExec=quillet-test-tool %u\n"), tool);
    EXPECT_EQ(TargetOf("[Desktop Entry]\nExec=not-on-path-tool --x\n"),
              QStringLiteral("not-on-path-tool"));
    // A link gives a target only for a file URL, with its percent codes decoded: %20 is the blank
    // and the last three bytes are one UTF-8 character. A web address gives none.
    EXPECT_EQ(TargetOf("[Desktop Entry]\nType=Link\nURL=file:///tmp/a%20b/%E8%A1%A8.txt\n"),
              QStringLiteral("/tmp/a b/表.txt"));
    EXPECT_EQ(TargetOf("[Desktop Entry]\nType=Link\nURL=https://example.org/\n"), QString());
    EXPECT_EQ(TargetOf("[Desktop Entry]\nType=Application\nName=No command\n"), QString());
    EXPECT_EQ(TargetOf("just text\n"), QStringLiteral("<no entry>"));
}

TEST(DesktopEntryTest, ParsesOnlyTheMainGroupAndUnlocalizedKeys) {
    // The mark, the comment, the CRLF line ends and the foreign groups must all be passed over. Of
    // two Exec keys the first wins, blanks around "=" go but the one after Viewer stays, and \s
    // and \t in Path become a blank and a tab.
    const auto entry = ParseDesktopEntry(
        "\xEF\xBB\xBF# comment\r\n[Desktop Action New]\r\nExec=/wrong\r\n"
        "[Desktop Entry]\r\nName[ja]=表示\r\nName = Viewer \r\nExec=/right\r\nExec=/second\r\n"
        "Path=/w\\sx\\ty\r\n[Other]\r\nPath=/wrong\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Viewer "));
    EXPECT_EQ(entry->exec, QStringLiteral("/right"));
    EXPECT_EQ(entry->path, QStringLiteral("/w x\ty"));
    EXPECT_FALSE(ParseDesktopEntry("Exec=/bin/true\n"));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    EXPECT_FALSE(ParseDesktopEntry(QByteArray("\x00\x01\x02[Desktop", 10)));
}

TEST(DesktopEntryTest, ValueEscapesRoundTrip) {
    // The text ends with a literal backslash and "s", which must not come back as a blank; that
    // works because the backslash itself is escaped.
    const QString value = QStringLiteral("  two leading, a\\b, new\nline, tab\t, cr\r, \\s text");
    EXPECT_EQ(UnescapeDesktopValue(EscapeDesktopValue(value)), value);
    // An unknown escape and a lone backslash at the end are kept as they are.
    EXPECT_EQ(UnescapeDesktopValue(QStringLiteral("a\\qb\\")), QStringLiteral("a\\qb\\"));
}

} // namespace
} // namespace quillet
