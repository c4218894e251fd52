/*
 * Checks that shortcuts written to disk can be read back and found again. CreateShortcut writes a
 * .desktop file into a folder, ResolveShortcut turns such a file or a .lnk link into its target,
 * and FindShortcutTo searches one folder for the shortcut to a target. The fixture points HOME and
 * XDG_CONFIG_HOME at a temporary folder before it asks for the startup folder, and that order must
 * stay. Choices such as the icon and the exec line are also tested on plain values.
 */
#include "shell/Shortcuts.h"

#include "platform/DesktopEntry.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "shell/LnkFile.h"
#include "shell/ShortcutIcon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace quillet {
namespace {

// Every test works in its own home: XDG_CONFIG_HOME, and so the startup folder,
// lies in a temporary folder and the environment is restored afterwards.
class ShortcutsTest : public testing::Test {
protected:
    // The old values are read before they are overwritten, and the startup folder is asked for
    // after both variables point into home; asked earlier, it would name the folder of the person
    // running the tests.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        startup = KnownFolderPath(KnownFolder::Startup);
        // A fatal check: when the startup folder lies elsewhere, the test body does not run and so
        // writes no autostart entry there.
        ASSERT_EQ(startup, home.path() + QStringLiteral("/.config/autostart"));
        desktop = MakeFolder(QStringLiteral("Desktop"));
    }
    void TearDown() override {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    QString MakeFolder(const QString& relative) {
        const QString path = home.path() + u'/' + relative;
        QDir().mkpath(path);
        return path;
    }

    static QByteArray Contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // WriteOnly truncates, so old content is gone, and the file is closed on return. A failed
    // ASSERT leaves this helper but not the calling test.
    static void Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    static void WriteEntry(const QString& path, const QString& target) {
        DesktopEntry entry;
        entry.type = QStringLiteral("Application");
        entry.exec = QuoteExecArgument(target);
        Write(path, FormatDesktopEntry(entry));
    }

    static void WriteLink(const QString& path, const QString& target) {
        LnkInfo info;
        info.localBasePath = target;
        Write(path, WriteLnk(info));
    }

    // Gives the split arguments, or nullopt when the file does not parse or its line does not
    // split. Comparing a nullopt with a list fails the check without dereferencing it.
    static std::optional<QStringList> ExecArgumentsOf(const QString& path) {
        const auto entry = ParseDesktopEntry(Contents(path));
        return entry ? SplitExecLine(entry->exec) : std::nullopt;
    }

    QTemporaryDir home;
    QByteArray oldHome;
    QByteArray oldConfig;
    QString startup;
    QString desktop;
};

// For the running program in exactly the startup folder, the exec line carries /S after the
// program. The program path comes from the test binary itself, so the target counts as Quillet.
TEST_F(ShortcutsTest, StartupShortcutToTheProgramStartsMinimized) {
    const QString program = RunningProgramPath();
    ASSERT_TRUE(CreateShortcut(program, startup, QStringLiteral("Quillet")));
    const QString file = startup + QStringLiteral("/Quillet.desktop");
    EXPECT_EQ(ExecArgumentsOf(file), QStringList({program, QStringLiteral("/S")}));
    EXPECT_EQ(ResolveShortcut(file), program);
    const auto entry = ParseDesktopEntry(Contents(file));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, QStringLiteral("Application"));
    EXPECT_EQ(entry->name, QStringLiteral("Quillet"));
    EXPECT_EQ(entry->path, ExtractFilePath(program));
    // The owner's execute bit is part of the result, as desktops may refuse to launch an entry
    // without it.
    EXPECT_TRUE(QFileInfo(file).permissions().testFlag(QFileDevice::ExeOwner));
}

// The startup folder is matched as text: a final slash or another letter case makes it an ordinary
// folder, although the second row still writes startup/Quillet.desktop. Ordinary folders get %f,
// which the desktop replaces with the path of a dropped file.
TEST_F(ShortcutsTest, OtherFoldersGetTheDroppedFileArgumentOnly) {
    const QString program = RunningProgramPath();
    const QString otherCase = MakeFolder(QStringLiteral(".config/AutoStart"));
    const struct {
        const char* label;
        QString folder;
        QString file;
    } rows[] = {
        {"desktop", desktop, desktop + QStringLiteral("/Quillet.desktop")},
        {"trailing delimiter", startup + u'/', startup + QStringLiteral("/Quillet.desktop")},
        {"other letter case", otherCase, otherCase + QStringLiteral("/Quillet.desktop")},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(CreateShortcut(program, row.folder, QStringLiteral("Quillet"))) << row.label;
        const auto entry = ParseDesktopEntry(Contents(row.file));
        ASSERT_TRUE(entry) << row.label;
        // The raw line is compared because %f has to stay outside the quotes to be expanded.
        EXPECT_EQ(entry->exec, QuoteExecArgument(program) + QStringLiteral(" %f")) << row.label;
        EXPECT_EQ(ResolveShortcut(row.file), program) << row.label;
    }
}

// Both shortcuts the menu writes show the program's icon; from a build tree
// that is the icon file beside the program.
TEST_F(ShortcutsTest, TheProgramsOwnShortcutsCarryItsIcon) {
    const QString program = RunningProgramPath();
    for (const QString& folder : {startup, desktop}) {
        ASSERT_TRUE(CreateShortcut(program, folder, QStringLiteral("Quillet")));
        const auto entry = ParseDesktopEntry(Contents(folder + QStringLiteral("/Quillet.desktop")));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->icon, ExtractFilePath(program) + QStringLiteral("jp.vantreel.Quillet.svg"))
            << folder.toStdString();
        // The path alone would pass for a file that does not exist, so the content is read too.
        EXPECT_TRUE(Contents(entry->icon).contains("<svg")) << entry->icon.toStdString();
    }
    // Another program's shortcut does not pass for Quillet.
    ASSERT_TRUE(CreateShortcut(QStringLiteral("/usr/bin/viewer"), desktop, QStringLiteral("V")));
    EXPECT_TRUE(ParseDesktopEntry(Contents(desktop + QStringLiteral("/V.desktop")))->icon.isNull());
}

struct IconCase {
    const char* label;
    const char* programFolder;
    QStringList dataDirs;
    QStringList files; // the files that exist
    // A theme name without a slash, a full path, or empty when no icon is to be named.
    const char* icon;
};

void PrintTo(const IconCase& row, std::ostream* os) {
    *os << row.label;
}

// Has to stand above IconCases: both are filled at start-up, in the order they are written. It
// begins with a slash, so it joins a data folder that has none at its end.
const QString ThemedSvg = QStringLiteral("/icons/hicolor/scalable/apps/jp.vantreel.Quillet.svg");

// The program folder gives the prefix: /usr/lib/quillet/ leads to /usr/share. If the icon is there
// and the desktop reads that data folder, the bare name is enough. For /opt/q the desktop reads
// just /usr/share, so the full path under /opt/q/share is named. An icon beside the program comes
// last. An empty program folder must not turn the prefix into the root, where that row puts a
// file.
const IconCase IconCases[] = {
    {"package",
     "/usr/lib/quillet/",
     {"/usr/local/share", "/usr/share"},
     {"/usr/share" + ThemedSvg},
     "jp.vantreel.Quillet"},
    {"user_install",
     "/home/u/.local/lib/quillet/",
     {"/home/u/.local/share/", "/usr/share"},
     {"/home/u/.local/share" + ThemedSvg},
     "jp.vantreel.Quillet"},
    {"prefix_the_desktop_does_not_read",
     "/opt/q/lib/quillet/",
     {"/usr/share"},
     {"/opt/q/share" + ThemedSvg, "/usr/share" + ThemedSvg},
     "/opt/q/share/icons/hicolor/"
     "scalable/apps/jp.vantreel.Quillet.svg"},
    {"another_prefix_has_the_icon",
     "/opt/q/lib/quillet/",
     {"/usr/share"},
     {"/usr/share" + ThemedSvg},
     ""},
    {"build_tree",
     "/src/build/bin/",
     {"/usr/share"},
     {"/src/build/bin/jp.vantreel.Quillet.svg"},
     "/src/build/bin/jp.vantreel.Quillet.svg"},
    {"install_wins_over_a_stray_copy",
     "/usr/lib/quillet/",
     {"/usr/share"},
     {"/usr/lib/quillet/jp.vantreel.Quillet.svg", "/usr/share" + ThemedSvg},
     "jp.vantreel.Quillet"},
    {"nothing", "/src/build/bin/", {"/usr/share"}, {}, ""},
    {"unknown_program_folder",
     "",
     {"/usr/share"},
     {"/icons/hicolor/scalable/apps/jp.vantreel.Quillet.svg"},
     ""},
};

class ShortcutIconTest : public testing::TestWithParam<IconCase> {};

TEST_P(ShortcutIconTest, NamesAnIconThatResolves) {
    const IconCase& row = GetParam();
    const QStringList files = row.files;
    EXPECT_EQ(ShortcutIconFor(QString::fromUtf8(row.programFolder), row.dataDirs,
                              [&files](const QString& path) { return files.contains(path); }),
              QString::fromUtf8(row.icon));
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortcutIconTest, testing::ValuesIn(IconCases),
                         [](const testing::TestParamInfo<IconCase>& row) {
                             return std::string(row.param.label);
                         });

// The arguments are the target, the folder of the shortcut, the startup folder and the running
// program. A target that equals the program gets /S if the folder equals the startup folder and %f
// otherwise; other targets get no argument.
TEST_F(ShortcutsTest, ExecLineDecision) {
    const QString program = QStringLiteral("/opt/q/quillet");
    const QString start = QStringLiteral("/h/.config/autostart");
    EXPECT_EQ(ShortcutExecLine(program, start, start, program),
              QStringLiteral("\"/opt/q/quillet\" \"/S\""));
    EXPECT_EQ(ShortcutExecLine(program, start + u'/', start, program),
              QStringLiteral("\"/opt/q/quillet\" %f"));
    EXPECT_EQ(ShortcutExecLine(program, QStringLiteral("/H/.config/autostart"), start, program),
              QStringLiteral("\"/opt/q/quillet\" %f"));
    EXPECT_EQ(ShortcutExecLine(program, start, QString(), program),
              QStringLiteral("\"/opt/q/quillet\" %f"));
    // Paths differ by letter case, so QUILLET is another program and gets neither /S nor %f, even
    // in the startup folder.
    EXPECT_EQ(ShortcutExecLine(QStringLiteral("/opt/q/QUILLET"), start, start, program),
              QStringLiteral("\"/opt/q/QUILLET\""));
    EXPECT_EQ(ShortcutExecLine(QStringLiteral("/usr/bin/viewer"), start, start, program),
              QStringLiteral("\"/usr/bin/viewer\""));
}

// Without a name, the file is called after the target's file name, extension included, plus a
// Japanese suffix. A given name is used as it is, and a folder ending in a slash gets no second
// one.
TEST_F(ShortcutsTest, EmptyNameIsMadeFromTheTarget) {
    EXPECT_EQ(ShortcutFilePath(QStringLiteral("/tools/viewer.exe"), QStringLiteral("/links"), {}),
              QStringLiteral("/links/viewer.exeへのショートカット.desktop"));
    EXPECT_EQ(ShortcutFilePath(QStringLiteral("/tools/viewer"), QStringLiteral("/links/"),
                               QStringLiteral("Quillet")),
              QStringLiteral("/links/Quillet.desktop"));

    const QString tool = QStringLiteral("/usr/local/bin/viewer tool.exe");
    ASSERT_TRUE(CreateShortcut(tool, desktop, QString()));
    const QString file = desktop + QStringLiteral("/viewer tool.exeへのショートカット.desktop");
    EXPECT_EQ(ExecArgumentsOf(file), QStringList({tool}));
    const auto entry = ParseDesktopEntry(Contents(file));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("viewer tool.exe"));
    EXPECT_EQ(entry->path, QStringLiteral("/usr/local/bin/"));
}

TEST_F(ShortcutsTest, ReplacesAnExistingShortcutWhole) {
    const QString file = desktop + QStringLiteral("/Quillet.desktop");
    // Far longer than the new entry, so writing over the start without cutting the file would
    // leave a tail of x for the last check to find.
    Write(file, QByteArray(5000, 'x'));
    ASSERT_TRUE(CreateShortcut(QStringLiteral("/opt/a"), desktop, QStringLiteral("Quillet")));
    EXPECT_EQ(ResolveShortcut(file), QStringLiteral("/opt/a"));
    EXPECT_FALSE(Contents(file).contains("xxx"));
}

TEST_F(ShortcutsTest, FailsInAMissingFolder) {
    EXPECT_FALSE(CreateShortcut(QStringLiteral("/opt/a"), home.path() + QStringLiteral("/missing"),
                                QStringLiteral("Quillet")));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/missing")));
}

// An empty folder joined with a slash and the name would give /zz-quillet-test.desktop, which root
// could really write. The unusual name keeps the check from meeting a file that was there before.
TEST_F(ShortcutsTest, AnUnknownFolderIsNotTheRoot) {
    EXPECT_FALSE(CreateShortcut(QStringLiteral("/opt/zz-quillet-test"), QString(),
                                QStringLiteral("zz-quillet-test")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/zz-quillet-test.desktop")));
}

TEST_F(ShortcutsTest, FailsInAFolderWithoutWriteAccess) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString locked = MakeFolder(QStringLiteral("locked"));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(CreateShortcut(QStringLiteral("/opt/a"), locked, QStringLiteral("Quillet")));
    // The check above is not fatal, so write access comes back even when it fails and home can be
    // removed.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ShortcutsTest, ResolvesLinksEntriesAndNothingElse) {
    const QString fixtures = QStringLiteral(QUILLET_FIXTURES "/lnk/");
    // It stores C:\test\a.txt, which names no file here.
    EXPECT_EQ(ResolveShortcut(fixtures + QStringLiteral("lnkparse3_microsoft_example.lnk")),
              QString());
    // An item without a file-system path (a device reached over MTP).
    EXPECT_EQ(ResolveShortcut(fixtures + QStringLiteral("lnkparse3_sample3.lnk")), QString());

    const QString text = desktop + QStringLiteral("/x.lnk");
    Write(text, "This is not a shortcut.\n");
    EXPECT_EQ(ResolveShortcut(text), QString());
    // Content decides, not the name: a desktop entry named .lnk is read as one.
    const QString entry = desktop + QStringLiteral("/entry.lnk");
    WriteEntry(entry, QStringLiteral("/opt/b"));
    EXPECT_EQ(ResolveShortcut(entry), QStringLiteral("/opt/b"));
    EXPECT_EQ(ResolveShortcut(desktop + QStringLiteral("/absent.desktop")), QString());
    EXPECT_EQ(ResolveShortcut(desktop), QString());
}

// A target must begin with a slash. Nothing is rewritten: //opt/a.txt keeps both slashes, and ~ or
// %windir% is not expanded but refused.
TEST(LocalShortcutTarget, OnlyAbsoluteLocalPathsAreTargets) {
    const struct {
        const char* stored;
        const char* target;
    } rows[] = {
        {"/opt/a.txt", "/opt/a.txt"},
        {"//opt/a.txt", "//opt/a.txt"},
        {"C:\\t.txt", ""},
        {"c:/t.txt", ""},
        {"\\\\server\\share\\x", ""},
        {"%windir%\\notepad.exe", ""},
        {"t.txt", ""},
        {"./t.txt", ""},
        {"../t.txt", ""},
        {"~/t.txt", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LocalShortcutTarget(QString::fromUtf8(row.stored)), QString::fromUtf8(row.target))
            << row.stored;
}

// Extensions match in either letter case, hidden files count, other extensions do not, and
// subfolders are not searched. The broken link and the folder named dir.lnk must be passed over
// without ending the search.
TEST_F(ShortcutsTest, FindShortcutToComparesAsciiLettersWithoutCase) {
    const QString links = MakeFolder(QStringLiteral("links"));
    WriteEntry(links + QStringLiteral("/ascii.desktop"), QStringLiteral("/opt/Viewer/tool"));
    WriteEntry(links + QStringLiteral("/wide.desktop"), QStringLiteral("/opt/ｖｉｅｗ"));
    WriteLink(links + QStringLiteral("/lower.lnk"), QStringLiteral("/opt/linked"));
    WriteLink(links + QStringLiteral("/.hidden.LNK"), QStringLiteral("/opt/hidden"));
    WriteEntry(links + QStringLiteral("/Mixed.DeskTop"), QStringLiteral("/opt/mixed"));
    WriteEntry(links + QStringLiteral("/other.txt"), QStringLiteral("/opt/txt"));
    Write(links + QStringLiteral("/broken.lnk"), "not a link");
    QDir().mkpath(links + QStringLiteral("/dir.lnk"));
    const QString sub = MakeFolder(QStringLiteral("links/sub"));
    WriteEntry(sub + QStringLiteral("/deep.desktop"), QStringLiteral("/opt/deep"));

    // A to Z equals a to z, so /OPT/viewer/TOOL finds the entry for /opt/Viewer/tool. Qt's own
    // caseless comparison would also fold the full-width letters and make the third row match.
    const struct {
        const char* target;
        QString found;
    } rows[] = {
        {"/OPT/viewer/TOOL", links + QStringLiteral("/ascii.desktop")},
        {"/opt/Viewer/tool", links + QStringLiteral("/ascii.desktop")},
        {"/opt/ＶＩＥＷ", QString()}, // full-width letters keep their case
        {"/opt/ｖｉｅｗ", links + QStringLiteral("/wide.desktop")},
        {"/OPT/LINKED", links + QStringLiteral("/lower.lnk")},
        {"/opt/hidden", links + QStringLiteral("/.hidden.LNK")},
        {"/opt/mixed", links + QStringLiteral("/Mixed.DeskTop")},
        {"/opt/txt", QString()},
        {"/opt/deep", QString()},
        {"", QString()}, // an unreadable shortcut points to nothing
    };
    for (const auto& row : rows)
        EXPECT_EQ(FindShortcutTo(QString::fromUtf8(row.target), links), row.found) << row.target;
}

TEST_F(ShortcutsTest, FindShortcutToNeedsAnExistingFolder) {
    EXPECT_THROW(FindShortcutTo(QStringLiteral("/opt/a"), home.path() + QStringLiteral("/none")),
                 std::runtime_error);
    EXPECT_THROW(FindShortcutTo(QStringLiteral("/opt/a"), QString()), std::runtime_error);
    EXPECT_EQ(FindShortcutTo(QStringLiteral("/opt/a"), desktop), QString());
}

// The program has a shortcut in both folders, one with %f and one with /S. The arguments must not
// hinder the match, and the search stays in its folder.
TEST_F(ShortcutsTest, CreatedShortcutIsFound) {
    const QString program = RunningProgramPath();
    ASSERT_TRUE(CreateShortcut(program, desktop, QStringLiteral("Quillet")));
    ASSERT_TRUE(CreateShortcut(program, startup, QStringLiteral("Quillet")));
    EXPECT_EQ(FindShortcutTo(program, desktop), desktop + QStringLiteral("/Quillet.desktop"));
    EXPECT_EQ(FindShortcutTo(program, startup), startup + QStringLiteral("/Quillet.desktop"));
}

} // namespace
} // namespace quillet
