// The archive preview fed stored names that try to leave the work folder, in
// every format it previews: the listing and the first members extracted, then
// every line of the list previewed (each extracts its member again, deleting
// the earlier copy), then the window closed (the work folder goes). The whole
// temporary tree outside the work folder is compared after each step, and the
// archives' own names are tried too: "...zip" names no folder below the work
// folder.

#include "support/FormFixture.h"
#include "support/HostileArchives.h"
#include "support/TreeState.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace quillet;
using namespace quillet::test;

namespace {

using Writer = std::function<void(const QString& path, const std::vector<HostileMember>& corpus)>;

struct FormatCase {
    const char* label;
    const char* file;
    Writer write;
    bool shows = true; // the harmless first member is among those extracted
};

Writer Libarchive(ArchiveRecipe recipe, bool links, bool hardlinks) {
    return [=](const QString& path, const std::vector<HostileMember>& corpus) {
        WriteArchive(path, recipe, AsMembers(Storable(corpus, links, hardlinks, true)));
    };
}

void WriteCab(const QString& path, const std::vector<HostileMember>& corpus) {
    WriteFile(path, CabinetBytes(AsCabMembers(corpus)));
}

Writer Lzh(bool withNul) {
    return [=](const QString& path, const std::vector<HostileMember>& corpus) {
        WriteFile(path, LhaBytes(AsLhaMembers(corpus, withNul)));
    };
}

constexpr ArchiveRecipe kZip{ARCHIVE_FORMAT_ZIP};
constexpr ArchiveRecipe kPax{ARCHIVE_FORMAT_TAR_PAX_RESTRICTED};
constexpr ArchiveRecipe kTarBzip2{ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_BZIP2};
constexpr ArchiveRecipe kSevenZip{ARCHIVE_FORMAT_7ZIP};

class HostilePreview : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        MakeFile(QStringLiteral("outside/keep.txt"), "keep");
    }
    TreeState Outside() const { return CaptureTree(Tmp(), {"program/Zip"}); }
    QString Work() const { return Tmp(QStringLiteral("program/Zip")); }

    // Previews every line of the list; a line may refuse with an error, as the
    // window's error box would show it.
    void PreviewEveryLine() {
        const int count = form->MemoFileNameList->LineCount();
        for (int i = 0; i < count; ++i) {
            form->MemoFileNameList->SetCaret(i);
            try {
                form->MemoFileNameListDblClick();
            } catch (const std::exception&) {
            }
        }
    }

    // The archive previewed, its lines previewed and the window closed:
    // nothing outside the work folder changes at any step.
    void ExpectOnlyTheWorkFolderChanges(const QString& archive) {
        const TreeState before = Outside();
        form->PreviewPath(archive);
        EXPECT_EQ(TreeDiff(before, Outside()), "") << "after the listing";
        EXPECT_EQ(LinksLeavingTree(CaptureTree(Work())), "");
        PreviewEveryLine();
        EXPECT_EQ(TreeDiff(before, Outside()), "") << "after every line";
        EXPECT_EQ(LinksLeavingTree(CaptureTree(Work())), "");
        form->close();
        EXPECT_EQ(TreeDiff(before, Outside()), "") << "after closing";
        EXPECT_FALSE(QFileInfo::exists(Work()));
        EXPECT_EQ(ReadFile(Tmp(QStringLiteral("outside/keep.txt"))), QByteArray("keep"));
    }
};

class HostileFormats : public HostilePreview, public ::testing::WithParamInterface<FormatCase> {};

} // namespace

TEST_P(HostileFormats, NothingOutsideTheWorkFolderChanges) {
    const FormatCase& c = GetParam();
    const QString archive = Tmp(QStringLiteral("arc/") + QString::fromUtf8(c.file));
    QDir().mkpath(Tmp(QStringLiteral("arc")));
    c.write(archive, HostileCorpus(QFile::encodeName(Tmp())));
    ASSERT_FALSE(HasFailure());
    const TreeState before = Outside();
    form->PreviewPath(archive);
    if (c.shows) {
        EXPECT_GT(form->MemoFileNameList->LineCount(), 10);
        EXPECT_EQ(ReadFile(form->ExtractToDir + QStringLiteral("/good.txt")), QByteArray("fine"))
            << "the harmless member is extracted";
        EXPECT_TRUE(form->ExtractToDir.startsWith(Work() + u'/'));
    }
    EXPECT_EQ(TreeDiff(before, Outside()), "");
    ExpectOnlyTheWorkFolderChanges(archive);
}

INSTANTIATE_TEST_SUITE_P(
    , HostileFormats,
    ::testing::Values(
        FormatCase{"zip", "corpus.zip", Libarchive(kZip, true, false)},
        FormatCase{"tar", "corpus.tar", Libarchive(kPax, true, true)},
        FormatCase{"tar_under_bzip2", "corpus.tar", Libarchive(kTarBzip2, true, true)},
        // The tar is the one member, previewed in its turn.
        FormatCase{"tar_bz2", "corpus.tar.bz2", Libarchive(kTarBzip2, true, true), false},
        FormatCase{"cab", "corpus.cab", WriteCab}, FormatCase{"lzh", "corpus.lzh", Lzh(true)},
        FormatCase{"sevenzip", "corpus.7z", Libarchive(kSevenZip, true, false)},
        FormatCase{"tar_named_zip", "tar.zip", Libarchive(kPax, true, true)},
        FormatCase{"cab_named_zip", "cab.zip", WriteCab},
        FormatCase{"lzh_named_zip", "lzh.zip", Lzh(false)},
        FormatCase{"sevenzip_named_zip", "7z.zip", Libarchive(kSevenZip, true, false)}),
    [](const auto& info) { return std::string(info.param.label); });

namespace {

// An archive holding a file named like one of the program folder's own, and a
// harmless one, in the format its extension names.
void WriteNamedLikeTheProgramsFiles(const QString& path) {
    const std::vector<HostileMember> members = {{"ReadMe.txt", Gotcha()}, {"good.txt", "fine"}};
    const QString ext = path.mid(path.lastIndexOf(u'.'));
    if (ext == u".cab")
        WriteCab(path, members);
    else if (ext == u".lzh")
        Lzh(false)(path, members);
    else if (ext == u".7z")
        Libarchive(kSevenZip, false, false)(path, members);
    else if (ext == u".tar")
        Libarchive(kPax, false, false)(path, members);
    else if (ext == u".bz2")
        WriteArchive(path, {ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_BZIP2}, {Member("data", Gotcha())});
    else
        Libarchive(kZip, false, false)(path, members);
}

class ArchiveFileName : public HostilePreview, public ::testing::WithParamInterface<const char*> {};

} // namespace

// The folder an archive is extracted to is named after the archive: a name
// whose stem is "." or ".." must not name the work folder's parent, which is
// the program folder (or the user's cache), nor the work folder itself.
TEST_P(ArchiveFileName, NamesAFolderInsideTheWorkFolder) {
    const QString archive = Tmp(QStringLiteral("arc/") + QString::fromUtf8(GetParam()));
    QDir().mkpath(Tmp(QStringLiteral("arc")));
    WriteNamedLikeTheProgramsFiles(archive);
    ASSERT_FALSE(HasFailure());
    const TreeState before = Outside();
    form->PreviewPath(archive);
    EXPECT_TRUE(form->ExtractToDir.startsWith(Work() + u'/')) << form->ExtractToDir.toStdString();
    const QString folder = form->ExtractToDir.mid(Work().size() + 1);
    EXPECT_FALSE(folder.isEmpty() || folder == u"." || folder == u"..") << folder.toStdString();
    EXPECT_EQ(TreeDiff(before, Outside()), "");
    ExpectOnlyTheWorkFolderChanges(archive);
}

INSTANTIATE_TEST_SUITE_P(, ArchiveFileName,
                         ::testing::Values("...zip", "..zip", ".zip", "...tar", "...cab", "...lzh",
                                           "...7z", "...7zip", "...bz2", "..bz2", ".bz2",
                                           "....zip"),
                         [](const auto& info) {
                             std::string label;
                             for (const char* p = info.param; *p; ++p)
                                 label += *p == '.' ? std::string("dot_") : std::string(1, *p);
                             return label;
                         });
