// Emptying and removing the archive work folder when what was extracted into it
// is hostile: a tree deeper than any path can name (a member stored 5,000
// folders down), links to folders outside, a work folder that is itself a
// link, and a folder of many folders. Only the tree itself goes.

#include "platform/FolderRemoval.h"
#include "support/ArchiveBuilder.h"
#include "support/DeepTree.h"
#include "support/Slowdown.h"
#include "support/TreeState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class HostileRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        WriteFile(Path("outside/keep.txt"), "keep");
        WriteFile(Path("outside/sub/deeper.txt"), "deeper");
        QDir().mkpath(Path("work"));
    }
    QString Path(const char* relative) const { return root_.filePath(QString::fromUtf8(relative)); }
    TreeState Outside() const { return CaptureTree(root_.path(), {"work"}); }
    QTemporaryDir root_;
};

} // namespace

// The removal went by paths: below PATH_MAX it stopped, and the tree stayed,
// growing with each such archive.
TEST_F(HostileRemoval, ATreeDeeperThanAnyPathGoes) {
    ASSERT_TRUE(MakeDeepTree(Path("work"), 5000, "d"));
    const TreeState before = Outside();
    QElapsedTimer timer;
    timer.start();
    RemoveTreeQuietly(Path("work"));
    EXPECT_LT(timer.elapsed(), 20000 * Slowdown);
    EXPECT_FALSE(QFileInfo::exists(Path("work")));
    EXPECT_EQ(TreeDiff(before, Outside()), "");
}

// Links go as links: what they point to stays, whether it is outside or the
// folder above.
TEST_F(HostileRemoval, LinksAreRemovedNeverFollowed) {
    WriteFile(Path("work/a/file.txt"), "x");
    ASSERT_TRUE(QFile::link(Path("outside"), Path("work/a/out")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../outside"), Path("work/a/relative")));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), Path("work/a/up")));
    ASSERT_TRUE(QFile::link(Path("outside/keep.txt"), Path("work/file-link.txt")));
    const TreeState before = Outside();
    DeleteFilesDirectlyIn(Path("work"));
    EXPECT_FALSE(QFileInfo(Path("work/file-link.txt")).isSymLink());
    RemoveTreeQuietly(Path("work"));
    EXPECT_FALSE(QFileInfo::exists(Path("work")));
    EXPECT_EQ(TreeDiff(before, Outside()), "");
}

// A work folder that is a link to a folder outside: nothing is deleted
// through it; only the link goes.
TEST_F(HostileRemoval, AWorkFolderThatIsALinkIsNotFollowed) {
    QDir().rmdir(Path("work"));
    ASSERT_TRUE(QFile::link(Path("outside"), Path("work")));
    const TreeState before = Outside();
    DeleteFilesDirectlyIn(Path("work"));
    EXPECT_EQ(TreeDiff(before, Outside()), "") << "files deleted through the link";
    RemoveTreeQuietly(Path("work"));
    EXPECT_FALSE(QFileInfo(Path("work")).isSymLink());
    EXPECT_EQ(TreeDiff(before, Outside()), "");
}

// Each folder is read once: a folder of many folders goes in the time the
// file system takes to remove them.
TEST_F(HostileRemoval, ManyFoldersInOneGoOnce) {
    const QByteArray work = QFile::encodeName(Path("work"));
    const int dir = ::open(work.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < 5000; ++i) {
        const QByteArray name = QByteArray::number(i);
        ASSERT_EQ(::mkdirat(dir, name.constData(), 0755), 0);
        const int fd = ::openat(dir, (name + "/f.txt").constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ::close(dir);
    const TreeState before = Outside();
    QElapsedTimer timer;
    timer.start();
    RemoveTreeQuietly(Path("work"));
    EXPECT_LT(timer.elapsed(), 20000 * Slowdown);
    EXPECT_FALSE(QFileInfo::exists(Path("work")));
    EXPECT_EQ(TreeDiff(before, Outside()), "");
}
