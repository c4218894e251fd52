/*
 * Checks how a MIME type, file extension or file is turned into a desktop entry and then into an
 * executable path, by running the lookups against a made-up set of XDG folders. Each test builds a
 * sandbox, writes programs, desktop entries, caches and association lists into it, and then
 * compares lookup results with expected text. The sandbox works by changing environment variables,
 * which are shared by the whole process, so it has to exist before a lookup runs and its
 * destructor has to finish before another one is made. Table-driven tests cover precedence, Exec
 * parsing and the application's refusal to pick itself; fixtures cover files that change between
 * two lookups and matching by name or content.
 */
#include "platform/Associations.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// Points HOME, the XDG folders and PATH into a temporary tree and puts them back
// afterwards. The MIME database stays visible through a link, since Qt finds it
// through XDG_DATA_DIRS too.
class XdgSandbox {
public:
    // The order matters: the real MIME folder is located and the old variables are saved while the
    // environment is untouched, the folders are made next, and the variables are redirected last.
    XdgSandbox() {
        // After XDG_DATA_DIRS is redirected, this search would look inside the sandbox instead of
        // the system folders.
        const QString mime =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                   QStandardPaths::LocateDirectory);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                 "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "PATH"}) {
            // An unset variable is stored as nullopt and an empty one as an empty array, so the
            // destructor can restore the difference.
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<QByteArray>(qgetenv(name))
                                          : std::nullopt);
        }
        // The folders sit side by side under the root: two for configuration, three for data, plus
        // a home folder and the single PATH folder.
        for (const char* dir : {"home", "config", "etc-xdg", "local", "sys1", "sys2", "bin"})
            QDir().mkpath(Path(QString::fromLatin1(dir)));
        // The link needs sys2 to exist already, so it follows the mkpath loop. It lets the lookups
        // keep resolving aliases and parent types while the desktop entries come from the sandbox.
        QFile::link(mime, Path(QStringLiteral("sys2/mime")));
        // Qt loads the MIME database once, from where XDG_DATA_DIRS points at that
        // moment; load it from the real folders so that it outlives the sandbox.
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
        qputenv("HOME", Path(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path(QStringLiteral("etc-xdg")).toUtf8());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("local")).toUtf8());
        // Earlier folders take precedence, so sys1 outranks sys2, and the XDG_DATA_HOME folder
        // outranks both.
        qputenv("XDG_DATA_DIRS",
                (Path(QStringLiteral("sys1")) + u':' + Path(QStringLiteral("sys2"))).toUtf8());
        // With one private folder on PATH, a bare name such as "player" resolves just when a test
        // has put that program into bin.
        qputenv("PATH", Path(QStringLiteral("bin")).toUtf8());
        // The session's own desktop name would bring desktop-specific lists into play; a test that
        // wants them sets the variable after constructing the sandbox.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // The destructor body runs before the members are destroyed, so the environment points back at
    // the real folders before QTemporaryDir deletes the tree.
    ~XdgSandbox() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    QString Root() const { return dir_.path(); }
    QString Path(const QString& rel) const { return dir_.path() + u'/' + rel; }

    // Writes Text (with "@ROOT@" standing for the sandbox folder) to Rel.
    void Write(const QString& rel, const QString& text) const {
        // The copy is needed because replace() edits in place and the caller's text is const. Rows
        // can thus hold absolute sandbox paths although the folder name is not known until run
        // time.
        WriteBytes(rel, QString(text).replace(QStringLiteral("@ROOT@"), Root()).toUtf8());
    }

    // Missing parent folders are created, and opening with WriteOnly truncates, so a second write
    // to the same path replaces the text. The bytes go out as they are, without the @ROOT@
    // substitution.
    void WriteBytes(const QString& rel, const QByteArray& bytes) const {
        const QString path = Path(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // ASSERT_TRUE returns from the enclosing function, which therefore has to return void. The
        // failure is recorded, but the caller carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    // A small shell script that counts as a program.
    QString Program(const QString& rel) const {
        // Write creates the file without execute permission, so the mode has to be set afterwards.
        Write(rel, QStringLiteral("#!/bin/sh\nexit 0\n"));
        QFile::setPermissions(Path(rel), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path(rel);
    }

private:
    // Constructed before the constructor body runs, so Path() already works there; removes the
    // whole tree when destroyed.
    QTemporaryDir dir_;
    // The names are pointers to string literals, which live as long as the program, so storing
    // them without a copy is fine.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// The text ends with a newline inside the [Desktop Entry] group, so a caller can append further
// keys: Player + "Hidden=true\n" yields a valid hidden entry.
QString App(const QString& exec, const QString& mimeTypes = {}) {
    QString text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=App\nExec=") + exec + u'\n';
    // Without types the key is left out altogether, so a folder scan finds nothing to match; such
    // an entry has to be reached through a cache or a mimeapps list.
    if (!mimeTypes.isEmpty())
        text += QStringLiteral("MimeType=") + mimeTypes + u'\n';
    return text;
}

// ------------------------------------------------------------ default entries

struct LookupRow {
    // Doubles as the test name suffix, so it must be unique within the table and consist of
    // letters, digits and underscores.
    const char* name;
    std::vector<std::pair<QString, QString>> files; // relative path, text
    // Null leaves XDG_CURRENT_DESKTOP unset; otherwise a colon-separated list, most preferred
    // desktop first.
    const char* currentDesktop;
    const char* mimeType;
    // The id of the winning entry, or an empty string when no entry may be found.
    const char* expected;
};

// GoogleTest finds this overload through the row's namespace; without it a failing row would be
// shown as raw bytes instead of its name.
void PrintTo(const LookupRow& row, std::ostream* os) {
    *os << row.name;
}

class DefaultEntryLookup : public ::testing::TestWithParam<LookupRow> {};

const QString A = QStringLiteral("sys1/applications/a.desktop");
const QString B = QStringLiteral("sys1/applications/b.desktop");
const QString C = QStringLiteral("sys1/applications/c.desktop");
const QString SysCache = QStringLiteral("sys1/applications/mimeinfo.cache");
const QString UserList = QStringLiteral("config/mimeapps.list");
const QString Player = App(QStringLiteral("player %U"));

// Lines may hold several associations separated by newlines, because the group header is written
// once and the text is inserted unchanged. The three helpers below work the same way.
QString Cache(const QString& lines) {
    return QStringLiteral("[MIME Cache]\n") + lines + u'\n';
}
QString Defaults(const QString& lines) {
    return QStringLiteral("[Default Applications]\n") + lines + u'\n';
}
QString Added(const QString& lines) {
    return QStringLiteral("[Added Associations]\n") + lines + u'\n';
}
QString Removed(const QString& lines) {
    return QStringLiteral("[Removed Associations]\n") + lines + u'\n';
}

// Lists a before b, so a wins if nothing else interferes. A row that uses this cache and expects b
// therefore shows that its extra file or key had an effect.
const QString WavAB = Cache(QStringLiteral("audio/x-wav=a.desktop;b.desktop;"));

// The sandbox comes first because its constructor clears XDG_CURRENT_DESKTOP, and its destructor
// undoes the value set here. The program must exist too, since entries whose program cannot be
// found are passed over.
TEST_P(DefaultEntryLookup, FindsTheEntryThatWins) {
    const LookupRow& row = GetParam();
    XdgSandbox box;
    box.Program(QStringLiteral("bin/player"));
    for (const auto& [rel, text] : row.files)
        box.Write(rel, text);
    if (row.currentDesktop != nullptr)
        qputenv("XDG_CURRENT_DESKTOP", row.currentDesktop);
    // Compared as std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(DefaultDesktopEntryFor(QString::fromLatin1(row.mimeType)).toStdString(),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Associations, DefaultEntryLookup,
    ::testing::Values(
        LookupRow{"CacheEntry",
                  {{A, Player}, {SysCache, Cache("audio/x-wav=a.desktop;")}},
                  nullptr,
                  "audio/x-wav",
                  "a.desktop"},
        LookupRow{"DefaultBeatsCache",
                  {{A, Player},
                   {B, Player},
                   {SysCache, WavAB},
                   {UserList, Defaults("audio/x-wav=b.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"RemovedSkipsCacheEntry",
                  {{A, Player},
                   {B, Player},
                   {SysCache, WavAB},
                   {UserList, Removed("audio/x-wav=a.desktop;")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"RemovedWithdrawsLowerDefault",
                  {{A, Player},
                   {B, Player},
                   {SysCache, WavAB},
                   {"sys1/applications/mimeapps.list", Defaults("audio/x-wav=a.desktop")},
                   {UserList, Removed("audio/x-wav=a.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"RemovalDoesNotReachHigherFolder",
                  {{"local/applications/a.desktop", Player},
                   {"local/applications/mimeinfo.cache", Cache("audio/x-wav=a.desktop")},
                   {"sys1/applications/mimeapps.list", Removed("audio/x-wav=a.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "a.desktop"},
        LookupRow{"UserConfigBeatsSystemConfig",
                  {{A, Player},
                   {B, Player},
                   {"etc-xdg/mimeapps.list", Defaults("audio/x-wav=a.desktop")},
                   {UserList, Defaults("audio/x-wav=b.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"SystemConfigBeatsDataFolders",
                  {{A, Player},
                   {B, Player},
                   {"local/applications/mimeapps.list", Defaults("audio/x-wav=a.desktop")},
                   {"etc-xdg/mimeapps.list", Defaults("audio/x-wav=b.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"DesktopSpecificListFirst",
                  {{A, Player},
                   {B, Player},
                   {C, Player},
                   {"config/other-mimeapps.list", Defaults("audio/x-wav=a.desktop")},
                   {"config/test-mimeapps.list", Defaults("audio/x-wav=b.desktop")},
                   {UserList, Defaults("audio/x-wav=c.desktop")}},
                  "Test:Other",
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"UninstalledDefaultFallsToNext",
                  {{B, Player}, {UserList, Defaults("audio/x-wav=gone.desktop;b.desktop;")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"MissingProgramSkipped",
                  {{A, App("/nonexistent/player %U")},
                   {B, Player},
                   {SysCache, WavAB},
                   {UserList, Defaults("audio/x-wav=a.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"FailingTryExecSkipped",
                  {{A, Player + "TryExec=absent-tool\n"}, {B, Player}, {SysCache, WavAB}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"HiddenUserEntryMasksSystemCopy",
                  {{"local/applications/a.desktop", Player + "Hidden=true\n"},
                   {A, Player},
                   {B, Player},
                   {SysCache, WavAB}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"UserCopyShadowsSystemCache",
                  {{"local/applications/a.desktop", App("player", "text/plain;")},
                   {A, Player},
                   {B, Player},
                   {SysCache, WavAB}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"AddedBeatsCache",
                  {{A, Player},
                   {B, Player},
                   {SysCache, WavAB},
                   {UserList, Added("audio/x-wav=b.desktop;")}},
                  nullptr,
                  "audio/x-wav",
                  "b.desktop"},
        LookupRow{"EarlierDataFolderWins",
                  {{A, Player},
                   {SysCache, Cache("audio/x-wav=a.desktop")},
                   {"sys2/applications/b.desktop", Player},
                   {"sys2/applications/mimeinfo.cache", Cache("audio/x-wav=b.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "a.desktop"},
        LookupRow{"ParentTypeFallback",
                  {{A, Player}, {SysCache, Cache("text/plain=a.desktop")}},
                  nullptr,
                  "text/x-csv",
                  "a.desktop"},
        LookupRow{"OwnTypeBeatsParentDefault",
                  {{A, Player},
                   {B, Player},
                   {UserList, Defaults("text/plain=a.desktop")},
                   {SysCache, Cache("text/csv=b.desktop")}},
                  nullptr,
                  "text/csv",
                  "b.desktop"},
        LookupRow{"AliasNameInFiles",
                  {{A, Player}, {SysCache, Cache("audio/wav=a.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "a.desktop"},
        LookupRow{"SubfolderId",
                  {{"sys1/applications/kde/player.desktop", Player},
                   {SysCache, Cache("audio/x-wav=kde-player.desktop")}},
                  nullptr,
                  "audio/x-wav",
                  "kde-player.desktop"},
        LookupRow{"DesktopFilesScannedWithoutCache",
                  {{"sys2/applications/z.desktop", App("player", "audio/mpeg;audio/x-wav;")}},
                  nullptr,
                  "audio/x-wav",
                  "z.desktop"},
        LookupRow{"AnyFileTypeIgnored",
                  {{A, App("player", "application/octet-stream;")}},
                  nullptr,
                  "audio/x-wav",
                  ""},
        LookupRow{"NoAssociation", {{A, App("player", "image/png;")}}, nullptr, "audio/x-wav", ""}),
    [](const ::testing::TestParamInfo<LookupRow>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ desktop entries

struct ProgramRow {
    const char* name;
    const char* entry; // desktop file text, "@ROOT@" for the sandbox folder
    // The full path of the program, with the same @ROOT@ marker, or an empty string when the entry
    // must be refused.
    const char* expected;
};

void PrintTo(const ProgramRow& row, std::ostream* os) {
    *os << row.name;
}

class EntryProgram : public ::testing::TestWithParam<ProgramRow> {};

// Row text and expected path both pass through the @ROOT@ replacement, so they agree on the
// sandbox's random folder name.
TEST_P(EntryProgram, ResolvesTheExecProgram) {
    const ProgramRow& row = GetParam();
    XdgSandbox box;
    box.Program(QStringLiteral("bin/player"));
    // The space in the folder name makes the path survive just if quoting or the \s escape in Exec
    // is honoured.
    box.Program(QStringLiteral("opt/my app/bin/player"));
    box.Program(QStringLiteral("bin/we\"ird"));
    // Exists but has no execute permission, so the NotExecutable row fails for that reason and not
    // because the file is missing.
    box.Write(QStringLiteral("bin/notexec"), QStringLiteral("data"));
    box.Write(QStringLiteral("entry.desktop"), QString::fromUtf8(row.entry));
    const QString expected =
        QString::fromUtf8(row.expected).replace(QStringLiteral("@ROOT@"), box.Root());
    EXPECT_EQ(DesktopEntryProgram(box.Path(QStringLiteral("entry.desktop"))).toStdString(),
              expected.toStdString());
}

// A macro and not a constant, because the rows rely on the compiler joining adjacent string
// literals into one const char*.
#define ENTRY "[Desktop Entry]\nType=Application\n"

// Escapes are undone in two passes, first those of the desktop file and then those of Exec
// quoting. In EscapedQuoteInsideQuotes the file holds we\\"ird, which becomes we\"ird and then
// we"ird; likewise \s turns into a space before the quotes are read. A bare name is searched on
// PATH and an absolute path is taken as given, but bin/player, a relative path with a folder,
// gives nothing. FieldCodeOnly is refused because dropping %U leaves no first argument. Keys count
// just within the [Desktop Entry] group, wherever that group stands in the file.
INSTANTIATE_TEST_SUITE_P(
    Associations, EntryProgram,
    ::testing::Values(
        ProgramRow{"BareNameOnPath", ENTRY "Exec=player %U\n", "@ROOT@/bin/player"},
        ProgramRow{"QuotedPathWithSpace", ENTRY "Exec=\"@ROOT@/opt/my app/bin/player\" %U\n",
                   "@ROOT@/opt/my app/bin/player"},
        ProgramRow{"SpaceEscapeInsideQuotes", ENTRY "Exec=\"@ROOT@/opt/my\\sapp/bin/player\"\n",
                   "@ROOT@/opt/my app/bin/player"},
        ProgramRow{"EscapedQuoteInsideQuotes",
                   ENTRY R"(Exec="@ROOT@/bin/we\\"ird" %f)"
                         "\n",
                   "@ROOT@/bin/we\"ird"},
        ProgramRow{"SpacesAroundEquals", ENTRY "Exec = player\n", "@ROOT@/bin/player"},
        ProgramRow{"NoDisplayStillOpensFiles", ENTRY "NoDisplay=true\nExec=player\n",
                   "@ROOT@/bin/player"},
        ProgramRow{"TryExecFound", ENTRY "TryExec=player\nExec=player\n", "@ROOT@/bin/player"},
        ProgramRow{"TryExecMissing", ENTRY "TryExec=absent-tool\nExec=player\n", ""},
        ProgramRow{"Hidden", ENTRY "Hidden=true\nExec=player\n", ""},
        ProgramRow{"NotAnApplication", "[Desktop Entry]\nType=Link\nExec=player\n", ""},
        ProgramRow{"ProgramNotOnPath", ENTRY "Exec=absent-tool %U\n", ""},
        ProgramRow{"AbsoluteProgramMissing", ENTRY "Exec=/nonexistent/player\n", ""},
        ProgramRow{"NotExecutable", ENTRY "Exec=@ROOT@/bin/notexec\n", ""},
        ProgramRow{"RelativePathWithFolder", ENTRY "Exec=bin/player\n", ""},
        ProgramRow{"UnclosedQuote", ENTRY "Exec=\"@ROOT@/bin/player %U\n", ""},
        ProgramRow{"FieldCodeOnly", ENTRY "Exec=%U\n", ""},
        ProgramRow{"NoExec", ENTRY "Name=Nothing\n", ""},
        ProgramRow{"ExecOnlyInAction", ENTRY "Name=A\n\n[Desktop Action new]\nExec=player\n", ""},
        ProgramRow{"ActionGroupFirstDoesNotCount",
                   "[Desktop Action new]\nExec=absent-tool\n\n" ENTRY "Exec=player\n",
                   "@ROOT@/bin/player"}),
    [](const ::testing::TestParamInfo<ProgramRow>& info) { return std::string(info.param.name); });

// "count:arg|arg", so that no argument and one empty argument differ.
std::string Shown(const QStringList& args) {
    // An empty list gives "0:" while a list with one empty string gives "1:"; the joined text
    // alone would be the same for both.
    return (QString::number(args.size()) + u':' + args.join(u'|')).toStdString();
}

// Runs of spaces separate arguments, quoted and unquoted pieces that touch join into one argument,
// and "" stands for an empty argument. Inside quotes a backslash escapes the double quote,
// backslash, dollar sign and backtick. Field codes such as %U vanish without leaving an empty
// argument behind.
TEST(AssociationsExecValue, SplitsAndUnquotesArguments) {
    // The program of an entry is the first argument of this split.
    const std::vector<std::pair<QString, QStringList>> rows{
        {"a b  c", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {R"("a\"b")", {"a\"b"}},
        {R"("a\\b")", {"a\\b"}},
        {R"("a\$b\`c")", {"a$b`c"}},
        {"x \"\" y", {"x", "", "y"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"prog --flag %U", {"prog", "--flag"}},
        {"%U prog", {"prog"}},
        {"", {}},
    };
    // value() throws when the split reports failure, so an unexpected refusal fails the test as
    // well.
    for (const auto& [exec, expected] : rows)
        EXPECT_EQ(Shown(SplitExecLine(exec).value()), Shown(expected)) << exec.toStdString();
    // An unclosed quote gives no result at all, unlike an empty line, which gives a valid empty
    // list.
    EXPECT_FALSE(SplitExecLine(QStringLiteral("\"unclosed arg")));
}

// The copy of mine.desktop under local hides the one in sys1. For org-kde-tool.desktop the dashes
// stand for subfolders, giving org/kde/tool.desktop, while org-kde.desktop finds nothing although
// a folder org/kde exists. An id that climbs out with ".." yields no file.
TEST(AssociationsEntryFile, MapsIdsToFilesInPrecedenceOrder) {
    XdgSandbox box;
    box.Write(QStringLiteral("local/applications/mine.desktop"), App("player"));
    box.Write(QStringLiteral("sys1/applications/mine.desktop"), App("player"));
    box.Write(QStringLiteral("sys2/applications/org/kde/tool.desktop"), App("player"));
    const std::vector<std::pair<QString, QString>> rows{
        {"mine.desktop", box.Path("local/applications/mine.desktop")},
        {"org-kde-tool.desktop", box.Path("sys2/applications/org/kde/tool.desktop")},
        {"org-kde.desktop", ""},
        {"../sys1/applications/mine.desktop", ""},
        {"absent.desktop", ""},
    };
    for (const auto& [id, expected] : rows)
        EXPECT_EQ(FindDesktopEntryFile(id).toStdString(), expected.toStdString())
            << id.toStdString();
}

// ------------------------------------------------------------ changed files

// Gives Rel a modification time an hour ago, old enough for its parse to be kept.
void Backdate(const XdgSandbox& box, const QString& rel) {
    // The two entries are the access time and the modification time, in that order. An hour is
    // 3600 seconds, and the nanoseconds are zero.
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(box.Path(rel)).constData(), times, 0), 0);
}

class ChangedFiles : public ::testing::Test {
protected:
    // The entries are aged so that their parsed form may be kept between lookups; with fresh files
    // the tests could pass without noticing a change in a kept one.
    void SetUp() override {
        box_.Program(QStringLiteral("bin/player"));
        box_.Write(A, Player);
        box_.Write(B, Player);
        Backdate(box_, A);
        Backdate(box_, B);
    }

    // Static because the lookup depends on the process environment that box_ has set, not on the
    // fixture object.
    static std::string WavEntry() {
        return DefaultDesktopEntryFor(QStringLiteral("audio/x-wav")).toStdString();
    }

    // Constructed before SetUp and destroyed after the test body, so the redirected environment
    // covers both.
    XdgSandbox box_;
};

TEST_F(ChangedFiles, EditedMimeAppsListIsReadAgain) {
    // The first lookup has to happen on an aged list, so that there is a kept parse for the later
    // edit to outdate.
    box_.Write(UserList, Defaults("audio/x-wav=a.desktop"));
    Backdate(box_, UserList);
    ASSERT_EQ(WavEntry(), "a.desktop");
    // The new text is exactly as long as the old one, so the file size gives no hint; the
    // modification time moves from an hour ago to now.
    box_.Write(UserList, Defaults("audio/x-wav=b.desktop"));
    EXPECT_EQ(WavEntry(), "b.desktop");
}

// A named pipe blocked every lookup until somebody wrote into it, and a link
// to /dev/zero was read without end: both count as absent.
TEST_F(ChangedFiles, SpecialListFilesCountAsAbsent) {
    box_.Write(SysCache, WavAB);
    box_.Write(UserList, QString());
    const QByteArray pipe = QFile::encodeName(box_.Path(UserList));
    // mkfifo fails when the name is taken, so the empty file written above is removed first.
    ASSERT_EQ(unlink(pipe.constData()), 0);
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"),
                            box_.Path(QStringLiteral("etc-xdg/mimeapps.list"))));
    // With both lists counted as absent, the answer comes from the cache, whose first entry is a.
    EXPECT_EQ(WavEntry(), "a.desktop");
}

TEST_F(ChangedFiles, EditedDesktopEntryIsReadAgain) {
    box_.Write(UserList, Defaults("audio/x-wav=a.desktop;b.desktop"));
    Backdate(box_, UserList);
    ASSERT_EQ(WavEntry(), "a.desktop");
    // The list still names a first and is not touched. Hiding a must be noticed from its own file,
    // after which the list's second choice, b, wins.
    box_.Write(A, Player + "Hidden=true\n");
    EXPECT_EQ(WavEntry(), "b.desktop");
}

// No data folder has a cache here, so entries are found by scanning. The a and b entries from
// SetUp carry no MimeType and cannot match.
TEST_F(ChangedFiles, EntryAddedToScannedFolderIsFound) {
    const QString apps = QStringLiteral("sys2/applications");
    box_.Write(apps + "/old.desktop", App("player", "image/png;"));
    Backdate(box_, apps + "/old.desktop");
    // Aged after old.desktop is written, because creating a file in a folder renews the folder's
    // modification time.
    Backdate(box_, apps);
    ASSERT_EQ(WavEntry(), "");
    // Adding the file changes the folder's time while old.desktop stays as it was, so the folder
    // itself must be checked for changes.
    box_.Write(apps + "/new.desktop", App("player", "audio/x-wav;"));
    EXPECT_EQ(WavEntry(), "new.desktop");
    // Removal must be noticed too, or the lookup would go on returning an entry whose file is
    // gone.
    QFile::remove(box_.Path(apps + "/new.desktop"));
    EXPECT_EQ(WavEntry(), "");
}

// ------------------------------------------------------- extensions and files

class AssociatedPrograms : public ::testing::Test {
protected:
    // No cache is written, so the MimeType keys are found by scanning the folder. The types are
    // spread so that player, viewer and editor give distinguishable answers.
    void SetUp() override {
        player_ = box_.Program(QStringLiteral("bin/player"));
        viewer_ = box_.Program(QStringLiteral("bin/viewer"));
        editor_ = box_.Program(QStringLiteral("bin/editor"));
        box_.Write(QStringLiteral("sys1/applications/player.desktop"),
                   App("player %U", "audio/mpeg;audio/x-wav;audio/mp2;"));
        box_.Write(QStringLiteral("sys1/applications/viewer.desktop"),
                   App("viewer %U", "video/mpeg;"));
        box_.Write(QStringLiteral("sys1/applications/editor.desktop"),
                   App("editor %F", "text/plain;"));
        // A decoy for the type of unknown data: if it counted as a handler, unknown extensions
        // would resolve to the editor instead of to nothing.
        box_.Write(QStringLiteral("sys1/applications/blob.desktop"),
                   App("editor", "application/octet-stream;"));
    }

    // Writes the file and returns its absolute path, so a table row can create its file and name
    // it in one expression.
    QString File(const QString& name, const QByteArray& bytes) const {
        box_.WriteBytes(QStringLiteral("files/") + name, bytes);
        return box_.Path(QStringLiteral("files/") + name);
    }

    XdgSandbox box_;
    QString player_;
    QString viewer_;
    QString editor_;
};

// Case is ignored, but the leading dot is required: "wav" and the empty string give nothing. The
// .avi extension has no handler among the entries, and .qqzzxy is unknown.
TEST_F(AssociatedPrograms, ExtensionsGiveTheirProgram) {
    const std::vector<std::pair<QString, QString>> rows{
        {".wav", player_}, {".WAV", player_}, {".mp3", player_}, {".txt", editor_},
        {".avi", ""},      {".qqzzxy", ""},   {"wav", ""},       {"", ""},
    };
    for (const auto& [ext, expected] : rows)
        EXPECT_EQ(FindAssociatedExe(ext).toStdString(), expected.toStdString())
            << ext.toStdString();
}

TEST_F(AssociatedPrograms, Mp3FileMatchesTheWavProgram) {
    // The explicit length of 10 keeps the zero bytes; built from the bare literal, the array would
    // end after the fourth byte.
    const QString mp3 =
        File(QStringLiteral("song.mp3"), QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10));
    // Guards the next comparison, since two empty results would be equal as well.
    ASSERT_FALSE(FindAssociatedExe(QStringLiteral(".wav")).isEmpty());
    EXPECT_EQ(FindFileExecutable(mp3).toStdString(),
              FindAssociatedExe(QStringLiteral(".wav")).toStdString());
    EXPECT_NE(FindFileExecutable(mp3).toStdString(),
              FindAssociatedExe(QStringLiteral(".avi")).toStdString());
}

TEST_F(AssociatedPrograms, FilesGiveTheirProgram) {
    // The length counts 4 bytes of RIFF, 4 of size and 8 of "WAVEfmt ", which makes 16.
    const QByteArray wave("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    const QByteArray mpegAudio("\xff\xfb\x90\x00\x00\x00\x00\x00", 8);
    // Starts with zero bytes, so without the explicit length the array would be empty.
    const QByteArray mpegProgram("\x00\x00\x01\xba\x44\x00\x04\x00", 8);
    // The files are written while the table is built. The missing.wav path is left without a file
    // and must give nothing, although its extension alone has a handler.
    const std::vector<std::pair<QString, QString>> rows{
        {File(QStringLiteral("song.mp3"), mpegAudio), player_},
        // The name decides when it is unambiguous, whatever the content.
        {File(QStringLiteral("notes.txt"), wave), editor_},
        // ".mp2" names both MPEG audio and MPEG video: the content settles it.
        {File(QStringLiteral("sound.mp2"), mpegAudio), player_},
        {File(QStringLiteral("movie.mp2"), mpegProgram), viewer_},
        // An unknown extension leaves the content to speak.
        {File(QStringLiteral("take.qqzzxy"), wave), player_},
        {box_.Path(QStringLiteral("files/missing.wav")), ""},
        {"", ""},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(FindFileExecutable(path).toStdString(), expected.toStdString())
            << path.toStdString();
}

// The player the project depends on, with its real entry alone in a desktop of
// the test's own: what else the machine has installed does not count.
TEST(AssociationsOfTheMediaPlayer, WavOpensWithTheRealMpvEntry) {
    const QString real = QStringLiteral("/usr/share/applications/mpv.desktop");
    // The path is absolute, so this check does not depend on the sandbox. Skipping keeps machines
    // without the player from reporting a failure.
    if (!QFileInfo::exists(real))
        GTEST_SKIP() << "mpv.desktop is not installed";
    XdgSandbox box;
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Copied as raw bytes, so the entry arrives unchanged and no marker replacement touches it.
    box.WriteBytes(QStringLiteral("sys1/applications/mpv.desktop"), file.readAll());
    // The sandbox's bin folder is empty here, so the real program folders take its place on PATH;
    // the sandbox destructor restores the earlier value.
    qputenv("PATH", QByteArrayLiteral("/usr/bin:/bin"));
    const QString program = FindAssociatedExe(QStringLiteral(".wav"));
    // /bin may be a link to /usr/bin, and PATH decides which one is found.
    EXPECT_EQ(QFileInfo(program).canonicalFilePath().toStdString(),
              QFileInfo(QStringLiteral("/usr/bin/mpv")).canonicalFilePath().toStdString())
        << program.toStdString();
}

// ---------------------------------------------------------- Quillet itself

struct SelfRow {
    const char* name;
    const char* entryFile; // in sys1/applications
    const char* exec;      // "@ROOT@" the sandbox folder, "@SELF@" the running program
    // True when the entry must be passed over, false when it must be treated like another handler.
    bool isQuillet;
};

void PrintTo(const SelfRow& row, std::ostream* os) {
    *os << row.name;
}

class QuilletIsNoProgram : public ::testing::TestWithParam<SelfRow> {};

// Quillet's entry comes first in the cache and is even the user's default: the
// next handler counts, so a preview never hands a file back to Quillet.
TEST_P(QuilletIsNoProgram, TheNextHandlerCounts) {
    // One entry is made the user default, the first cached handler for WAV and the sole handler
    // for folders. The assertions then follow it through lookup by type, by extension and by entry
    // file.
    const SelfRow& row = GetParam();
    XdgSandbox box;
    const QString player = box.Program(QStringLiteral("bin/player"));
    box.Program(QStringLiteral("opt/q/quillet"));
    // The launcher and the window program share the folder opt/q, whereas opt/other holds a
    // program of the same name without that companion.
    box.Program(QStringLiteral("opt/q/quillet-window"));
    const QString other = box.Program(QStringLiteral("opt/other/quillet"));
    // The bare name "quillet" is found on PATH as this link, so its target has to be followed
    // before it can be recognised.
    ASSERT_TRUE(QFile::link(box.Path(QStringLiteral("opt/q/quillet")),
                            box.Path(QStringLiteral("bin/quillet"))));
    const QString id = QString::fromLatin1(row.entryFile);
    const QString entry = QStringLiteral("sys1/applications/") + id;
    // @SELF@ is filled in here from /proc/self/exe, which on Linux names the running test binary;
    // @ROOT@ is left for Write to replace.
    box.Write(entry, App(QString::fromLatin1(row.exec).replace(
                         QStringLiteral("@SELF@"),
                         QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())));
    box.Write(B, Player);
    // Two cache lines are built: WAV lists this entry and then b.desktop, while inode/directory
    // lists this entry alone, so skipping it leaves nothing to fall back on.
    box.Write(SysCache, Cache(QStringLiteral("audio/x-wav=") + id +
                              QStringLiteral(";b.desktop;\ninode/directory=") + id + u';'));
    box.Write(UserList, Defaults(QStringLiteral("audio/x-wav=") + id));

    const std::string why = row.name;
    // For a skipped row the default is passed over and the cache's second handler, b.desktop, is
    // returned; otherwise the default stands.
    EXPECT_EQ(DefaultDesktopEntryFor(QStringLiteral("audio/x-wav")).toStdString(),
              row.isQuillet ? "b.desktop" : id.toStdString())
        << why;
    EXPECT_EQ(DefaultDesktopEntryFor(QStringLiteral("inode/directory")).toStdString(),
              row.isQuillet ? "" : id.toStdString())
        << why;
    // Going by extension ends at a program path, so a skipped row gives the player behind
    // b.desktop and the other row gives opt/other/quillet.
    EXPECT_EQ(FindAssociatedExe(QStringLiteral(".wav")).toStdString(),
              (row.isQuillet ? player : other).toStdString())
        << why;
    // The refusal also holds when the entry file is asked about directly, without any lookup by
    // type.
    EXPECT_EQ(DesktopEntryProgram(box.Path(entry)).isEmpty(), row.isQuillet) << why;
}

// The first row is refused for its file name alone, since the program it runs is the ordinary
// player. The next three use a neutral file name and are refused for the program they reach:
// through a link, by absolute path, or as the running binary. The last row shows that sharing the
// name "quillet" is not enough.
INSTANTIATE_TEST_SUITE_P(
    Associations, QuilletIsNoProgram,
    ::testing::Values(
        SelfRow{"OwnEntryWhateverItRuns", "jp.vantreel.Quillet.desktop", "player %f", true},
        SelfRow{"LauncherReachedThroughALink", "q.desktop", "quillet %f", true},
        SelfRow{"WindowProgram", "q.desktop", "@ROOT@/opt/q/quillet-window %f", true},
        SelfRow{"TheRunningProgram", "q.desktop", "@SELF@ %f", true},
        SelfRow{"AnotherProgramCalledQuillet", "q.desktop", "@ROOT@/opt/other/quillet %f", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet
