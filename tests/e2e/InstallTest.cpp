// The program as users get it: installed into a prefix of its own with
// cmake --install, and the Debian package installed into a throwaway root.

#include "support/PrivateBus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The build tree under test: installing, uninstalling and packing all start from it, and its
// install manifest is shared with the user's own installs.
const QString BuildDir = QStringLiteral(QUILLET_BUILD_DIR);
const QString AppId = QStringLiteral("jp.vantreel.Quillet");

// The outcome of one external command. An exit code of -1 means that it gave none of its own: it
// did not start, ran out of time or crashed.
struct Ran {
    int exitCode = -1;
    QByteArray out, err;
    std::string Why() const { return (out + err).toStdString(); }
};

// Runs a command to its end and collects both output streams. waitForFinished returns false for a
// program that cannot be started as well as for one that exceeds the limit in milliseconds, so
// both come back as -1 with an explanation in err.
Ran RunTool(const QString& program, const QStringList& args, int ms = 120000,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        // Waits for the killed process to be gone, since a QProcess should not be destroyed while
        // its program still runs.
        p.waitForFinished();
        r.err = "timed out or did not start: " + program.toUtf8();
        return r;
    }
    // After a crash exitCode() means nothing, so a crash is turned into -1 and cannot pass for
    // success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A file that cannot be opened reads as an empty string, so callers see a missing file and an
// empty one alike.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every file and symbolic link below Root, relative to it.
QStringList FilesBelow(const QString& root) {
    QStringList files;
    // System makes the iterator report symbolic links whose target is gone, and Hidden the dot
    // files. Directories are not listed, so an empty folder goes unnoticed here and callers check
    // for folders separately. A root that does not exist gives an empty list.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order; sorting lets callers compare the result with a fixed list.
    files.sort();
    return files;
}

// Every install writes build/install_manifest.txt, which the uninstall target
// reads: the user's own is put back after the test.
class KeptManifest {
public:
    // Reads the manifest into memory. It must be constructed before the install under test, which
    // overwrites the file; had_ tells a missing manifest from an empty one.
    KeptManifest() : path_(BuildDir + QStringLiteral("/install_manifest.txt")) {
        QFile f(path_);
        had_ = f.open(QIODevice::ReadOnly);
        if (had_)
            saved_ = f.readAll();
    }
    // The test's manifest is removed in either case and written anew only if there was one before,
    // so a build tree that was never installed ends without a manifest again.
    ~KeptManifest() {
        QFile::remove(path_);
        QFile f(path_);
        if (had_ && f.open(QIODevice::WriteOnly))
            f.write(saved_);
    }

private:
    QString path_;
    bool had_ = false;
    QByteArray saved_;
};

// A home of its own for the installed program, as a new user has it: without
// a desktop or documents folder. Snapshot mode, no display.
class InstalledRun {
public:
    explicit InstalledRun(const QString& home) : home_(home) {}

    // The environment for the program. Once given is set it is returned whole, so a caller who
    // wants to change a few variables starts from Env(), edits the copy and assigns that.
    QProcessEnvironment Env() const {
        if (!given.isEmpty())
            return given;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_);
        // Without these variables the program falls back to the default folders below HOME, and
        // reaches neither the tester's settings nor the running desktop session.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The state after previewing Path with Command (started through Runner when given).
    QJsonObject State(const QString& command, const QString& path, const QStringList& runner = {}) {
        const QString json = home_ + QStringLiteral("/state.json");
        // A file from an earlier call must not be taken for this run's result. If the program
        // writes none, the text is empty, parsing yields an empty object and the callers'
        // expectations fail.
        QFile::remove(json);
        QStringList args = runner;
        args << command << QStringLiteral("--state") << json << path;
        // The first word is the program to start and the rest are its arguments. Without a runner
        // that word is the command itself; with one such as setpriv, the runner starts and gets
        // the command, --state and the path after its own options.
        const QString program = args.takeFirst();
        last = RunTool(program, args, 60000, Env());
        return QJsonDocument::fromJson(ReadText(json).toUtf8()).object();
    }

    // The outcome of the latest State call, replaced by each one; the tests print it when an
    // expectation fails.
    Ran last;
    QProcessEnvironment given; // instead of the one Env makes, when set

private:
    QString home_;
};

// The sample archive lists its two texts and shows them; the member text in
// the first quarter proves the archiver found its libraries and work folder.
void ExpectArchiveShown(const QJsonObject& state, const std::string& why) {
    EXPECT_EQ(state["MemoFileNameList"]["lines"].toArray().size(), 2) << why;
    EXPECT_TRUE(state["slots"][0]["ARichEditPreview"]["visible"].toBool()) << why;
}

// The converter beside the program turned the document into its text.
void ExpectDocumentText(const QJsonObject& state, const std::string& why) {
    EXPECT_TRUE(
        state["slots"][0]["ARichEditPreview"]["text"].toString().contains(QStringLiteral("東京")))
        << why;
}

const QString SampleArchive = QStringLiteral(QUILLET_SAMPLES "/documents.zip");
const QString SampleDocument =
    QStringLiteral(QUILLET_FIXTURES "/documents-office/testWORD_phonetic.docx");

// The complete content of the program folder, not a selection: one test compares it for equality
// with what FilesBelow finds. It therefore has to stay in sorted order, with capitals before small
// letters, and a newly installed file has to be added here.
const QStringList ProgramFolder{QStringLiteral("lib/quillet/ReadMe.txt"),
                                QStringLiteral("lib/quillet/lib7-zip32.so"),
                                QStringLiteral("lib/quillet/libunlha32.so"),
                                QStringLiteral("lib/quillet/quillet"),
                                QStringLiteral("lib/quillet/quillet-html.so"),
                                QStringLiteral("lib/quillet/quillet-pdf.so"),
                                QStringLiteral("lib/quillet/quillet-space.gtkrc"),
                                QStringLiteral("lib/quillet/quillet-window"),
                                QStringLiteral("lib/quillet/xdoc2txt")};

// What the install puts outside the program folder, relative to the prefix. The names are built
// from AppId because the desktop entry, icons and services all carry it.
QStringList DesktopFiles() {
    QStringList files{QStringLiteral("bin/quillet"),
                      QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop"),
                      QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"),
                      QStringLiteral("share/icons/hicolor/scalable/apps/") + AppId +
                          QStringLiteral(".svg"),
                      QStringLiteral("share/dbus-1/services/") + AppId +
                          QStringLiteral("-org.gnome.NautilusPreviewer.service"),
                      QStringLiteral("share/dbus-1/services/") + AppId +
                          QStringLiteral("-org.nemo.Preview.service"),
                      QStringLiteral("share/man/man1/quillet.1.gz"),
                      QStringLiteral("share/doc/quillet/README.ja.md"),
                      QStringLiteral("share/doc/quillet/README.md")};
    // arg() replaces both places marked %1, so size 16 gives share/icons/hicolor/16x16/apps/
    // followed by the AppId and .png.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + AppId +
                     QStringLiteral(".png");
    return files;
}

// Installs the build into a new prefix for each test, so that a test may uninstall it or add files
// to it without affecting the next.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Other users must reach the prefix, as they reach /usr.
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther |
                                              QFile::ReadGroup | QFile::ExeGroup);
        // Spaces, single quotes and an ampersand in the path make each place that writes the
        // prefix into a file or a command prove its quoting.
        prefix = tmp.path() + QStringLiteral("/a prefix with 'quotes' & spaces");
        const Ran install =
            RunTool(QStringLiteral(QUILLET_CMAKE),
                    {QStringLiteral("--install"), BuildDir, QStringLiteral("--prefix"), prefix});
        ASSERT_EQ(install.exitCode, 0) << install.Why();
    }

    QString In(const QString& relative) const { return prefix + u'/' + relative; }

    QTemporaryDir tmp;
    // Constructed with the fixture, before SetUp installs anything, and destroyed after the test
    // body, so an uninstall inside a test still reads the manifest of this install.
    KeptManifest manifest;
    QString prefix;
};

} // namespace

TEST_F(Installed, PrefixHoldsTheProgramFolderAndTheDesktopFiles) {
    for (const QString& file : ProgramFolder + DesktopFiles())
        EXPECT_TRUE(QFileInfo(In(file)).isFile()) << file.toStdString();
    // symLinkTarget returns an absolute path even for a relative link, so this checks where the
    // link leads and not how it is written.
    EXPECT_EQ(QFileInfo(In(QStringLiteral("bin/quillet"))).symLinkTarget(),
              In(QStringLiteral("lib/quillet/quillet")));

    // The commands name the installed program, quoted for their readers.
    const QString desktop =
        ReadText(In(QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop")));
    // In a desktop entry double quotes hold the path together, while %f stays outside them because
    // a field code must not be quoted. The line breaks in the pattern pin the whole line.
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nExec=\"") + prefix +
                                 QStringLiteral("/bin/quillet\" %f\n")))
        << desktop.toStdString();
    const QString service = ReadText(In(QStringLiteral("share/dbus-1/services/") + AppId +
                                        QStringLiteral("-org.gnome.NautilusPreviewer.service")));
    // Service files are split by shell-like rules, so a quote inside single quotes is written by
    // closing them, adding an escaped quote and opening them again. The backslash is doubled once
    // more for the file format: in the file each ' of the prefix reads '\\''.
    EXPECT_TRUE(service.contains(QStringLiteral("Exec='") +
                                 QString(prefix).replace(u'\'', QStringLiteral("'\\\\''")) +
                                 QStringLiteral("/lib/quillet/quillet'\n")))
        << service.toStdString();

    const Ran entry =
        RunTool(QStringLiteral("desktop-file-validate"),
                {In(QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop"))});
    EXPECT_EQ(entry.exitCode, 0) << entry.Why();
    // The validator still exits with 0 when it only has warnings, so its output is searched as
    // well.
    EXPECT_FALSE(entry.out.contains("error:") || entry.out.contains("warning:")) << entry.Why();
    const Ran metainfo =
        RunTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 In(QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"))});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.Why();
}

TEST_F(Installed, InstalledProgramFindsItsCompanionsAndUninstallLeavesNothing) {
    QTemporaryDir home;
    InstalledRun run(home.path());
    const QString command = In(QStringLiteral("bin/quillet"));
    // Kept for the address check below: the same state also describes the about window.
    const QJsonObject archive = run.State(command, SampleArchive);
    ExpectArchiveShown(archive, run.last.Why());
    ExpectDocumentText(run.State(command, SampleDocument), run.last.Why());
    // The about window's address is the installed documentation: a file that exists.
    const QJsonObject link = archive["VersionForm"]["LblURL"].toObject();
    const QString document = In(QStringLiteral("share/doc/quillet/README.ja.md"));
    EXPECT_EQ(link["address"].toString(),
              QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded))
        << run.last.Why();
    // Decoding the address has to give the path back, although the spaces of the prefix stand in
    // it as %20.
    EXPECT_EQ(QUrl(link["address"].toString()).toLocalFile(), document);
    EXPECT_TRUE(ReadText(document).contains(QStringLiteral("Quillet")));
    EXPECT_TRUE(link["text"].toString().endsWith(QStringLiteral("README.ja.md")))
        << link["text"].toString().toStdString();
    // The previews above must leave no work folder or converted text beside the program. The
    // uninstall goes by the manifest, which does not know such files.
    EXPECT_FALSE(QFile::exists(In(QStringLiteral("lib/quillet/Zip"))));
    EXPECT_FALSE(QFile::exists(In(QStringLiteral("lib/quillet/doc2txt.txt"))));

    const Ran uninstall = RunTool(QStringLiteral(QUILLET_CMAKE),
                                  {QStringLiteral("--build"), BuildDir, QStringLiteral("--target"),
                                   QStringLiteral("uninstall")});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.Why();
    EXPECT_EQ(FilesBelow(prefix), QStringList());
    // FilesBelow does not see empty folders, so the program folder itself is checked on its own.
    EXPECT_FALSE(QFile::exists(In(QStringLiteral("lib/quillet"))));
}

// Installing claims no type: the prefix's programs come first, as a package's
// do, and still no type opens with Quillet, neither for the desktop's own
// look-up nor for Quillet's, which then converts documents instead of handing
// them to itself as a player.
TEST_F(Installed, NoTypeOpensWithQuilletAndDocumentsAreStillConverted) {
    const QString apps = In(QStringLiteral("share/applications"));
    const QString entry = ReadText(apps + u'/' + AppId + QStringLiteral(".desktop"));
    // The leading line break ties the match to the start of a line, where a key stands.
    EXPECT_FALSE(entry.contains(QStringLiteral("\nMimeType="))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nCategories=Utility;Viewer;\n")));
    EXPECT_FALSE(QFile::exists(apps + QStringLiteral("/mimeapps.list")));
    // What the desktop database trigger of a package install writes.
    const Ran index = RunTool(QStringLiteral("update-desktop-database"), {apps});
    ASSERT_EQ(index.exitCode, 0) << index.Why();
    // update-desktop-database builds this cache from the MimeType keys of the entries in the
    // folder; an entry without one does not appear in it.
    EXPECT_FALSE(ReadText(apps + QStringLiteral("/mimeinfo.cache")).contains(AppId));

    QTemporaryDir home;
    InstalledRun run(home.path());
    QProcessEnvironment env = run.Env();
    // The argument ends in the separator, so the result is the prefix's share folder, a colon and
    // then the system's folders. Earlier folders take precedence in this list.
    env.insert(QStringLiteral("XDG_DATA_DIRS"),
               In(QStringLiteral("share:")) + qEnvironmentVariable("XDG_DATA_DIRS"));
    // gio prints the default application of a type along with the registered and recommended ones,
    // so the AppId must be absent from the whole output, not only from the default.
    for (const char* type :
         {"inode/directory", "text/plain", "application/pdf", "audio/x-wav", "video/x-msvideo",
          "video/mp4", "application/octet-stream",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}) {
        const Ran gio = RunTool(QStringLiteral("gio"),
                                {QStringLiteral("mime"), QString::fromLatin1(type)}, 60000, env);
        EXPECT_FALSE(gio.out.contains(AppId.toUtf8())) << type << ": " << gio.Why();
    }

    const QString text = home.filePath(QStringLiteral("notes.zzq"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("東京の天気\n");
    file.close();
    // env came from run.Env(), so the private home and the offscreen platform still hold while the
    // prefix's data folder is added.
    run.given = env;
    const QString command = In(QStringLiteral("bin/quillet"));
    ExpectDocumentText(run.State(command, SampleDocument), run.last.Why());
    ExpectDocumentText(run.State(command, text), run.last.Why());
}

// A file manager's [Space] reaches the installed program through its service
// file while it is not running, whatever the prefix's name holds.
TEST_F(Installed, TheBusStartsTheInstalledProgramForAFileManager) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    QTemporaryDir home;
    InstalledRun run(home.path());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The runtime directory has to belong to the user and be closed to everybody else, which is
    // what the XDG base directory rules ask for.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = run.Env();
    // Env() selects the offscreen platform and drops DISPLAY; this run needs a real window, so
    // both are reversed.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The prefix's services come first, before any previewer of the system.
    env.insert(QStringLiteral("XDG_DATA_HOME"), In(QStringLiteral("share")));
    // The bus gets the environment prepared for the program because it is the bus that starts it.
    // The gdbus calls below need no more than the bus address.
    PrivateBus bus(env);
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QProcessEnvironment caller = QProcessEnvironment::systemEnvironment();
    caller.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    const auto gdbus = [&](const QString& name, const QString& path, const QString& method,
                           const QStringList& args) {
        return RunTool(QStringLiteral("gdbus"),
                       QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                   QStringLiteral("-d"), name, QStringLiteral("-o"), path,
                                   QStringLiteral("-m"), method} +
                           args,
                       60000, caller);
    };

    // Nobody owns the name yet, so this call makes the bus look up the service file, start the
    // program and deliver the call once the name is taken.
    const Ran show = gdbus(
        QStringLiteral("org.gnome.NautilusPreviewer"),
        QStringLiteral("/org/gnome/NautilusPreviewer"),
        QStringLiteral("org.gnome.NautilusPreviewer.ShowFile"),
        {QStringLiteral("file://") + SampleArchive, QStringLiteral("0"), QStringLiteral("false")});
    EXPECT_EQ(show.exitCode, 0) << show.Why();
    const Ran owner =
        gdbus(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
              QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
              {QStringLiteral("org.gnome.NautilusPreviewer")});
    ASSERT_EQ(owner.exitCode, 0) << owner.Why();
    // gdbus prints the reply as a tuple such as (uint32 1234,), from which the pattern takes 1234.
    const QRegularExpressionMatch pid =
        QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(QString::fromUtf8(owner.out));
    ASSERT_TRUE(pid.hasMatch()) << owner.Why();
    // Read before the kill, because the /proc entry disappears with the process.
    const QString exe =
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.captured(1))).symLinkTarget();
    ::kill(pid.captured(1).toInt(), SIGKILL);
    // The service file names lib/quillet/quillet, but the process that ends up owning the name
    // runs quillet-window.
    EXPECT_EQ(exe, In(QStringLiteral("lib/quillet/quillet-window")));
}

// An installed program folder belongs to root: another user's archive members
// and converted text go to that user's cache, which is left empty at the end.
TEST_F(Installed, AUserWhoCannotWriteTheProgramFolderWorksInTheirCache) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    ASSERT_FALSE(setpriv.isEmpty());
    // The home lies inside tmp because SetUp has opened that folder to other users. A temporary
    // directory of its own would be accessible to root alone.
    const QString home = tmp.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    // The other user must own the home in order to write state.json and the cache there.
    ASSERT_EQ(::chown(home.toLocal8Bit().constData(), 65534, 65534), 0);
    // Clearing the groups takes away root's supplementary ones, which changing the user and group
    // ids would leave in place. The final -- ends setpriv's own options, so that --state reaches
    // the program.
    const QStringList asNobody{setpriv, QStringLiteral("--reuid=65534"),
                               QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                               QStringLiteral("--")};
    InstalledRun run(home);
    const QString command = In(QStringLiteral("bin/quillet"));
    const QJsonObject archive = run.State(command, SampleArchive, asNobody);
    EXPECT_EQ(run.last.exitCode, 0) << run.last.Why();
    ExpectArchiveShown(archive, run.last.Why());
    ExpectDocumentText(run.State(command, SampleDocument, asNobody), run.last.Why());
    // Equality shows both that nothing was added to the folder and that nothing is missing.
    // FilesBelow names files relative to lib/quillet, so that part is cut from the expected names.
    EXPECT_EQ(
        FilesBelow(In(QStringLiteral("lib/quillet"))),
        QStringList(ProgramFolder).replaceInStrings(QStringLiteral("lib/quillet/"), QString()));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/.cache/quillet")));
}

namespace {

// The package made from this build, as scripts/package makes it.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        const Ran cpack =
            RunTool(QStringLiteral(QUILLET_CPACK),
                    {QStringLiteral("--config"), BuildDir + QStringLiteral("/CPackConfig.cmake"),
                     QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                     tmp.filePath(QStringLiteral("out"))},
                    240000);
        ASSERT_EQ(cpack.exitCode, 0) << cpack.Why();
        const QStringList debs =
            QDir(tmp.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
        // Comparing the whole list also rules out a second package, for instance one made per
        // component.
        ASSERT_EQ(debs, QStringList{QStringLiteral("quillet_" QUILLET_VERSION "_amd64.deb")});
        deb = tmp.filePath(QStringLiteral("out/")) + debs.first();
        root = tmp.filePath(QStringLiteral("root"));
        for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "usr/bin"})
            ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
        // Created and left empty: to dpkg this is a system on which no package is installed.
        QFile status(root + QStringLiteral("/var/lib/dpkg/status"));
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    }

    // dpkg on the throwaway root; its maintainer scripts run outside it, told
    // where the root is.
    Ran Dpkg(const QStringList& args) {
        // The empty root can satisfy no dependency, so dpkg is told to carry on without them; what
        // the package declares is checked in a test of its own.
        return RunTool(QStringLiteral("dpkg"),
                       QStringList{QStringLiteral("--root=") + root,
                                   QStringLiteral("--force-depends"),
                                   QStringLiteral("--force-script-chrootless")} +
                           args);
    }

    // A copy of the package that says it is version Version.
    QString Relabelled(const QString& version) {
        // Unpacks the package together with its control files, changes one field and packs it
        // again, which gives an older package to upgrade from without a second build.
        const QString tree = tmp.filePath(QStringLiteral("relabel"));
        EXPECT_EQ(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), deb, tree}).exitCode,
                  0);
        const QString control = tree + QStringLiteral("/DEBIAN/control");
        QString text = ReadText(control);
        // With the multiline option ^ and $ match at each line, and the dot stops at the line's
        // end, so just the Version field is replaced.
        text.replace(QRegularExpression(QStringLiteral("^Version: .*$"),
                                        QRegularExpression::MultilineOption),
                     QStringLiteral("Version: ") + version);
        QFile f(control);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        // Closing writes out what is still buffered before dpkg-deb reads the file.
        f.close();
        const QString out = tmp.filePath(QStringLiteral("old.deb"));
        EXPECT_EQ(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-b"), tree, out}).exitCode,
                  0);
        return out;
    }

    QTemporaryDir tmp;
    QString deb, root;
};

} // namespace

TEST_F(Package, DeclaresItsDependenciesAndPassesLintian) {
    // The names are searched as substrings, so libarchive13 is also found in a longer name such as
    // libarchive13t64.
    const Ran depends =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    // Computed from what the program links, beside what it only calls.
    for (const char* package :
         {"libqt6widgets6", "libarchive13", "libx11-6", "libqt6webenginecore6", "libqt6pdfwidgets6",
          "liblhasa0", "qt6-qpa-plugins", "catdoc"})
        EXPECT_TRUE(depends.out.contains(package)) << package << " in " << depends.Why();
    const Ran contents = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    EXPECT_TRUE(contents.out.contains("./usr/bin/quillet -> ../lib/quillet/quillet"))
        << contents.Why();
    const Ran lintian =
        RunTool(QStringLiteral("lintian"),
                {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb}, 240000);
    EXPECT_EQ(lintian.exitCode, 0) << lintian.Why();
}

// The modules are loaded by path: nothing runs ldconfig or asks dpkg to.
TEST_F(Package, RunsNoLdconfig) {
    const QString control = tmp.filePath(QStringLiteral("control"));
    const Ran extract = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, control});
    ASSERT_EQ(extract.exitCode, 0) << extract.Why();
    // The exact list matters: an additional postinst, or a triggers file asking for ldconfig,
    // would show up here even before the text search below.
    EXPECT_EQ(FilesBelow(control),
              (QStringList{QStringLiteral("control"), QStringLiteral("md5sums"),
                           QStringLiteral("postrm")}));
    for (const QString& file : FilesBelow(control))
        EXPECT_FALSE(ReadText(control + u'/' + file).contains(QStringLiteral("ldconfig")))
            << file.toStdString();
}

TEST_F(Package, UpgradesRunsAndIsRemovedWithoutLeftovers) {
    // The relabelled package goes in first so that the real one replaces an installed version, a
    // path that a fresh install does not take.
    const Ran old = Dpkg({QStringLiteral("-i"), Relabelled(QStringLiteral("1.0"))});
    ASSERT_EQ(old.exitCode, 0) << old.Why();
    const Ran upgrade = Dpkg({QStringLiteral("-i"), deb});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.Why();
    const Ran version = Dpkg({QStringLiteral("-s"), QStringLiteral("quillet")});
    // Line breaks on both sides make the version match as a whole, not as the beginning of a
    // longer one.
    EXPECT_TRUE(version.out.contains("\nVersion: " QUILLET_VERSION "\n")) << version.Why();

    QTemporaryDir home;
    // The program is started straight from the throwaway root without changing into it, so it has
    // to find its companions relative to its own place while using the system's libraries.
    InstalledRun run(home.path());
    ExpectArchiveShown(run.State(root + QStringLiteral("/usr/bin/quillet"), SampleArchive),
                       run.last.Why());

    // What a stopped preview left in the program folder goes with the package.
    QDir(root).mkpath(QStringLiteral("usr/lib/quillet/Zip/documents"));
    QFile(root + QStringLiteral("/usr/lib/quillet/doc2txt.txt")).open(QIODevice::WriteOnly);
    // The leftovers created above are in no package file list, so dpkg alone would leave them and
    // their folder behind.
    const Ran purge = Dpkg({QStringLiteral("--purge"), QStringLiteral("quillet")});
    ASSERT_EQ(purge.exitCode, 0) << purge.Why();
    EXPECT_EQ(FilesBelow(root + QStringLiteral("/usr")), QStringList());
    // An empty folder would escape the list above, so it gets a check of its own.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/usr/lib/quillet")));
}
