// Lists too long or too deep to be honest, through the archive and folder
// previews: archives of a million members (the pack's and the 7z library's
// listing), a folder of 200,000 files, a member stored 5,000 folders deep, and
// a path longer than the system can open. Each preview ends in bounded time
// and memory; the list holds what the code's own limits say (every member and
// file: there is no cap on the list; nothing below MaxFolderDepth levels), and
// the work folder goes at close whatever was extracted into it.

#include "platform/FolderRemoval.h"
#include "preview/FolderList.h"
#include "support/ArchiveBuilder.h"
#include "support/Bombs.h"
#include "support/DeepTree.h"
#include "support/FormFixture.h"
#include "support/PeakMemory.h"
#include "support/Slowdown.h"
#include "support/TreeState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::test;

namespace {

constexpr int Million = 1000000;

class HostileListing : public FormFixture {
protected:
    // Previews Path; its time and the memory it took are bounded.
    void PreviewWithin(const QString& path, qint64 ms, long kib) {
        QElapsedTimer timer;
        timer.start();
        const long kb = PeakGrowthKb([&] { form->PreviewPath(path); });
        EXPECT_LT(timer.elapsed(), ms * Slowdown);
        EXPECT_LT(kb, kib * Slowdown);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    QString Line(int i) const { return form->MemoFileNameList->Line(i); }
    int Lines() const { return form->MemoFileNameList->LineCount(); }
    QString Work() const { return Tmp(QStringLiteral("program/Zip")); }
    QStringList Extracted() const {
        QStringList files = FilesUnder(form->ExtractToDir);
        files.sort();
        return files;
    }
};

} // namespace

// 1.7 s and 260 MiB in a release build.
TEST_F(HostileListing, AMillionZipMembersAreAllListed) {
    const QString zip = Tmp(QStringLiteral("million.zip"));
    ASSERT_TRUE(WriteManyMemberZip(zip, Million));
    PreviewWithin(zip, 20000, 1024 * 1024);
    ASSERT_EQ(Lines(), Million);
    EXPECT_EQ(Line(0), QStringLiteral("0.f0000000.txt"));
    EXPECT_EQ(Line(Million - 1), QStringLiteral("999999.f0999999.txt"));
    EXPECT_EQ(Extracted(),
              (QStringList{"f0000000.txt", "f0000001.txt", "f0000002.txt", "f0000003.txt"}));
    // The last line extracts its member and previews it.
    form->MemoFileNameList->SetCaret(Million - 1);
    QElapsedTimer timer;
    timer.start();
    form->MemoFileNameListDblClick();
    EXPECT_LT(timer.elapsed(), 10000 * Slowdown);
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("f0999999.txt"));
    EXPECT_TRUE(QFileInfo::exists(form->ExtractToDir + QStringLiteral("/f0999999.txt")));
    QFile::remove(zip);
}

// Through the 7z library: 1.7 s and 210 MiB in a release build.
TEST_F(HostileListing, AMillionSevenZipMembersAreAllListed) {
    const QString archive = MakeFile(QStringLiteral("million.7z"), ManyMemberSevenZip(Million));
    PreviewWithin(archive, 20000, 1024 * 1024);
    ASSERT_EQ(Lines(), Million);
    EXPECT_EQ(Line(Million - 1), QStringLiteral("999999.f0999999.txt"));
    EXPECT_EQ(Extracted().size(), 4);
}

// 200,000 files in one folder: every one is listed, the first four previewable
// ones fill the quarters, and the last line previews its file.
TEST_F(HostileListing, AFolderOf200000FilesIsAllListed) {
    const QString folder = Tmp(QStringLiteral("crowd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray native = QFile::encodeName(folder);
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    constexpr int Count = 200000;
    for (int i = 0; i < Count; ++i) {
        const QByteArray name = QByteArray::number(i).rightJustified(6, '0') + ".txt";
        const int fd = ::openat(dir, name.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ::close(dir);
    PreviewWithin(folder, 20000, 512 * 1024);
    ASSERT_EQ(Lines(), Count);
    EXPECT_TRUE(form->Is4FilesShowing);
    const QString last = Line(Count - 1);
    form->MemoFileNameList->SetCaret(Count - 1);
    form->MemoFileNameListDblClick();
    EXPECT_EQ(form->PanelFileNameList->Caption(), NameOfListLine(last));
    EXPECT_FALSE(form->Is4FilesShowing);
    EXPECT_EQ(form->SelectedItem, folder);
}

// A chain of 5,000 folders, a file on each level: the list holds the levels
// the walk goes to (MaxFolderDepth) and its note; the deepest listed file
// previews from its line.
TEST_F(HostileListing, AFolder5000LevelsDeepListsWhatItsLimitSays) {
    const QString folder = Tmp(QStringLiteral("deep"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(MakeDeepTree(folder, 5000, "d"));
    PreviewWithin(folder, 10000, 256 * 1024);
    ASSERT_EQ(Lines(), int(MaxFolderDepth) + 2);
    EXPECT_EQ(Line(Lines() - 1), FolderWalkNote({true, false}));
    const int deepest = int(MaxFolderDepth);
    const QString line = Line(deepest);
    EXPECT_EQ(NameOfListLine(line),
              QStringLiteral("d/").repeated(deepest) + QStringLiteral("f.txt"));
    form->MemoFileNameList->SetCaret(deepest);
    form->MemoFileNameListDblClick();
    EXPECT_EQ(form->PanelFileNameList->Caption(), NameOfListLine(line));
    EXPECT_FALSE(form->ARichEditPreview[0]->isHidden());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    form.reset();
    RemoveTreeQuietly(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

namespace {

QByteArray DeepName(int levels, const char* file) {
    return QByteArray("d/").repeated(levels) + file;
}

struct DeepMemberCase {
    const char* label;
    const char* file;
    std::function<void(const QString& path)> write;
};

class DeepMember : public HostileListing, public ::testing::WithParamInterface<DeepMemberCase> {};

} // namespace

// A member 5,000 folders deep is extracted by the pack (libarchive reaches it
// folder by folder) where no path names it; it is not shown, its line cannot
// be previewed, and the work folder still goes at close: it stayed there, and
// grew with each such archive, while the removal went by paths. (The 7z
// library's listing record holds 511 bytes of a name: that member is listed
// cut short and never found, so nothing deep is made.)
TEST_P(DeepMember, TheWorkFolderStillGoesAtClose) {
    const QString archive = Tmp(QStringLiteral("arc/") + QString::fromUtf8(GetParam().file));
    QDir().mkpath(Tmp(QStringLiteral("arc")));
    GetParam().write(archive);
    const QString next = Tmp(QStringLiteral("arc/next.zip"));
    WriteArchive(next, {}, {Member("b.txt", "next")});
    ASSERT_FALSE(HasFailure());
    const TreeState before = CaptureTree(Tmp(), {"program/Zip"});
    PreviewWithin(archive, 10000, 256 * 1024);
    ASSERT_EQ(Lines(), 2);
    EXPECT_EQ(Extracted(), QStringList{"a.txt"});
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("shallow"));
    form->MemoFileNameList->SetCaret(1);
    try {
        form->MemoFileNameListDblClick();
    } catch (const std::runtime_error&) {
        // the error box: the path is too long to open
    }
    EXPECT_EQ(TreeDiff(before, CaptureTree(Tmp(), {"program/Zip"})), "");
    // Another archive empties the work folder first.
    form->PreviewPath(next);
    EXPECT_EQ(FilesUnder(Work()), QStringList{"next/b.txt"});
    form->PreviewPath(archive);
    QElapsedTimer timer;
    timer.start();
    form->close();
    EXPECT_LT(timer.elapsed(), 20000 * Slowdown);
    EXPECT_FALSE(QFileInfo::exists(Work()));
    EXPECT_EQ(TreeDiff(before, CaptureTree(Tmp())), "");
}

INSTANTIATE_TEST_SUITE_P(
    , DeepMember,
    ::testing::Values(
        DeepMemberCase{"zip", "deep.zip",
                       [](const QString& path) {
                           WriteArchive(path, {},
                                        {Member("a.txt", "shallow"),
                                         Member(DeepName(5000, "deep.txt").constData(), "deep")});
                       }},
        DeepMemberCase{"tar", "deep.tar",
                       [](const QString& path) {
                           WriteArchive(path, {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED},
                                        {Member("a.txt", "shallow"),
                                         Member(DeepName(5000, "deep.txt").constData(), "deep")});
                       }},
        DeepMemberCase{"sevenzip", "deep.7z",
                       [](const QString& path) {
                           WriteArchive(path, {ARCHIVE_FORMAT_7ZIP},
                                        {Member("a.txt", "shallow"),
                                         Member(DeepName(5000, "deep.txt").constData(), "deep")});
                       }}),
    [](const auto& info) { return std::string(info.param.label); });

// The path of a folder 5,000 levels down is longer than the system opens:
// previewed as a start or a hand-off would give it, it ends in a card or an
// error box, never a crash or a hang.
TEST_F(HostileListing, APathLongerThanTheSystemOpensIsNoCrash) {
    QString path = Tmp(QStringLiteral("long"));
    ASSERT_TRUE(QDir().mkpath(path));
    for (int i = 0; i < 300; ++i)
        path += QStringLiteral("/") + QString(200, QChar(u'a' + i % 26));
    QElapsedTimer timer;
    timer.start();
    try {
        form->PreviewPath(path);
    } catch (const std::exception&) {
        // an error box
    }
    form->ReceiveHandOff(path + QStringLiteral("/x.txt"));
    EXPECT_LT(timer.elapsed(), 5000 * Slowdown);
    EXPECT_TRUE(form->Label1->isVisible() || !errors.isEmpty());
}
