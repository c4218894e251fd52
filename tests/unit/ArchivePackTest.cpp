// The archive pack over libarchive: listing, names, extraction by index, and the
// safety of extraction (hostile names, links, bombs, unreadable members).

#include "platform/ArchivePack.h"
#include "support/ArchiveBuilder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>

using namespace quillet;
using namespace quillet::test;

namespace {

const QString kFixtures = QStringLiteral(QUILLET_FIXTURES "/archives/");

class ArchiveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // The extraction folder lies three levels below the root, so a link in it to
        // "../../../outside" reaches the real outside folder, while a name such as
        // "../../outside/keep.txt" would land in work/outside. Both places are within the
        // temporary root, where a snapshot can notice a change.
        base_ = root_.filePath(QStringLiteral("work/Zip/base"));
        QDir().mkpath(base_);
        // Hostile archives aim at this file; a changed content here means that extraction left its
        // folder.
        WriteFile(root_.filePath(QStringLiteral("outside/keep.txt")), "keep");
        QDir().mkpath(Path(QStringLiteral("arc")));
    }
    QString Path(const QString& name) const { return root_.filePath(name); }

    // Gives a component the settings it needs before SetFileName. Tests that need other limits or
    // another amount of free space overwrite them after this call.
    void Prepare(TAbArchive& a, int options = eoCreateDirs | eoRestorePath) const {
        a.BaseDirectory = base_;
        a.TempDirectory = QDir::tempPath();
        a.ExtractOptions = options;
        // Reports 1 TiB free whatever the real disk has, so results do not depend on the machine.
        // The shift is done on a qint64 because 1 << 40 does not fit an int.
        a.FreeSpace = [](const QString&) { return qint64(1) << 40; };
    }

    // A component set up as the archive preview sets it up for its kind.
    std::unique_ptr<TAbArchive> Component(bool cabinet, TArchiveType forced) const {
        // The two classes have no common pointer type of their own, so one branch is cast to the
        // base and the other converts to match it.
        std::unique_ptr<TAbArchive> a(cabinet ? static_cast<TAbArchive*>(new TAbCabExtractor)
                                              : new TAbUnZipper);
        // A compressed single file is set up without path restoring; the other kinds recreate the
        // stored folders. The "|" binds tighter than "?:", so both flags belong to the last
        // branch.
        Prepare(*a, forced == atBzip2 ? eoCreateDirs : eoCreateDirs | eoRestorePath);
        // With atUnknown nothing is forced and the type is left to detection.
        a->ForceType = forced != atUnknown;
        a->ArchiveType = forced;
        return a;
    }

    // Removes itself and everything below it when the test object is destroyed, so each test
    // starts with an empty tree.
    QTemporaryDir root_;
    QString base_;
};

// Folders are marked with " [dir]", so the expected lists check the kind of an item as well as its
// name. The order of the items is kept because the tables state it too.
QStringList NamesOf(const TAbArchive& a) {
    QStringList names;
    for (int i = 0; i < a.Count(); ++i)
        names << a.Items(i).FileName +
                     (a.Items(i).IsDirectory ? QStringLiteral(" [dir]") : QString());
    return names;
}

// Runs f and turns a thrown std::exception into its text. An empty result stands for success, and
// callers test for just that.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

// ---- Listing: names as stored, one item per header, per back end and kind.

struct ListingCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* label;
    // Called inside the test rather than when the table is built, because the archive goes into
    // that test's own temporary folder.
    std::function<QString(const QString& folder)> make; // returns the archive path
    bool cabinet;
    TArchiveType forced; // atUnknown: detected
    QStringList names;
};

class ArchiveListing : public ArchiveFolder, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ArchiveListing, ListsEveryStoredNameAndExtractsEachFile) {
    const ListingCase& c = GetParam();
    const QString path = c.make(root_.path());
    // A fatal assertion in a helper ends only that helper. This check stops the test when building
    // the archive has already recorded a failure.
    ASSERT_FALSE(HasFailure());
    const auto a = Component(c.cabinet, c.forced);
    a->SetFileName(path);
    EXPECT_EQ(NamesOf(*a), c.names);
    // The mask "*.*" has to select names without a dot too: rows with README and bin/tool expect
    // those files on disk.
    a->ExtractFiles(QStringLiteral("*.*"));
    for (int i = 0; i < a->Count(); ++i) {
        // The listed name doubles as the path below the folder, so the name shown and the place
        // written are checked against each other.
        const QFileInfo out(base_ + u'/' + a->Items(i).FileName);
        EXPECT_TRUE(a->Items(i).IsDirectory ? out.isDir() : out.isFile())
            << out.filePath().toStdString();
    }
}

namespace {

// Returns the path even when writing failed. Callers look at HasFailure before they open it.
QString Made(const QString& folder, const QString& name, const ArchiveRecipe& recipe,
             const std::vector<Member>& members) {
    const QString path = folder + u'/' + name;
    WriteArchive(path, recipe, members);
    return path;
}

// Covers a folder with a header of its own (docs/), names without extension, and files whose
// folders have no header (bin, a/b). Those folders must be created on extraction but must not
// appear as extra items in the listing.
const std::vector<Member> kFoldersAndBareNames = {Dir("docs/"),
                                                  {"docs/readme.txt", "read me"},
                                                  {"README", "bare"},
                                                  {"bin/tool", "tool"},
                                                  {"a/b/c.txt", "deep"}};
const QStringList kFoldersAndBareNamesListed = {"docs/ [dir]", "docs/readme.txt", "README",
                                                "bin/tool", "a/b/c.txt"};

QString Corpus(const char* name) {
    return kFixtures + QLatin1String(name);
}

// A cabinet made by gcab from two files in a folder.
QString GcabMade(const QString& folder) {
    const QString src = folder + QStringLiteral("/gcab-src");
    WriteFile(src + QStringLiteral("/メモ.txt"), "memo");
    WriteFile(src + QStringLiteral("/sub/data.csv"), "1,2");
    QProcess p;
    // The names passed to gcab are relative to this folder, so the cabinet stores "sub/data.csv"
    // and not a path through the temporary folder.
    p.setWorkingDirectory(src);
    p.start(QStringLiteral("gcab"),
            {QStringLiteral("-c"), QStringLiteral("-z"), folder + "/made.cab",
             QStringLiteral("メモ.txt"), QStringLiteral("sub/data.csv")});
    // start() returns at once; without the wait the test could open a cabinet that gcab is still
    // writing.
    p.waitForFinished(30000);
    return folder + QStringLiteral("/made.cab");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveListing,
    ::testing::Values(
        ListingCase{"zip_folders_and_bare_names",
                    [](const QString& d) { return Made(d, "f.zip", {}, kFoldersAndBareNames); },
                    false, atUnknown, kFoldersAndBareNamesListed},
        ListingCase{"tar_forced",
                    [](const QString& d) {
                        return Made(d, "f.tar", {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED},
                                    kFoldersAndBareNames);
                    },
                    false, atTar, kFoldersAndBareNamesListed},
        ListingCase{"gzip_tar_forced",
                    [](const QString& d) {
                        // Only the tar format is forced; the gzip layer around it still has to be
                        // recognised from the bytes.
                        return Made(d, "g.tar", {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP},
                                    kFoldersAndBareNames);
                    },
                    false, atTar, kFoldersAndBareNamesListed},
        ListingCase{"raw_bz2_is_one_member_named_after_the_file",
                    [](const QString& d) {
                        // The raw format writes the data alone, so the member name "data" given
                        // here is not stored. The listed name is derived from the archive's own:
                        // notes.txt.bz2 gives notes.txt.
                        return Made(d, "notes.txt.bz2", {ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_BZIP2},
                                    {{"data", "some notes"}});
                    },
                    false,
                    atBzip2,
                    {"notes.txt"}},
        ListingCase{"tar_bz2_forced_bzip2_is_the_tar",
                    [](const QString& d) {
                        // Forcing bzip2 removes just the outer compression: the five headers
                        // inside are not listed, and the single item is the tar itself.
                        return Made(d, "pack.tar.bz2",
                                    {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2},
                                    kFoldersAndBareNames);
                    },
                    false,
                    atBzip2,
                    {"pack.tar"}},
        ListingCase{"zip_cp932_names_with_5c_trail_byte",
                    [](const QString& d) {
                        // In CP932 the second byte of ソ, 表 and 能 is 0x5C, the backslash. Names
                        // must be decoded before separators are handled; done bytewise, "能力.txt"
                        // would break into a folder and a file.
                        return Made(d, "sjis.zip",
                                    {ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, "CP932"},
                                    {{"ソフト/表.txt", "x"}, {"能力.txt", "y"}});
                    },
                    false,
                    atUnknown,
                    {"ソフト/表.txt", "能力.txt"}},
        ListingCase{"zip_utf8_names",
                    [](const QString& d) {
                        return Made(d, "utf8.zip", {}, {{"日本語/ファイル.txt", "z"}});
                    },
                    false,
                    atUnknown,
                    {"日本語/ファイル.txt"}},
        ListingCase{
            "corpus_zip_cp932",
            [](const QString&) { return Corpus("test_read_format_zip_filename_cp932.zip"); },
            false,
            atUnknown,
            {"表だよ/一覧表.txt", "表だよ/漢字.txt"}},
        ListingCase{
            "corpus_zip_utf8_flag",
            [](const QString&) { return Corpus("test_read_format_zip_filename_utf8_jp.zip"); },
            false,
            atUnknown,
            {"表だよ/ [dir]", "表だよ/一覧表.txt", "表だよ/漢字.txt"}},
        ListingCase{
            "corpus_cab_cp932",
            [](const QString&) { return Corpus("test_read_format_cab_filename_cp932.cab"); },
            true,
            atUnknown,
            {"表だよ/漢字.txt", "表だよ/一覧表.txt"}},
        ListingCase{"corpus_cab_stored",
                    [](const QString&) { return Corpus("test_read_format_cab_1.cab"); },
                    true,
                    atUnknown,
                    {"empty", "dir1/file1", "dir2/file2"}},
        ListingCase{
            "corpus_lha_cp932_through_the_unzipper",
            [](const QString&) { return Corpus("test_read_format_lha_filename_cp932.lzh"); },
            false,
            atUnknown,
            {"漢字.txt", "表.txt"}},
        ListingCase{
            "corpus_lha_utf16",
            [](const QString&) { return Corpus("test_read_format_lha_filename_utf16.lzh"); },
            false,
            atUnknown,
            {"ÜÖÄüöä/äöüÄÖÜ.txt", "ÜÖÄüöä/ [dir]", "ÜÖÄüöä/テスト.txt", "テスト/äöüÄÖÜ.txt",
             "テスト/ [dir]", "äöüÄÖÜ.txt"}},
        ListingCase{"cab_made_by_gcab", GcabMade, true, atUnknown, {"メモ.txt", "sub/data.csv"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Archives that cannot be read: a message, and no file left behind.

struct BadInputCase {
    const char* label;
    std::function<QString(const QString& folder)> make;
    bool cabinet;
    TArchiveType forced;
};

class ArchiveBadInput : public ArchiveFolder, public ::testing::WithParamInterface<BadInputCase> {};

// Either the archive does not open, or some member fails; a member that fails
// leaves nothing at its place, and a message names the archive or the member.
TEST_P(ArchiveBadInput, FailsWithAMessageAndLeavesNoPartialFile) {
    const BadInputCase& c = GetParam();
    const QString path = c.make(root_.path());
    ASSERT_FALSE(HasFailure());
    const auto a = Component(c.cabinet, c.forced);
    // An archive that fails here must have no items, so the loop below does not run and this
    // message is the one judged at the end. If opening succeeds the message is empty and a member
    // has to supply one.
    std::string message = MessageOf([&] { a->SetFileName(path); });
    if (!message.empty()) {
        EXPECT_NE(message.find(QFileInfo(path).fileName().toStdString()), std::string::npos)
            << message;
        EXPECT_EQ(a->Count(), 0);
    }
    for (int i = 0; i < a->Count(); ++i) {
        // Members are extracted one at a time so that a failing one does not keep the later ones
        // from being tried.
        const std::string failed = MessageOf([&] { a->ExtractAt(i, QString()); });
        // A damaged archive may still hold intact members. They may succeed, as long as at least
        // one other fails.
        if (failed.empty())
            continue;
        message = failed;
        const QString name = a->Items(i).FileName;
        // The message must name the member that failed, and the next check makes sure that no
        // partly written file remains under that name.
        EXPECT_NE(QString::fromStdString(failed).indexOf(name), -1) << failed;
        EXPECT_FALSE(QFileInfo(base_ + u'/' + name).isFile()) << failed;
    }
    EXPECT_FALSE(message.empty()) << "read without a failure";
}

namespace {

// Bytes that do not compress.
QByteArray Noise(int size) {
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes in every run, so a damaged archive is damaged in the
    // same way each time.
    quint32 x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after very short
        // periods, which would make the data compressible. The unsigned multiplication wraps by
        // definition.
        b = char(x >> 24);
    }
    return bytes;
}

// A copy of an archive cut to Keep of its bytes (a fraction), or with 64 bytes
// overwritten at ScribbleAt.
QString Damaged(const QString& folder, const QString& name, const ArchiveRecipe& recipe,
                double keep, qint64 scribbleAt = -1) {
    // Incompressible contents keep the archive about as large as its data. With 5000 + 90000
    // bytes, a cut at one half falls near byte 47500, inside second.txt, and leaves first.txt
    // whole.
    std::vector<Member> members = {{"first.txt", Noise(5000)}};
    // A raw stream has no headers to separate members, so it can hold just one.
    if (recipe.format != ARCHIVE_FORMAT_RAW)
        members.emplace_back("second.txt", Noise(90000));
    const QString path = Made(folder, name, recipe, members);
    QByteArray bytes = ReadFile(path);
    // An offset of zero or more selects overwriting, and keep is then ignored. Exactly 64 bytes
    // replace 64, so the file keeps its length and later offsets in it stay right; otherwise the
    // tail is cut off.
    if (scribbleAt >= 0)
        bytes.replace(scribbleAt, 64, QByteArray(64, '\x5a'));
    else
        bytes.truncate(qsizetype(bytes.size() * keep));
    WriteFile(path, bytes);
    return path;
}

QString Plain(const QString& folder, const QString& name, const QByteArray& bytes) {
    WriteFile(folder + u'/' + name, bytes);
    return folder + u'/' + name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveBadInput,
    ::testing::Values(
        BadInputCase{"truncated_zip", [](const QString& d) { return Damaged(d, "t.zip", {}, 0.5); },
                     false, atUnknown},
        BadInputCase{"zip_with_scribbled_data",
                     [](const QString& d) { return Damaged(d, "s.zip", {}, 0, 60); }, false,
                     atUnknown},
        BadInputCase{
            "truncated_tar",
            [](const QString& d) { return Damaged(d, "t.tar", {ARCHIVE_FORMAT_TAR_USTAR}, 0.5); },
            false, atTar},
        BadInputCase{
            "truncated_bz2",
            [](const QString& d) {
                return Damaged(d, "t.txt.bz2", {ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_BZIP2}, 0.5);
            },
            false, atBzip2},
        BadInputCase{"truncated_cab",
                     [](const QString& d) {
                         // The whole cabinet is read without trouble in the listing table, so a
                         // failure here comes from the cut.
                         const QByteArray cab = ReadFile(Corpus("test_read_format_cab_1.cab"));
                         return Plain(d, "t.cab", cab.left(cab.size() / 2));
                     },
                     true, atUnknown},
        BadInputCase{"text_named_zip",
                     [](const QString& d) { return Plain(d, "n.zip", "just text"); }, false,
                     atUnknown},
        BadInputCase{"text_named_bz2",
                     [](const QString& d) { return Plain(d, "n.bz2", "just text"); }, false,
                     atBzip2},
        BadInputCase{"zip_forced_as_bz2",
                     [](const QString& d) {
                         // The ZIP itself is sound. A forced type must not fall back to detection,
                         // or this file would open.
                         return Made(d, "z.bz2", {}, {{"a.txt", "a"}});
                     },
                     false, atBzip2},
        BadInputCase{"zip_given_to_the_cabinet",
                     [](const QString& d) {
                         // The cabinet reader has to refuse a sound archive of another format
                         // instead of listing it.
                         return Made(d, "z.cab", {}, {{"a.txt", "a"}});
                     },
                     true, atUnknown},
        BadInputCase{"empty_file_named_zip", [](const QString& d) { return Plain(d, "e.zip", ""); },
                     false, atUnknown},
        BadInputCase{"encrypted_zip_members",
                     [](const QString&) {
                         // This archive opens and lists its members; the failure comes from
                         // extracting them.
                         return Corpus("test_read_format_zip_traditional_encryption_data.zip");
                     },
                     false, atUnknown}),
    [](const auto& info) { return std::string(info.param.label); });

// A compressed single file lands under the archive's name without ".bz2", with
// every stream of it.
TEST_F(ArchiveFolder, Bzip2ContentIsWhollyWritten) {
    const struct {
        QString path;
        QByteArray content;
    } cases[] = {
        {Corpus("multiple.bz2"), "ab"},
        {Made(root_.path(), "notes.txt.bz2", {ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_BZIP2},
              {{"data", QByteArray(70000, 'n')}}),
         QByteArray(70000, 'n')},
    };
    for (const auto& c : cases) {
        const auto a = Component(false, atBzip2);
        a->SetFileName(c.path);
        a->ExtractFiles(QStringLiteral("*.*"));
        // completeBaseName drops only the last extension, so notes.txt.bz2 is expected as
        // notes.txt.
        const QString out = base_ + u'/' + QFileInfo(c.path).completeBaseName();
        EXPECT_EQ(ReadFile(out), c.content) << out.toStdString();
    }
}

TEST_F(ArchiveFolder, EmptyZipHasNoItems) {
    // A ZIP without members still has its end record and opens with zero items. A file of zero
    // bytes, by contrast, must fail, as the table of bad input requires.
    const QString path = Made(root_.path(), "empty.zip", {}, {});
    TAbUnZipper a;
    Prepare(a);
    a.SetFileName(path);
    EXPECT_EQ(a.Count(), 0);
}

TEST_F(ArchiveFolder, EncryptedMemberThrowsAndLeavesNoFileWhileOthersStayListed) {
    TAbUnZipper a;
    Prepare(a);
    a.SetFileName(Corpus("test_read_format_zip_traditional_encryption_data.zip"));
    // Fatal on purpose: with an empty listing the loop would run zero times and the test would
    // prove nothing.
    ASSERT_EQ(NamesOf(a), QStringList({"bar.txt", "foo.txt"}));
    for (int i = 0; i < a.Count(); ++i) {
        const std::string message = MessageOf([&] { a.ExtractAt(i, QString()); });
        // The message has to say that the member is encrypted, not merely that reading failed.
        EXPECT_NE(message.find("暗号化"), std::string::npos) << message;
    }
    // Looks at the whole folder, so a leftover under a different name would be found as well.
    EXPECT_EQ(FilesUnder(base_), QStringList());
}

// ---- Hostile archives never write outside the extraction folder.

struct HostileCase {
    const char* label;
    ArchiveRecipe recipe;
    std::vector<Member> members;
    // Holds for extraction with stored paths. Without them members land under their last names, so
    // this list is not compared then.
    QStringList written; // files under the folder afterwards
};

class ArchiveHostile : public ArchiveFolder, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ArchiveHostile, NothingOutsideTheFolderChanges) {
    const HostileCase& c = GetParam();
    // The archive is written before the snapshot, so it counts as part of the unchanged state. ZIP
    // and tar rows share the name hostile.bin, which means the type must come from the contents.
    const QString path = Made(Path("arc"), "hostile.bin", c.recipe, c.members);
    ASSERT_FALSE(HasFailure());
    // The extraction folder is left out of the snapshot because changes there are expected.
    const auto before = Snapshot(root_.path(), base_);
    // Both rounds use the same folder, so the second also meets the files and links that the first
    // one left. The list of written files is therefore compared in the first round, while the
    // folder holds nothing else.
    for (int options : {eoCreateDirs | eoRestorePath, int(eoCreateDirs)}) {
        TAbUnZipper a;
        Prepare(a, options);
        a.SetFileName(path);
        // Exceptions are caught and dropped: refusing a member is allowed, and the remaining ones
        // are still tried. What counts is the state of the disk afterwards.
        for (int i = 0; i < a.Count(); ++i)
            MessageOf([&] { a.ExtractAt(i, QString()); });
        EXPECT_EQ(Snapshot(root_.path(), base_), before);
        if (options & eoRestorePath) {
            EXPECT_EQ(FilesUnder(base_), c.written);
        }
    }
    // Absolute names of the table, which would land outside the snapshot.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/quillet-abs.txt")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/quillet-through.txt")));
}

namespace {
constexpr ArchiveRecipe kTar{ARCHIVE_FORMAT_TAR_PAX_RESTRICTED};
}

// A refused member does not stop the ones after it: the first row still writes ok.txt. In the row
// with the links y and x, "y/.." looks like the folder itself when only the text is shortened, but
// since y points to ".", following it leads to the folder above. A check of the text alone would
// accept that link.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveHostile,
    ::testing::Values(
        HostileCase{"dotdot_in_zip",
                    {},
                    {{"../../outside/keep.txt", "gotcha"}, {"ok.txt", "ok"}},
                    {"ok.txt"}},
        HostileCase{
            "dotdot_in_tar", kTar, {{"a/../../x.txt", "gotcha"}, {"../sibling.txt", "x"}}, {}},
        HostileCase{"backslash_dotdot", {}, {{"..\\..\\outside\\keep.txt", "gotcha"}}, {}},
        HostileCase{"absolute_names", kTar, {{"/tmp/quillet-abs.txt", "x"}, {"//x.txt", "y"}}, {}},
        HostileCase{"symlink_out_then_file_through_it",
                    kTar,
                    {Symlink("link", "../../../outside"),
                     {"link/keep.txt", "gotcha"},
                     {"link/new.txt", "gotcha"}},
                    // The link is refused, so the names make a real folder inside.
                    {"link/keep.txt", "link/new.txt"}},
        HostileCase{"absolute_symlink_then_file_through_it",
                    kTar,
                    {Symlink("abs", "/tmp"), {"abs/quillet-through.txt", "gotcha"}},
                    {"abs/quillet-through.txt"}},
        HostileCase{"dotdot_after_a_link_to_the_folder",
                    kTar,
                    {Symlink("y", "."), Symlink("x", "y/.."), {"x/outside/keep.txt", "gotcha"}},
                    // The second link is refused, so the name makes a real folder inside.
                    {"x/outside/keep.txt"}},
        HostileCase{"symlink_inside_is_kept",
                    kTar,
                    {{"d/real.txt", "real"}, Symlink("d/alias.txt", "real.txt")},
                    {"d/alias.txt", "d/real.txt"}},
        HostileCase{"hardlink_to_outside_then_overwrite",
                    kTar,
                    {Hardlink("h.txt", "../../../outside/keep.txt"), {"h.txt", "gotcha"}},
                    {"h.txt"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Extraction by index: one running scan for rising indices.

TEST_F(ArchiveFolder, RisingIndicesContinueTheScanAndEarlierOnesStartAgain) {
    std::vector<Member> members;
    for (int i = 0; i < 10; ++i)
        members.emplace_back(QByteArray("m" + QByteArray::number(i) + ".txt").constData(),
                             "content " + QByteArray::number(i));
    const QString path = Made(root_.path(), "ten.zip", {}, members);
    TAbUnZipper a;
    Prepare(a);
    a.SetFileName(path);
    // The first pass is the one that builds the listing.
    EXPECT_EQ(a.ReadPasses(), 1);
    // Each index is higher than the one before, so a single further pass serves all four
    // extractions and the members between them are skipped.
    for (int i : {2, 5, 6, 9})
        a.ExtractAt(i, QString());
    EXPECT_EQ(a.ReadPasses(), 2);
    EXPECT_EQ(ReadFile(base_ + QStringLiteral("/m9.txt")), "content 9");
    // Index 3 lies behind the scan, which has reached 9, so the archive has to be read from its
    // start again: a third pass.
    a.ExtractAt(3, QString());
    EXPECT_EQ(a.ReadPasses(), 3);
    EXPECT_EQ(ReadFile(base_ + QStringLiteral("/m3.txt")), "content 3");

    // The same member again after its copy was deleted.
    ASSERT_TRUE(QFile::remove(base_ + QStringLiteral("/m3.txt")));
    // The scan has just gone past this member. Asking for the same index again must write it anew
    // and not take it as already done.
    a.ExtractAt(3, QString());
    EXPECT_EQ(ReadFile(base_ + QStringLiteral("/m3.txt")), "content 3");
    EXPECT_EQ(FilesUnder(base_), QStringList({"m2.txt", "m3.txt", "m5.txt", "m6.txt", "m9.txt"}));
}

// ---- A ZIP scanned again for a member: what lands is what the listing names.

namespace {

// The local entries of a one-member ZIP, without its central directory.
QByteArray LocalEntriesOf(const QString& folder, const Member& member) {
    const QString path = folder + QStringLiteral("/stale.zip");
    WriteArchive(path, {}, {member});
    const QByteArray bytes = ReadFile(path);
    // "PK\x01\x02" is the signature of a central directory entry. Everything before its first
    // occurrence is the member's local header and data.
    return bytes.left(bytes.indexOf("PK\x01\x02"));
}

// A ZIP whose members have the given permission bits.
QString WithPermissions(const QString& folder, const std::vector<std::pair<Member, int>>& members) {
    const QString path = folder + QStringLiteral("/perm.zip");
    // Uses libarchive directly so that each entry can be given its own permission bits.
    std::unique_ptr<archive, WriterFree> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_open_filename(a.get(), QFile::encodeName(path).constData());
    for (const auto& [m, perm] : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                                   archive_entry_free);
        archive_entry_copy_pathname(e.get(), m.name.constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), perm);
        // The size has to be set before the header is written, because it limits how much data the
        // entry accepts.
        archive_entry_set_size(e.get(), m.data.size());
        archive_write_header(a.get(), e.get());
        archive_write_data(a.get(), m.data.constData(), size_t(m.data.size()));
    }
    // Closing writes the central directory, which is where a ZIP keeps the permission bits.
    // Without it the file would not be a complete archive.
    archive_write_close(a.get());
    return path;
}

struct RescanCase {
    const char* label;
    std::function<QString(const QString& folder)> make;
    std::vector<int> order;                // indices extracted, in this order
    std::map<QString, QByteArray> regular; // files and their contents afterwards
    std::map<QString, QString> links;      // symbolic links and their targets
    QStringList executable;                // files the owner may run
};

} // namespace

class ArchiveRescan : public ArchiveFolder, public ::testing::WithParamInterface<RescanCase> {};

TEST_P(ArchiveRescan, GivesTheListedMember) {
    const RescanCase& c = GetParam();
    const QString path = c.make(root_.path());
    ASSERT_FALSE(HasFailure());
    TAbUnZipper a;
    Prepare(a);
    a.SetFileName(path);
    for (int i : c.order)
        a.ExtractAt(i, QString());
    // Collects files and links together, so the comparison below also fails when something is
    // written that neither map mentions.
    QStringList expected;
    for (const auto& [name, data] : c.regular) {
        expected << name;
        EXPECT_EQ(ReadFile(base_ + u'/' + name), data) << name.toStdString();
    }
    for (const auto& [name, target] : c.links) {
        expected << name;
        // symLinkTarget returns an absolute path even for a relative link, so the expected target
        // is made absolute in the same way.
        EXPECT_EQ(QFileInfo(base_ + u'/' + name).symLinkTarget(),
                  QFileInfo(base_ + u'/' + target).absoluteFilePath())
            << name.toStdString();
    }
    // Each map is sorted by itself, but the links were appended after the files, so the joined
    // list needs sorting before it is compared with the folder's.
    expected.sort();
    EXPECT_EQ(FilesUnder(base_), expected);
    for (const auto& [name, data] : c.regular) {
        // Checked for all regular files, so a bit that is set wrongly fails just as a missing one
        // does.
        const bool runs = QFileInfo(base_ + u'/' + name).permissions() & QFile::ExeOwner;
        EXPECT_EQ(runs, c.executable.contains(name)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveRescan,
    ::testing::Values(
        RescanCase{
            "earlier_member_after_a_later_one",
            [](const QString& d) {
                // With the order 2, 0, 1 the step back to a.txt needs a new scan, which then runs
                // on to b.txt.
                return Made(d, "abc.zip", {}, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
            },
            {2, 0, 1},
            {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}},
            {},
            {}},
        // A local entry of the same name and size that the central directory leaves out.
        RescanCase{"stale_local_entry_is_passed_over",
                   [](const QString& d) {
                       const QString path =
                           Made(d, "real.zip", {}, {{"a.txt", "first"}, {"b.txt", "other"}});
                       // A scan from the front meets this a.txt first. "stale" and "first" are
                       // both five bytes long, so name and size cannot tell the two apart; only
                       // the central directory shows which is meant. Both operands are read before
                       // WriteFile replaces the file.
                       WriteFile(path, LocalEntriesOf(d, {"a.txt", "stale"}) + ReadFile(path));
                       return path;
                   },
                   {0, 1},
                   {{"a.txt", "first"}, {"b.txt", "other"}},
                   {},
                   {}},
        RescanCase{"symbolic_link_stays_a_link",
                   [](const QString& d) {
                       // A ZIP stores a link's target as ordinary member data and marks it as a
                       // link only in the central directory. The order 2, 0, 1 reaches the link in
                       // a renewed scan, where it could be mistaken for a text file containing
                       // "a.txt".
                       return Made(d, "link.zip", {},
                                   {{"a.txt", "A"}, Symlink("l.txt", "a.txt"), {"b.txt", "B"}});
                   },
                   {2, 0, 1},
                   {{"a.txt", "A"}, {"b.txt", "B"}},
                   {{"l.txt", "a.txt"}},
                   {}},
        RescanCase{"permissions_come_from_the_listing",
                   [](const QString& d) {
                       // With the order 1, 0 the script is extracted in a renewed scan. Its local
                       // header carries no permission bits, so they must be taken from the
                       // listing.
                       return WithPermissions(
                           d, {{{"run.sh", "#!/bin/sh\n"}, 0755}, {{"note.txt", "note"}, 0644}});
                   },
                   {1, 0},
                   {{"note.txt", "note"}, {"run.sh", "#!/bin/sh\n"}},
                   {},
                   {"run.sh"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveFolder, WithoutRestorePathMembersLandUnderTheirLastName) {
    const QString path = Made(root_.path(), "deep.zip", {}, {{"a/b/c.txt", "c"}});
    TAbUnZipper a;
    Prepare(a, eoCreateDirs);
    a.SetFileName(path);
    a.ExtractAt(0, QString());
    EXPECT_EQ(FilesUnder(base_), QStringList({"c.txt"}));
}

TEST_F(ArchiveFolder, MaskSelectsByLastName) {
    const QString path =
        Made(root_.path(), "mix.zip", {}, {{"a.txt", "a"}, {"d/b.TXT", "b"}, {"c.png", "c"}});
    TAbUnZipper a;
    Prepare(a);
    a.SetFileName(path);
    // Matching ignores case and looks at the last part of the name: "d/b.TXT" is selected by
    // "*.txt" and still lands in its folder d.
    a.ExtractFiles(QStringLiteral("*.txt"));
    EXPECT_EQ(FilesUnder(base_), QStringList({"a.txt", "d/b.TXT"}));
}

namespace {
// Declared as qint64 so that products such as 100 * GiB are computed in 64 bits.
constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;
} // namespace

// A 200 MB zero-filled member: small on disk, refused before or while writing.
class ArchiveBomb : public ArchiveFolder {
protected:
    // Expects the single member to be listed and its extraction to fail with a message, leaving
    // nothing behind even if writing had begun. Limits and free space are set before the archive
    // is opened, replacing those from Prepare.
    void Check(const QString& path, TArchiveType forced, const ExtractionLimits& limits,
               qint64 freeBytes) {
        const auto a = Component(false, forced);
        a->Limits = limits;
        a->FreeSpace = [freeBytes](const QString&) { return freeBytes; };
        a->SetFileName(path);
        // The refusal has to come from the extraction, so the archive must open and list its
        // member first.
        ASSERT_EQ(a->Count(), 1);
        const std::string message = MessageOf([&] { a->ExtractAt(0, QString()); });
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(FilesUnder(base_), QStringList());
    }
    static constexpr qint64 kSize = 200 * 1000 * 1000;
};

TEST_F(ArchiveBomb, ZipMemberLeavingTooLittleFreeSpaceIsRefused) {
    const QString path = Made(root_.path(), "bomb.zip", {}, {Zeros("zeros.bin", kSize)});
    // Below 1 MiB on disk for 200,000,000 bytes of content, a ratio of more than 190 to 1.
    ASSERT_LT(QFileInfo(path).size(), 1 * MiB);
    ExtractionLimits loose;
    loose.maxRatio = 1 << 30; // only the free space decides
    // One byte too few: writing the member would leave 1 GiB minus 1 byte free, which is expected
    // to be refused.
    Check(path, atUnknown, loose, GiB + kSize - 1);
    // The same member with room to spare goes through.
    TAbUnZipper a;
    // Brings back the 1 TiB of free space. The limits stay the same, so the free space alone makes
    // the difference between refusal and success.
    Prepare(a);
    a.Limits = loose;
    a.SetFileName(path);
    a.ExtractAt(0, QString());
    EXPECT_EQ(QFileInfo(base_ + QStringLiteral("/zeros.bin")).size(), kSize);
}

TEST_F(ArchiveBomb, ZipMemberExpandingPastTheRatioIsRefused) {
    const QString path = Made(root_.path(), "bomb.zip", {}, {Zeros("zeros.bin", kSize)});
    ExtractionLimits strict;
    // Zeros deflate at roughly 1000 to 1, well beyond 500, and with 100 GiB reported free the
    // space cannot be the reason for the refusal.
    strict.maxRatio = 500;
    Check(path, atUnknown, strict, 100 * GiB);
}

// A compressed single file declares no size: the writing itself stops.
TEST_F(ArchiveBomb, Bzip2WithoutDeclaredSizeStopsWhileWriting) {
    const QString path = Made(root_.path(), "zeros.bin.bz2",
                              {ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_BZIP2}, {Zeros("data", kSize)});
    // A bzip2 stream does not state its unpacked size, so nothing can be refused in advance. The
    // default limits must take effect during writing, and the part already written has to be
    // removed.
    Check(path, atBzip2, ExtractionLimits{}, 100 * GiB);
}
