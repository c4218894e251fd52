// The walk over a folder tree and the list lines it gives.

#include "preview/FolderList.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "support/DeepTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

using namespace quillet;

namespace {

class FolderWalk : public ::testing::Test {
protected:
    QString Make(const QString& relative) {
        const QString path = dir.path() + u'/' + relative;
        // Creates the missing parent folders and succeeds if they are already there, so callers
        // may add files in any order.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Not fatal, because the function returns a value. The path is handed back even when the
        // file could not be created.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        return path;
    }
    QString Root() const { return dir.path(); }

    // The order the walk must give, read through Qt's own unsorted listing:
    // each folder's entries as enumerated, a sub-folder's files where it is met.
    QStringList Expected(const QString& relative = {}) const {
        QStringList out;
        const QString folder = relative.isEmpty() ? Root() : Root() + u'/' + relative;
        // Unsorted keeps the order in which the system hands out the entries, which is the order
        // the walk has to give. Hidden brings in the dot files, and System brings in links whose
        // target is gone.
        const auto entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo& e : entries) {
            const QString rel = relative.isEmpty() ? e.fileName() : relative + u'/' + e.fileName();
            // isDir() follows links, so a link to a folder answers yes to both and is dropped
            // here. A link to a file, or a dangling one, reaches the last branch and counts as a
            // file.
            if (e.isSymLink() && e.isDir())
                continue;
            // The sub-folder's files are inserted at the place where it was met, before its later
            // siblings. An empty folder adds nothing.
            if (e.isDir())
                out << Expected(rel);
            else
                out << rel;
        }
        return out;
    }

    static QStringList Relatives(const std::vector<FolderFile>& files) {
        QStringList out;
        for (const FolderFile& f : files)
            out << f.relative;
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FolderWalk, DepthFirstInEnumerationOrderWithHiddenFiles) {
    for (const char* name : {"a.txt", ".hidden", "README", "sub/b.png", "sub/deeper/c.jpg",
                             "sub/deeper/.dot.ini", "z/y/x/w.md", "m.csv", "empty/"}) {
        // A trailing slash marks a name as a folder to be left empty.
        if (QByteArray(name).endsWith('/'))
            QDir().mkpath(Root() + u'/' + QString::fromUtf8(name));
        else
            Make(QString::fromUtf8(name));
    }
    const std::vector<FolderFile> files = CollectFolderFiles(Root());
    EXPECT_EQ(Relatives(files), Expected());
    // Nine names are created, but "empty/" holds no file, which leaves 8. The fixed number guards
    // against both listings missing the same file.
    EXPECT_EQ(files.size(), 8u);
    for (const FolderFile& f : files)
        EXPECT_EQ(f.path, Root() + u'/' + f.relative);
}

namespace {

size_t OpenDescriptors() {
    return size_t(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

// Folders are read on several threads: wide and deep ones still come in the
// tree's own order, each walk gives the same list, and no descriptor stays open.
TEST_F(FolderWalk, ManyFoldersComeInOrderAndLeaveNoDescriptorOpen) {
    for (int a = 0; a < 12; ++a) {
        Make(QStringLiteral("top%1.txt").arg(a));
        for (int b = 0; b < 8; ++b) {
            Make(QStringLiteral("a%1/b%2/f.txt").arg(a).arg(b));
            Make(QStringLiteral("a%1/b%2/c/d/g.txt").arg(a).arg(b));
            QDir().mkpath(Root() + QStringLiteral("/a%1/b%2/empty").arg(a).arg(b));
        }
        Make(QStringLiteral("a%1/after.txt").arg(a));
    }
    const QStringList expected = Expected();
    // Each of the 12 folders accounts for one top file, 8 * 2 nested ones and one after.txt, so
    // 18, or 216 in all. This checks the reference list before the walk is measured against it.
    ASSERT_EQ(expected.size(), 12 * (1 + 8 * 2 + 1));
    const size_t descriptors = OpenDescriptors();
    // Thread timing differs from run to run, so a wrong order may show up just now and then. The
    // walk is repeated 20 times and stops at the first list that differs.
    for (int run = 0; run < 20; ++run)
        ASSERT_EQ(Relatives(CollectFolderFiles(Root())), expected) << "run " << run;
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(FolderWalk, RelativePathsKeepTheFolderPathFoundInsideThem) {
    // The folder's own path appears again below it; only the leading one goes.
    const QString inner = QStringLiteral("sub") + Root() + QStringLiteral("/a.txt");
    Make(inner);
    const std::vector<FolderFile> files = CollectFolderFiles(Root());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].relative, inner);
    EXPECT_TRUE(QFile::exists(files[0].path));
}

TEST_F(FolderWalk, LinksToFoldersAreNotEnteredLinksToFilesAreFiles) {
    Make(QStringLiteral("real/a.txt"));
    // Points back at the root from inside it, so a walk that entered it would go round in circles.
    // The next link leads out of the tree to the whole file system.
    ASSERT_EQ(symlink(qPrintable(Root()), qPrintable(Root() + QStringLiteral("/real/loop"))), 0);
    ASSERT_EQ(symlink("/", qPrintable(Root() + QStringLiteral("/root"))), 0);
    // A relative target is resolved from the link's own folder, so this one names real/a.txt.
    ASSERT_EQ(symlink("a.txt", qPrintable(Root() + QStringLiteral("/real/to-file.txt"))), 0);
    ASSERT_EQ(symlink("gone", qPrintable(Root() + QStringLiteral("/dangling.txt"))), 0);
    QStringList got = Relatives(CollectFolderFiles(Root()));
    // Sorted because this test is about which entries appear, not about their order.
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("dangling.txt"), QStringLiteral("real/a.txt"),
                                QStringLiteral("real/to-file.txt")}));
}

TEST_F(FolderWalk, AFolderGivenThroughALinkIsWalked) {
    Make(QStringLiteral("real/a.txt"));
    QTemporaryDir other;
    const QString link = other.path() + QStringLiteral("/link");
    ASSERT_EQ(symlink(qPrintable(Root() + QStringLiteral("/real")), qPrintable(link)), 0);
    const std::vector<FolderFile> files = CollectFolderFiles(link);
    ASSERT_EQ(files.size(), 1u);
    // The starting folder is followed even if it is a link, unlike links met below it. The paths
    // keep the link's name and are not resolved to the real folder.
    EXPECT_EQ(files[0].path, link + QStringLiteral("/a.txt"));
}

TEST_F(FolderWalk, MissingOrUnreadableFoldersAddNothing) {
    EXPECT_TRUE(CollectFolderFiles(Root() + QStringLiteral("/missing")).empty());
    // A plain file given as the folder yields an empty list. It stays in the root, which is why
    // file.txt is expected again at the end.
    EXPECT_TRUE(CollectFolderFiles(Make(QStringLiteral("file.txt"))).empty());
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    Make(QStringLiteral("locked/secret.txt"));
    Make(QStringLiteral("open/b.txt"));
    // Leaves the owner without the right to read or enter the folder, so its file cannot be found.
    QFile::setPermissions(Root() + QStringLiteral("/locked"), QFileDevice::WriteOwner);
    QStringList got = Relatives(CollectFolderFiles(Root()));
    // The rights are put back before the result is checked, or the temporary folder could not
    // delete what is inside.
    QFile::setPermissions(Root() + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("file.txt"), QStringLiteral("open/b.txt")}));
}

TEST_F(FolderWalk, OddNamesAreListedOnOneLineEach) {
    const QByteArray root = QFile::encodeName(Root());
    const QByteArray shiftJis("\x93\xfa\x96\x7b\x8c\xea.txt"); // 日本語.txt
    const QList<QByteArray> names = {QByteArray("two\nlines.txt"), QByteArray("bad\xff\xfe.txt"),
                                     QByteArray("tab\there.txt"), shiftJis};
    for (const QByteArray& name : names) {
        // Created with the system call and raw bytes, because some of these names are not valid
        // UTF-8 and would not survive a plain conversion through QString.
        const int fd = ::open((root + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const std::vector<FolderFile> files = CollectFolderFiles(Root());
    ASSERT_EQ(files.size(), 4u);
    const QStringList lines = FolderListLines(files);
    ASSERT_EQ(lines.size(), 4);
    // The files come in no known order, so the loop checks just what holds for each line: its
    // running number from 0 and its ending.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QString::number(i) + u'.'));
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(".txt")));
    }
    const QString all = lines.join(u'\n');
    // A line feed inside a name would break the list in two, so it is shown as one replacement
    // character. The Shift-JIS name is shown decoded, and each byte that cannot be decoded gets a
    // replacement character of its own.
    EXPECT_TRUE(all.contains(QStringLiteral("two\uFFFDlines.txt")));
    EXPECT_TRUE(all.contains(QStringLiteral(".日本語.txt"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral(".bad\uFFFD\uFFFD.txt"))) << all.toStdString();
    // Every path keeps the name's bytes, so each one names its file.
    QList<QByteArray> found;
    for (const FolderFile& f : files) {
        EXPECT_TRUE(IsRegularFile(f.path)) << f.relative.toStdString();
        // Turned back into bytes, the relative path has to equal the name that was created. The
        // replacement characters belong to the shown lines alone.
        found << ToNativeName(f.relative);
    }
    std::sort(found.begin(), found.end());
    QList<QByteArray> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

namespace {

struct DeepCase {
    const char* label;
    int levels;
    QByteArray name;
    // This and the next field are the flags the walk is expected to report.
    bool deepFolders;
    bool longPaths;
};

// The base is already a test fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class DeepWalk : public FolderWalk, public ::testing::WithParamInterface<DeepCase> {
protected:
    // Runs before the fixture's destructor, so the deep chain is gone by the time the temporary
    // folder deletes itself. It also runs after a failed assertion.
    void TearDown() override { RemoveDeepTree(Root(), GetParam().name); }
};

// The levels whose f.txt the system can still open by its path.
size_t OpenableLevels(const QString& root, const DeepCase& c) {
    // Counts bytes, not characters, since the system's limit is in bytes. The extra one is the
    // slash after the root.
    const qsizetype top = QFile::encodeName(root).size() + 1;
    size_t levels = 0;
    // Level 0 is the root itself, and sizeof "f.txt" is 6 because it includes the final NUL, as
    // PATH_MAX does. With a root of 20 bytes, names of 250 and a limit of 4096, level 16 needs 21
    // + 16 * 251 + 6 = 4043 and fits, while level 17 needs 4294. The result is 17 levels, 0 to 16.
    while (int(levels) <= c.levels &&
           top + qsizetype(levels) * (c.name.size() + 1) + qsizetype(sizeof "f.txt") <= PATH_MAX)
        ++levels;
    return levels;
}

} // namespace

// One f.txt on every level of a chain of folders: a level is listed whole or
// not at all, and what is left out is said.
TEST_P(DeepWalk, StopsAtTheStatedDepthOrWherePathsNoLongerOpen) {
    const DeepCase& c = GetParam();
    ASSERT_TRUE(MakeDeepTree(Root(), c.levels, c.name));
    FolderWalkCut cut;
    const std::vector<FolderFile> files = CollectFolderFiles(Root(), &cut);
    // The lower of the two limits decides. One is added to the depth because the root has an f.txt
    // of its own, whereas the other count already includes level 0.
    const size_t expected =
        std::min(OpenableLevels(Root(), c), std::min<size_t>(c.levels, MaxFolderDepth) + 1);
    EXPECT_EQ(files.size(), expected);
    EXPECT_EQ(cut.deepFolders, c.deepFolders);
    EXPECT_EQ(cut.longPaths, c.longPaths);
    for (const FolderFile& f : files)
        ASSERT_TRUE(IsRegularFile(f.path)) << f.relative.size();
}

// The first chain is also too long for a path at its far end, but the depth limit stops the walk
// before that, so just the first flag is set. The second sits exactly on the limit and must report
// nothing. The third is shallow but has long names, so the path length ends it.
INSTANTIATE_TEST_SUITE_P(
    Trees, DeepWalk,
    ::testing::Values(DeepCase{"chain_of_5000", 5000, "d", true, false},
                      DeepCase{"chain_as_deep_as_allowed", int(MaxFolderDepth), "d", false, false},
                      DeepCase{"long_names", 20, QByteArray(250, 'n'), false, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FolderWalkNote, SaysWhatTheListLeavesOut) {
    EXPECT_EQ(FolderWalkNote({}), QString());
    EXPECT_EQ(FolderWalkNote({true, false}),
              QStringLiteral("256 階層より深いフォルダーのファイルは一覧にありません。"));
    EXPECT_EQ(FolderWalkNote({false, true}),
              QStringLiteral("パスが長すぎるファイルは一覧にありません。"));
    // With both flags set the two sentences follow each other directly, the one about depth first.
    EXPECT_EQ(FolderWalkNote({true, true}),
              FolderWalkNote({true, false}) + FolderWalkNote({false, true}));
}

TEST(FolderListLines, NumbersOnlyFilesWithAnExtension) {
    // The dot has to be in the file's own name: v1.0/Makefile is left out although its folder has
    // one. A name that starts with a dot, such as .bashrc, counts as having an extension.
    const std::vector<FolderFile> files = {
        {QStringLiteral("/f/README"), QStringLiteral("README")},
        {QStringLiteral("/f/report.docx"), QStringLiteral("report.docx")},
        {QStringLiteral("/f/v1.0/Makefile"), QStringLiteral("v1.0/Makefile")},
        {QStringLiteral("/f/photos/2017/a.jpg"), QStringLiteral("photos/2017/a.jpg")},
        {QStringLiteral("/f/.bashrc"), QStringLiteral(".bashrc")},
    };
    // Filled beforehand to show that the call replaces old contents and does not append to them.
    std::vector<QString> paths{QStringLiteral("stale")};
    // Numbers are given to listed files alone, so the ones left out make no gap. The two dots in
    // "2..bashrc" are the separator and the start of the name.
    EXPECT_EQ(FolderListLines(files, &paths),
              (QStringList{QStringLiteral("0.report.docx"), QStringLiteral("1.photos/2017/a.jpg"),
                           QStringLiteral("2..bashrc")}));
    // The path of each line's file, line by line.
    EXPECT_EQ(paths, (std::vector<QString>{QStringLiteral("/f/report.docx"),
                                           QStringLiteral("/f/photos/2017/a.jpg"),
                                           QStringLiteral("/f/.bashrc")}));
    // An empty list must clear the paths from the call before, or they would no longer match the
    // lines.
    EXPECT_TRUE(FolderListLines({}, &paths).isEmpty());
    EXPECT_TRUE(paths.empty());
}

TEST(FolderListLines, NameOfALineIsWhatFollowsTheFirstDot) {
    // The number holds no dot, so the first one is the separator and later dots belong to the
    // name. Cutting at the last dot would give "jpg".
    EXPECT_EQ(NameOfListLine(QStringLiteral("12.photos/a.b.jpg")),
              QStringLiteral("photos/a.b.jpg"));
    EXPECT_EQ(NameOfListLine(QStringLiteral("2..bashrc")), QStringLiteral(".bashrc"));
    // A line without a dot has no name to give, so the result is empty, as it is for an empty
    // line.
    EXPECT_EQ(NameOfListLine(QStringLiteral("no dot")), QString());
    EXPECT_EQ(NameOfListLine(QString()), QString());
}
