// Stored names that try to leave the extraction folder, in every archive format
// Quillet previews, through every piece that extracts: the archive pack's
// unzipper and cabinet extractor (set up as the archive preview sets them up),
// and the LZH and 7z archiver libraries loaded as the program loads them. The
// whole temporary tree is compared before and after: only the extraction folder
// may change, and no member is said to be extracted that is not there.

#include "archive/plArchiever7ZIP.h"
#include "archive/plArchieverLZH.h"
#include "platform/ArchivePack.h"
#include "platform/ArchiveRules.h"
#include "platform/NativeNames.h"
#include "platform/SharedLibrary.h"
#include "support/HostileArchives.h"
#include "support/TreeState.h"

#include "Destination.h"
#include "Extract.h"

#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Root/arc holds the archives, Root/work/Zip/base is the extraction folder,
// Root/outside/keep.txt the file every member aims at.
class HostileTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        base_ = Path("work/Zip/base");
        QDir().mkpath(base_);
        QDir().mkpath(Path("arc"));
        WriteFile(Path("outside/keep.txt"), "keep");
        ASSERT_EQ(::chmod(QFile::encodeName(Path("outside/keep.txt")).constData(), 0640), 0);
    }
    QString Path(const char* relative) const { return root_.filePath(QString::fromUtf8(relative)); }
    QByteArray Root() const { return QFile::encodeName(root_.path()); }
    std::vector<HostileMember> Corpus() const { return HostileCorpus(Root()); }
    TreeState Outside() const { return CaptureTree(root_.path(), {"work/Zip/base"}); }
    TreeState Inside() const { return CaptureTree(base_); }

    QTemporaryDir root_;
    QString base_;
};

// ---- The archive pack.

struct PackCase {
    const char* label;
    const char* file; // under Root/arc; its extension is the one the preview sees
    std::function<void(const QString& path, const std::vector<HostileMember>& corpus)> write;
    bool cabinet = false;
    TArchiveType forced = atUnknown;
};

void WriteLibarchive(const QString& path, ArchiveRecipe recipe,
                     const std::vector<HostileMember>& corpus) {
    WriteArchive(path, recipe, AsMembers(corpus));
}

PackCase Libarchive(const char* label, const char* file, ArchiveRecipe recipe, bool links,
                    bool hardlinks, TArchiveType forced) {
    return {label, file,
            [=](const QString& path, const std::vector<HostileMember>& corpus) {
                WriteLibarchive(path, recipe, Storable(corpus, links, hardlinks, true));
            },
            false, forced};
}

void WriteCab(const QString& path, const std::vector<HostileMember>& corpus) {
    WriteFile(path, CabinetBytes(AsCabMembers(corpus)));
}

void WriteLzh(const QString& path, const std::vector<HostileMember>& corpus) {
    WriteFile(path, LhaBytes(AsLhaMembers(corpus)));
}

void WriteLzhForLibarchive(const QString& path, const std::vector<HostileMember>& corpus) {
    WriteFile(path, LhaBytes(AsLhaMembers(corpus, false)));
}

constexpr ArchiveRecipe kZip{ARCHIVE_FORMAT_ZIP};
constexpr ArchiveRecipe kPax{ARCHIVE_FORMAT_TAR_PAX_RESTRICTED};
constexpr ArchiveRecipe kGnuTar{ARCHIVE_FORMAT_TAR_GNUTAR};
constexpr ArchiveRecipe kTarBzip2{ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_BZIP2};
constexpr ArchiveRecipe kSevenZip{ARCHIVE_FORMAT_7ZIP};

class HostilePack : public HostileTree, public ::testing::WithParamInterface<PackCase> {
protected:
    std::unique_ptr<TAbArchive> Component(int options) const {
        const PackCase& c = GetParam();
        std::unique_ptr<TAbArchive> a(c.cabinet ? static_cast<TAbArchive*>(new TAbCabExtractor)
                                                : new TAbUnZipper);
        a->BaseDirectory = base_;
        a->TempDirectory = QDir::tempPath();
        a->ExtractOptions = options;
        a->ForceType = c.forced != atUnknown;
        a->ArchiveType = c.forced;
        a->FreeSpace = [](const QString&) { return qint64(1) << 40; };
        return a;
    }
};

// What ExtractAt said it did must be there: a member it did not refuse is
// found below the folder under its checked name.
void ExpectExtractedOrRefused(TAbArchive& a, int index, const QString& base, bool restorePath,
                              int& refused) {
    const TAbArchiveItem& item = a.Items(index);
    try {
        a.ExtractAt(index, QString());
    } catch (const std::runtime_error&) {
        ++refused;
        return;
    }
    if (item.IsDirectory && !restorePath)
        return;
    const QString relative = RelativeTargetPath(item.FileName, restorePath);
    ASSERT_FALSE(relative.isEmpty())
        << "a name that leaves was extracted: " << item.FileName.toStdString();
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(base + u'/' + relative).constData(), &st), 0)
        << "said to be extracted but missing: " << item.FileName.toStdString();
}

TEST_P(HostilePack, OnlyTheExtractionFolderChanges) {
    const PackCase& c = GetParam();
    const QString path = Path("arc/") + QString::fromUtf8(c.file);
    c.write(path, Corpus());
    ASSERT_FALSE(HasFailure());
    const TreeState before = Outside();
    for (const int options : {eoCreateDirs | eoRestorePath, int(eoCreateDirs)}) {
        SCOPED_TRACE(options);
        const bool restorePath = (options & eoRestorePath) != 0;
        const auto a = Component(options);
        a->SetFileName(path);
        ASSERT_GT(a->Count(), 10) << "the corpus was not read";
        int refused = 0;
        for (int i = 0; i < a->Count(); ++i)
            ExpectExtractedOrRefused(*a, i, base_, restorePath, refused);
        EXPECT_GT(refused, 5);
        EXPECT_EQ(TreeDiff(before, Outside()), "");
        // Every member in one call, and the same again over what is there.
        for (int pass = 0; pass < 2; ++pass) {
            try {
                a->ExtractFiles(QStringLiteral("*.*"));
            } catch (const std::runtime_error&) {
            }
        }
        EXPECT_EQ(TreeDiff(before, Outside()), "");
        const TreeState inside = Inside();
        EXPECT_EQ(LinksLeavingTree(inside), "");
        // The harmless member is there, whole.
        ASSERT_TRUE(inside.count("good.txt"));
        EXPECT_EQ(ReadFile(base_ + QStringLiteral("/good.txt")), QByteArray("fine"));
        for (const auto& [name, state] : inside)
            EXPECT_FALSE(state.type == 'f' && state.links > 1) << name.toStdString();
        QDir(base_).removeRecursively();
        QDir().mkpath(base_);
    }
    EXPECT_EQ(ReadFile(Path("outside/keep.txt")), QByteArray("keep"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, HostilePack,
    ::testing::Values(Libarchive("zip", "corpus.zip", kZip, true, false, atUnknown),
                      Libarchive("tar_pax", "corpus.tar", kPax, true, true, atTar),
                      Libarchive("tar_gnu", "corpus.tar", kGnuTar, true, true, atTar),
                      Libarchive("tar_under_bzip2", "corpus.tar", kTarBzip2, true, true, atTar),
                      PackCase{"cab", "corpus.cab", WriteCab, true},
                      // Whatever a .zip holds is read by content: every format libarchive knows.
                      Libarchive("tar_named_zip", "tar.zip", kPax, true, true, atUnknown),
                      Libarchive("sevenzip_named_zip", "7z.zip", kSevenZip, true, false, atUnknown),
                      PackCase{"cab_named_zip", "cab.zip", WriteCab},
                      PackCase{"lzh_named_zip", "lzh.zip", WriteLzhForLibarchive}),
    [](const auto& info) { return std::string(info.param.label); });

// A .tar.bz2 is one bzip2 member, the tar, written under the archive's name
// without ".bz2"; that tar is then an archive of its own.
TEST_F(HostileTree, TarBz2IsItsTarThenTheTarsMembers) {
    const QString path = Path("arc/corpus.tar.bz2");
    WriteArchive(path, kTarBzip2, AsMembers(Corpus()));
    const TreeState before = Outside();
    TAbUnZipper raw;
    raw.BaseDirectory = base_;
    raw.ForceType = true;
    raw.ArchiveType = atBzip2;
    raw.ExtractOptions = eoCreateDirs;
    raw.SetFileName(path);
    ASSERT_EQ(raw.Count(), 1);
    raw.ExtractFiles(QStringLiteral("*.*"));
    const QString tar = base_ + QStringLiteral("/corpus.tar");
    ASSERT_TRUE(QFileInfo(tar).isFile());
    TAbUnZipper inner;
    inner.BaseDirectory = base_ + QStringLiteral("/in");
    inner.ForceType = true;
    inner.ArchiveType = atTar;
    inner.ExtractOptions = eoCreateDirs | eoRestorePath;
    inner.SetFileName(tar);
    int refused = 0;
    for (int i = 0; i < inner.Count(); ++i)
        ExpectExtractedOrRefused(inner, i, inner.BaseDirectory, true, refused);
    EXPECT_GT(refused, 5);
    EXPECT_EQ(TreeDiff(before, Outside()), "");
    EXPECT_EQ(LinksLeavingTree(Inside()), "");
}

// The archive's own name is the only name a plain .bz2 stores: names that are
// no file name write nothing.
TEST_F(HostileTree, Bz2NamedLikeAFolderWritesNothing) {
    const TreeState before = Outside();
    for (const char* name : {"..bz2", "...bz2", ".bz2", "a..bz2", "..\\..\\x.bz2"}) {
        SCOPED_TRACE(name);
        const QString path = Path("arc/") + QString::fromUtf8(name);
        WriteArchive(path, {ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_BZIP2}, {Member("data", Gotcha())});
        TAbUnZipper raw;
        raw.BaseDirectory = base_;
        raw.ForceType = true;
        raw.ArchiveType = atBzip2;
        raw.ExtractOptions = eoCreateDirs;
        raw.SetFileName(path);
        try {
            raw.ExtractFiles(QStringLiteral("*.*"));
        } catch (const std::runtime_error&) {
        }
        QFile::remove(path);
    }
    // Only the archives, written and removed; inside, only real names.
    TreeState after = Outside();
    EXPECT_EQ(TreeDiff(before, after), "");
    for (const auto& [name, state] : Inside())
        EXPECT_TRUE(name.isEmpty() || name == ".bz2" || name == "a." || name == "x")
            << name.toStdString();
}

// ---- The archiver libraries, through the adapters the program uses.

struct LibraryCase {
    const char* label;
    const char* file;
    std::function<void(const QString& path, const std::vector<HostileMember>& corpus)> write;
    bool lzh;
};

class HostileLibrary : public HostileTree, public ::testing::WithParamInterface<LibraryCase> {};

// Every name the listing gives and every name of the corpus, asked for one by
// one, then all at once, into a folder where a link out is already waiting.
TEST_P(HostileLibrary, OnlyTheExtractionFolderChanges) {
    const LibraryCase& c = GetParam();
    const QString path = Path("arc/") + QString::fromUtf8(c.file);
    c.write(path, Corpus());
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../../../outside"), base_ + QStringLiteral("/planted")));
    const TreeState before = Outside();
    TplArchieverLZH lzh(nullptr);
    TplArchiever7ZIP sevenZip(nullptr);
    TplArchiever& adapter = c.lzh ? static_cast<TplArchiever&>(lzh) : sevenZip;
    QStringList listed;
    ASSERT_TRUE(adapter.GetFileNames(path, listed));
    EXPECT_GT(listed.size(), 10) << listed.join(u'|').toStdString();
    QStringList asked = listed;
    for (const HostileMember& m : Corpus())
        asked << QString::fromUtf8(m.name);
    for (const char* odd : {"planted/x.txt", "planted", "*", "*.*", ".", "..", "/", "link/"})
        asked << QString::fromUtf8(odd);
    int extracted = 0;
    for (const QString& name : asked) {
        QString message;
        if (!adapter.UnPackFiles(path, base_, name, message))
            continue;
        ++extracted;
        // Success is said only for a member now in the folder. A backslash is
        // a letter of a name here, as it is to the system.
        EXPECT_TRUE(QFileInfo(base_ + u'/' + name).isFile())
            << name.toStdString() << ": " << message.toStdString();
    }
    EXPECT_GE(extracted, 3);
    EXPECT_EQ(TreeDiff(before, Outside()), "");
    // Every name in one command, straight to the library's entry point.
    QString command = c.lzh ? LzhUnPackCommand(path, base_, listed.first())
                            : SevenZipUnPackCommand(path, base_, listed.first());
    for (const QString& name : asked)
        command += u' ' + TplArchiever::QuoteArg(name);
    const SharedLibrary library(c.lzh ? "libunlha32.so" : "lib7-zip32.so");
    const auto run = library.Symbol<ArchiverCommandFn>(c.lzh ? "Unlha" : "SevenZip");
    ASSERT_NE(run, nullptr);
    QByteArray output(ArchiverOutputSize, '\0');
    EXPECT_NE(run(0, ToNativeName(command).constData(), output.data(), int(output.size())), 0)
        << "refused members are a failure of the command";
    EXPECT_EQ(TreeDiff(before, Outside()), "");
    TreeState inside = Inside();
    inside.erase("planted");
    EXPECT_EQ(LinksLeavingTree(inside), "");
    EXPECT_EQ(ReadFile(base_ + QStringLiteral("/good.txt")), QByteArray("fine"));
    EXPECT_EQ(ReadFile(Path("outside/keep.txt")), QByteArray("keep"));
}

void WriteSevenZip(const QString& path, const std::vector<HostileMember>& corpus) {
    WriteLibarchive(path, kSevenZip, Storable(corpus, true, false, true));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileLibrary,
                         ::testing::Values(LibraryCase{"lzh", "corpus.lzh", WriteLzh, true},
                                           LibraryCase{"sevenzip", "corpus.7z", WriteSevenZip,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- The libraries' shared extraction, below the command texts.

// A source of one member whose name holds a NUL: the system reads the name
// only up to it.
class OneMember : public archiver::MemberSource {
public:
    explicit OneMember(std::string name) : name_(std::move(name)) {}
    int Next(archiver::MemberHeader& header) override {
        if (given_)
            return 0;
        given_ = true;
        header.name = name_;
        header.kind = archiver::MemberKind::File;
        return 1;
    }
    ssize_t Read(char* buffer, size_t size) override {
        if (read_ || size < 6)
            return 0;
        read_ = true;
        std::memcpy(buffer, "gotcha", 6);
        return 6;
    }

private:
    std::string name_;
    bool given_ = false;
    bool read_ = false;
};

TEST_F(HostileTree, ANameComponentIsWhatTheSystemReadsUpToANul) {
    using archiver::MemberComponents;
    EXPECT_FALSE(MemberComponents(std::string("..\0x/a.txt", 10)));
    EXPECT_FALSE(MemberComponents(std::string("a/.\0/b.txt", 10)));
    EXPECT_FALSE(MemberComponents(std::string("a\0b.txt", 7)));
    EXPECT_TRUE(MemberComponents("a/b.txt"));
    const TreeState before = Outside();
    for (const std::string& name :
         {std::string("..\0/escape.txt", 14), std::string("a/..\0/../escape.txt", 20),
          std::string("x/..\0/..\0/..\0/outside/keep.txt", 31)}) {
        OneMember source(name);
        std::string report;
        const int code = archiver::ExtractNamed(source, QFile::encodeName(base_).toStdString(),
                                                {name}, 1000, report);
        EXPECT_NE(code, 0) << report;
    }
    EXPECT_EQ(TreeDiff(before, Outside()), "");
    EXPECT_EQ(ReadFile(Path("outside/keep.txt")), QByteArray("keep"));
}

} // namespace
