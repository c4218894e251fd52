/*
 * Checks how a desktop entry becomes a running program, first as pure text work and then with real
 * processes. Table rows feed Exec lines to ExpandExecLine, and a small entry text goes through
 * DesktopEntryValue. The remaining tests share a fixture whose sandbox holds oddly named files,
 * registered handlers and the records that started programs leave behind. They register a handler,
 * call OpenWithDefaultProgram and then wait for the record, since a detached program may write it
 * after the call has returned.
 */
#include "platform/OpenDefault.h"

#include "platform/DesktopEntry.h"
#include "platform/NativeNames.h"
#include "support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdio>
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

namespace quillet {
namespace {

using test::HandlerRun;
using test::XdgSandbox;

// ------------------------------------------------------------ Exec expansion

struct ExpandRow {
    const char* name;
    const char16_t* exec;
    ExecFields fields;
    // nullopt means that the whole line is refused, which is not the same as an empty list of
    // arguments.
    std::optional<QStringList> expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the row's name in messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const ExpandRow& row, std::ostream* os) {
    *os << row.name;
}

// These constants must stay above ExpandRows: objects in one source file are initialised in the
// order they are written, and the rows copy their values. The space in the path shows up a split
// made after expansion.
const QString Doc = QStringLiteral("/home/u/a b.txt");
const QString DocUrl = QStringLiteral("file:///home/u/a%20b.txt");
// In order: path, URL, icon, name and entry file, which the rows read back through %f, %u, %i, %c
// and %k.
const ExecFields DocFields{Doc, DocUrl, QStringLiteral("quill"), QStringLiteral("Viewer"),
                           QStringLiteral("/apps/viewer.desktop")};
// An address has no local path, so the first field is empty and both %f and a line without codes
// have to fall back to the URL.
const ExecFields AddressFields{{}, QStringLiteral("https://quillet.example.org/"), {}, {}, {}};

// A code inside a word is replaced in place, so --open=%f stays one argument despite the space in
// Doc. A lone code without a value vanishes with its word, while a quoted "" stays as an empty
// argument. Quoted %f remains text, yet %% becomes % inside quotes too. %i yields two arguments,
// --icon and quill, but only as a word of its own: x%i leaves just x.
const ExpandRow ExpandRows[] = {
    {"File", u"viewer %f", DocFields, QStringList{"viewer", Doc}},
    {"FileList", u"viewer %F", DocFields, QStringList{"viewer", Doc}},
    {"Url", u"viewer %u", DocFields, QStringList{"viewer", DocUrl}},
    {"UrlList", u"viewer %U", DocFields, QStringList{"viewer", DocUrl}},
    {"NoCodeAppendsTarget", u"viewer --new", DocFields, QStringList{"viewer", "--new", Doc}},
    {"InsideAWord", u"viewer --open=%f", DocFields, QStringList{"viewer", "--open=" + Doc}},
    {"IconNameEntry", u"viewer %i --title=%c %k %u", DocFields,
     QStringList{"viewer", "--icon", "quill", "--title=Viewer", "/apps/viewer.desktop", DocUrl}},
    {"MissingValuesAddNothing", u"viewer %i %c %k %f", ExecFields{Doc, DocUrl, {}, {}, {}},
     QStringList{"viewer", Doc}},
    {"IconOnlyStandalone", u"viewer x%i %f", DocFields, QStringList{"viewer", "x", Doc}},
    {"Percent", u"viewer 100%% \"50%%\" %f", DocFields, QStringList{"viewer", "100%", "50%", Doc}},
    {"DeprecatedAndUnknownRemoved", u"viewer %d %D %n %N %v %m %z %f", DocFields,
     QStringList{"viewer", Doc}},
    {"QuotedCodeIsText", u"viewer \"%f\"", DocFields, QStringList{"viewer", "%f", Doc}},
    {"QuotingAndEscapes", u"\"/opt/my viewer\" \"a\\\"b\\$c\" \"\" %f", DocFields,
     QStringList{"/opt/my viewer", "a\"b$c", "", Doc}},
    {"AddressForFileCode", u"browser %f", AddressFields,
     QStringList{"browser", "https://quillet.example.org/"}},
    {"AddressAppended", u"browser", AddressFields,
     QStringList{"browser", "https://quillet.example.org/"}},
    {"UnclosedQuote", u"viewer \"%f", DocFields, std::nullopt},
};

class ExpandExecLineTest : public testing::TestWithParam<ExpandRow> {};

TEST_P(ExpandExecLineTest, ExpandsFieldCodes) {
    const ExpandRow& row = GetParam();
    // Comparing the optionals whole covers refused lines as well: UnclosedQuote passes only when
    // the result is nullopt.
    EXPECT_EQ(ExpandExecLine(QString::fromUtf16(row.exec), row.fields), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExpandExecLineTest, testing::ValuesIn(ExpandRows),
                         [](const testing::TestParamInfo<ExpandRow>& row) {
                             return std::string(row.param.name);
                         });

TEST(DesktopEntryValueTest, ReadsOneKeyOfTheMainGroup) {
    // Icon appears three times, and the lookup must pass over the one in [Other] and the localized
    // Icon[ja]. The remaining line also needs the spaces around "=" dropped and the escape \s
    // turned into a space, giving "quill icon".
    const QByteArray text = "[Other]\nIcon=other\n[Desktop Entry]\nIcon[ja]=localized\n"
                            "Icon = quill\\sicon\nTerminal=true\n";
    EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Icon")), QStringLiteral("quill icon"));
    EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Terminal")), QStringLiteral("true"));
    EXPECT_TRUE(DesktopEntryValue(text, QStringLiteral("Exec")).isNull());
    // A key that stands before the first group header belongs to no group, so it counts as absent
    // and gives a null string.
    EXPECT_TRUE(DesktopEntryValue("Icon=x\n", QStringLiteral("Icon")).isNull());
}

// ------------------------------------------------------ starting the handler

// Processes, zombies included, that are children of this one and run Name.
int ChildrenNamed(const QByteArray& name) {
    int count = 0;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // A process can end between the listing and this open, and some folders in /proc have no
        // such file; both are passed over.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QByteArray stat = file.readAll();
        // The first "(" and the last ")" enclose the name even if it holds parentheses itself: "70
        // (a) b) S 12" gives "a) b".
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        // The listing includes ".", and /proc/./stat is the system-wide statistics file, which has
        // no name in parentheses.
        if (open < 0 || close < open)
            continue;
        // Adding 2 steps over the parenthesis and the space, so rest[0] is the state and rest[1]
        // the parent: "70 (handler) Z 12 1" gives Z and 12.
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        count += stat.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1] == self;
    }
    return count;
}

// Everything a shell would read, and letters outside ASCII.
const QString OddName = QStringLiteral("a b 'c' \"d\" $(touch pwned) ; `id` & 日本語.txt");
const QString OddFolder = QStringLiteral("folder $(x) ; 資料");

// An empty list means that no terminal was found. Tests of plain entries pass it too, so their
// success can't depend on a terminal.
const TerminalLookup NoTerminal = [] { return QStringList(); };

class OpenDefaultTest : public testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on these
    // files and folders.
    void SetUp() override {
        ASSERT_TRUE(box.Write(QStringLiteral("files/") + OddName, "plain text\n"));
        ASSERT_TRUE(QDir().mkpath(box.Path(QStringLiteral("files/") + OddFolder)));
        ASSERT_TRUE(QDir().mkpath(box.Path(QStringLiteral("work place"))));
    }

    QString OddFile() const { return box.Path(QStringLiteral("files/") + OddName); }

    // Replaces @FILE@, @URL@, @DIR@ and @ROOT@ in Text.
    QString Expand(const char16_t* text) const {
        // The rows write "@ROOT@work place" for the folder made in SetUp, so this relies on
        // box.Path of an empty string ending in "/". The URL is fully encoded because a handler's
        // argument is compared with it character by character.
        return QString::fromUtf16(text)
            .replace(QStringLiteral("@FILE@"), OddFile())
            .replace(QStringLiteral("@URL@"),
                     QUrl::fromLocalFile(OddFile()).toString(QUrl::FullyEncoded))
            .replace(QStringLiteral("@DIR@"), box.Path(QStringLiteral("files/") + OddFolder))
            .replace(QStringLiteral("@ROOT@"), box.Path(QString()));
    }

    // GoogleTest builds a new fixture object for each test, so handlers and records don't carry
    // over from one row to the next.
    XdgSandbox box;
};

struct StartRow {
    const char* name;
    const char16_t* target;
    const char* mimeType; // of the handler
    const char16_t* exec; // after the handler's program
    const char16_t* extraKeys;
    // Compared as a complete list after Expand, so a split, missing or additional argument fails
    // the row.
    std::vector<const char16_t*> arguments;
    const char16_t* workingFolder; // nullptr: not checked
};

void PrintTo(const StartRow& row, std::ostream* os) {
    *os << row.name;
}

const StartRow StartRows[] = {
    {"PathIsOneUntouchedArgument", u"@FILE@", "text/plain", u"%f", u"", {u"@FILE@"}, nullptr},
    {"UrlCodeGetsFileUrl", u"@FILE@", "text/plain", u"%u", u"", {u"@URL@"}, nullptr},
    {"NoCodeAppendsPath", u"@FILE@", "text/plain", u"--view", u"", {u"--view", u"@FILE@"}, nullptr},
    {"FileUrlOpensThePath", u"@URL@", "text/plain", u"%F", u"", {u"@FILE@"}, nullptr},
    {"FolderGoesToDirectoryHandler", u"@DIR@", "inode/directory", u"%f", u"", {u"@DIR@"}, nullptr},
    {"HttpsGoesToSchemeHandler",
     u"https://quillet.example.org/a?b=1&c=$(x)",
     "x-scheme-handler/https",
     u"%u",
     u"",
     {u"https://quillet.example.org/a?b=1&c=$(x)"},
     nullptr},
    {"MailtoGoesToSchemeHandler",
     u"mailto:someone@example.org",
     "x-scheme-handler/mailto",
     u"--compose %u",
     u"",
     {u"--compose", u"mailto:someone@example.org"},
     nullptr},
    {"PathKeyIsWorkingFolder",
     u"@FILE@",
     "text/plain",
     u"%f",
     u"Path=@ROOT@work place",
     {u"@FILE@"},
     u"@ROOT@work place"},
    {"TerminalFalseStartsPlainly",
     u"@FILE@",
     "text/plain",
     u"%f",
     u"Terminal=false",
     {u"@FILE@"},
     nullptr},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from OpenDefaultTest.
class OpenDefaultStartTest : public OpenDefaultTest,
                             public testing::WithParamInterface<StartRow> {};

TEST_P(OpenDefaultStartTest, StartsTheDefaultHandler) {
    const StartRow& row = GetParam();
    // Registered for a type that no row uses, so a choice that ignores the target's type could
    // start the decoy and leave the wait below without a record.
    box.AddHandler(QStringLiteral("decoy"), QStringLiteral("application/pdf"),
                   QStringLiteral("%f"));
    box.AddHandler(QStringLiteral("handler"), QString::fromLatin1(row.mimeType),
                   QString::fromUtf16(row.exec), Expand(row.extraKeys));
    // With NoTerminal as the lookup, the Terminal=false row shows that such an entry starts even
    // though no terminal can be found.
    ASSERT_TRUE(OpenWithDefaultProgram(Expand(row.target), NoTerminal));
    const std::optional<HandlerRun> run = box.WaitForRun(QStringLiteral("handler"));
    ASSERT_TRUE(run) << "the handler was not started";
    QStringList expected;
    for (const char16_t* argument : row.arguments)
        expected.append(Expand(argument));
    EXPECT_EQ(run->arguments, expected);
    if (row.workingFolder != nullptr) {
        EXPECT_EQ(run->workingFolder, Expand(row.workingFolder));
    }
    // A shell that ran the $(touch pwned) part of OddName in the sandbox root would leave this
    // file.
    EXPECT_FALSE(QFile::exists(box.Path(QStringLiteral("pwned"))));
    // Checked after the record has arrived, when the handler is known to have run. A count of zero
    // means it is neither a running child nor a zombie waiting to be collected.
    EXPECT_EQ(ChildrenNamed("handler"), 0) << "not detached";
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenDefaultStartTest, testing::ValuesIn(StartRows),
                         [](const testing::TestParamInfo<StartRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(OpenDefaultTest, FileUrlDecodesToThePath) {
    // Confirms the URL form that @URL@ stands for: an empty host, hence three slashes, and an
    // encoding that leads back to the same path.
    const QString url = QUrl::fromLocalFile(OddFile()).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(url.startsWith(QStringLiteral("file:///")));
    EXPECT_EQ(QUrl(url).toLocalFile(), OddFile());
}

TEST_F(OpenDefaultTest, FailsWhenNothingCanBeStarted) {
    // With a handler for PDF present, the two missing.pdf rows have to fail because of the absent
    // file, not for want of a program.
    box.AddHandler(QStringLiteral("pdf"), QStringLiteral("application/pdf"), QStringLiteral("%f"));
    // OddFile does have a handler here, so its row depends on the working folder that doesn't
    // exist.
    box.AddHandler(QStringLiteral("text"), QStringLiteral("text/plain"), QStringLiteral("%f"),
                   QStringLiteral("Path=") + box.Path(QStringLiteral("no such folder")));
    const struct {
        const char* name;
        QString target;
    } rows[] = {
        {"NoHandlerForTheType", box.Path(QStringLiteral("files/") + OddFolder)},
        {"NoHandlerForTheScheme", QStringLiteral("https://quillet.example.org/")},
        {"MissingFile", box.Path(QStringLiteral("files/missing.pdf"))},
        {"MissingFileUrl", QStringLiteral("file://") + box.Path(QStringLiteral("missing.pdf"))},
        {"Empty", QString()},
        {"WorkingFolderMissing", OddFile()},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(OpenWithDefaultProgram(row.target)) << row.name;
}

// A program that wants a terminal (vim, for one) runs inside the user's terminal,
// with every argument still its own.
TEST_F(OpenDefaultTest, TerminalEntriesRunInTheTerminal) {
    const QString handler = box.Path(QStringLiteral("bin/handler"));
    const QString work = box.Path(QStringLiteral("work place"));
    box.AddHandler(QStringLiteral("handler"), QStringLiteral("text/plain"),
                   QStringLiteral("--view %f"), QStringLiteral("Terminal=true\nPath=") + work);
    const QString onPath = box.WriteRecorder(QStringLiteral("x-terminal-emulator"));
    const QString own = box.WriteRecorder(QStringLiteral("own-terminal"));
    const QByteArray path = qgetenv("PATH");
    // Putting the sandbox's bin folder first lets FindTerminal meet the recorder before a terminal
    // installed on the machine. The old value is kept for restoring below.
    qputenv("PATH", box.Path(QStringLiteral("bin")).toUtf8() + ':' + path);
    const struct {
        const char* name;
        TerminalLookup terminal;
        const char* recorder;
        QStringList options;
    } rows[] = {
        {"TheSystemsTerminal", FindTerminal, "x-terminal-emulator", {QStringLiteral("-e")}},
        {"ALookupOfOurOwn",
         [&] {
             // The first element is the program and the rest are its options; $(x) must reach it
             // as plain text.
             return QStringList{own, QStringLiteral("--title=$(x)"), QStringLiteral("-x")};
         },
         "own-terminal",
         {QStringLiteral("--title=$(x)"), QStringLiteral("-x")}},
    };
    // The rows use recorders with different names, so the record of the first run can't be taken
    // for that of the second.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(OpenWithDefaultProgram(OddFile(), row.terminal));
        const std::optional<HandlerRun> run = box.WaitForRun(QString::fromLatin1(row.recorder));
        ASSERT_TRUE(run) << "the terminal was not started";
        // The terminal's options come first, then the handler's program and its arguments as
        // separate items rather than one joined command line.
        const QStringList expected =
            row.options + QStringList{handler, QStringLiteral("--view"), OddFile()};
        EXPECT_EQ(run->arguments, expected);
        EXPECT_EQ(run->workingFolder, work);
    }
    EXPECT_EQ(FindTerminal(), (QStringList{onPath, QStringLiteral("-e")}));
    qputenv("PATH", path);
    // The recorders note their arguments without running the command, so a record from the handler
    // itself would mean a direct start.
    EXPECT_FALSE(QFile::exists(box.Path(QStringLiteral("records/handler.done"))))
        << "started without a terminal";
    EXPECT_FALSE(QFile::exists(box.Path(QStringLiteral("pwned"))));
}

TEST_F(OpenDefaultTest, TerminalEntryFailsWithoutATerminal) {
    box.AddHandler(QStringLiteral("handler"), QStringLiteral("text/plain"), QStringLiteral("%f"),
                   QStringLiteral("Terminal=true"));
    EXPECT_FALSE(OpenWithDefaultProgram(OddFile(), NoTerminal));
    // A default-made lookup has to be refused just like one that returns an empty list.
    EXPECT_FALSE(OpenWithDefaultProgram(OddFile(), TerminalLookup()));
    EXPECT_FALSE(QFile::exists(box.Path(QStringLiteral("records/handler.done"))));
}

// A name that is no UTF-8 (Shift_JIS from an old archive) reaches the program
// with its bytes, as a path and as a file URL.
TEST_F(OpenDefaultTest, NamesThatAreNoUtf8ReachTheProgramAsTheyAre) {
    box.AddHandler(QStringLiteral("handler"), QStringLiteral("text/plain"),
                   QStringLiteral("%f --url %u"));
    const QByteArray name =
        QFile::encodeName(box.Path(QStringLiteral("files"))) + "/\x93\xfa\x96\x7b.txt"; // 日本.txt
    // The plain rename call takes the bytes as they are, so the Shift_JIS part reaches the disk
    // without passing through text.
    ASSERT_EQ(::rename(QFile::encodeName(OddFile()).constData(), name.constData()), 0);
    ASSERT_TRUE(OpenWithDefaultProgram(FromNativeName(name), NoTerminal));
    ASSERT_TRUE(box.WaitForRun(QStringLiteral("handler")));
    // Read as raw bytes, so the comparison with name involves no decoding.
    QFile record(box.Path(QStringLiteral("records/handler.args")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QList<QByteArray> args = record.readAll().split('\0');
    // At least three, because a NUL after the last argument makes split add an empty item at the
    // end.
    ASSERT_GE(args.size(), 3);
    EXPECT_EQ(args[0], name);
    EXPECT_EQ(args[1], QByteArray("--url"));
    EXPECT_EQ(args[2], "file://" + name.toPercentEncoding("/"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(args[2].mid(7)), name);
}

TEST_F(OpenDefaultTest, HandlerWithoutProgramIsNotUsed) {
    box.AddHandler(QStringLiteral("text"), QStringLiteral("text/plain"), QStringLiteral("%f"));
    // The entry stays registered but its program is gone, so finding an entry for the type is not
    // enough for success.
    QFile::remove(box.Path(QStringLiteral("bin/text")));
    EXPECT_FALSE(OpenWithDefaultProgram(OddFile()));
}

} // namespace
} // namespace quillet
