// The real archiver libraries beside the tests, driven through the adapters.

#include "archive/plArchiever7ZIP.h"
#include "archive/plArchieverLZH.h"
#include "platform/Paths.h"
#include "platform/SharedLibrary.h"

#include "Extract.h"
#include "Utf8Locale.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace quillet;

namespace {

// Lists, extracts and packs through the two adapters, using fixture archives and archives written
// on the spot, then checks names, contents, messages and the files left on disk. Both adapters are
// used through TplArchiever where a table row picks one, so the same steps run for either format.
// TreeOf snapshots reveal stray files, WriteSevenZip stores names exactly as given, and NamesIn
// reads a packed archive back through libarchive instead of an adapter. The last suite passes by
// the adapters and calls the libraries' entry points directly.
QString Fixture(const char* name) {
    return QStringLiteral(QUILLET_FIXTURES "/archives/") + QString::fromUtf8(name);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below Root with its size or link target, to compare before and after.
QStringList TreeOf(const QString& root) {
    QStringList tree;
    // Hidden brings in dot files and System dangling links. Links are not followed, so a link
    // shows as one entry and what it points to is listed only at its real place.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        tree << info.filePath() + " " +
                    (info.isSymLink() ? "-> " + info.symLinkTarget()
                                      : QString::number(info.size()));
    }
    // QDirIterator promises no order, so two snapshots are comparable only once sorted.
    tree.sort();
    return tree;
}

struct Member {
    QByteArray name;
    QByteArray data;
    // When set, data holds the link target instead of file contents.
    bool symlink = false;
};

// A 7z archive holding Members under exactly the names given.
void WriteSevenZip(const QString& path, const std::vector<Member>& members) {
    // The deleter frees the writer on the early return of the ASSERT below as well.
    const std::unique_ptr<archive, int (*)(archive*)> owner(archive_write_new(),
                                                            archive_write_free);
    archive* writer = owner.get();
    archive_write_set_format_7zip(writer);
    // ASSERT_EQ needs a function returning void, and its failure leaves this helper, not the
    // calling test.
    ASSERT_EQ(archive_write_open_filename(writer, path.toUtf8().constData()), ARCHIVE_OK);
    for (const Member& member : members) {
        const std::unique_ptr<archive_entry, void (*)(archive_entry*)> owned(archive_entry_new(),
                                                                             archive_entry_free);
        archive_entry* entry = owned.get();
        archive_entry_set_pathname_utf8(entry, member.name.constData());
        archive_entry_set_filetype(entry, member.symlink ? AE_IFLNK : AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // A link carries its target in the header and has no body, so size and data are written
        // for regular files alone.
        if (member.symlink)
            archive_entry_set_symlink(entry, member.data.constData());
        else
            archive_entry_set_size(entry, member.data.size());
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << member.name.constData();
        if (!member.symlink)
            archive_write_data(writer, member.data.constData(), size_t(member.data.size()));
    }
    // The 7z directory of members is written on closing; before that the file cannot be read as an
    // archive.
    archive_write_close(writer);
}

// The names in any archive libarchive reads, sorted.
QStringList NamesIn(const QString& path) {
    const archiver::Utf8Locale locale; // as the libraries read names
    QStringList names;
    const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_all(reader.get());
    // A file that cannot be opened gives an empty list, which then fails the caller's comparison.
    if (archive_read_open_filename(reader.get(), path.toUtf8().constData(), 65536) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        // Only ARCHIVE_OK continues the loop, so the end of the archive, an error and a warning
        // all stop it.
        while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK)
            names << QString::fromUtf8(archive_entry_pathname_utf8(entry));
    }
    names.sort();
    return names;
}

} // namespace

class LzhHeaderLevels : public ::testing::TestWithParam<const char*> {};

TEST_P(LzhHeaderLevels, ShiftJisNamesListAndExtract) {
    TplArchieverLZH lzh(nullptr);
    QStringList names;
    ASSERT_TRUE(lzh.GetFileNames(Fixture(GetParam()), names));
    // README has no extension: the LZH listing leaves it out.
    EXPECT_EQ(names, (QStringList{"日本語.txt", "フォルダ/表.txt"}));
    QTemporaryDir dir;
    QString message;
    // The folder is given without a trailing slash here and with one below; both forms must lead
    // to the same place.
    EXPECT_TRUE(lzh.UnPackFiles(Fixture(GetParam()), dir.path(), "フォルダ/表.txt", message))
        << message.toStdString();
    EXPECT_EQ(ReadAll(dir.path() + "/フォルダ/表.txt"), "hyou\n");
    EXPECT_TRUE(lzh.UnPackFiles(Fixture(GetParam()), dir.path() + "/", "日本語.txt", message));
    EXPECT_EQ(ReadAll(dir.path() + "/日本語.txt"), "nihongo\n");
    // Extracted again over itself, as a second double-click does.
    EXPECT_TRUE(lzh.UnPackFiles(Fixture(GetParam()), dir.path() + "/", "日本語.txt", message));
    EXPECT_EQ(ReadAll(dir.path() + "/日本語.txt"), "nihongo\n");
    EXPECT_EQ(TreeOf(dir.path()).size(), 3); // the two files and their folder
}

// The character at index 10 is the digit after "sjis-level", which gives test names 0, 1 and 2. A
// fixture with a prefix of another length would break these names.
INSTANTIATE_TEST_SUITE_P(Levels, LzhHeaderLevels,
                         ::testing::Values("sjis-level0.lzh", "sjis-level1.lzh", "sjis-level2.lzh"),
                         [](const auto& info) { return std::string(1, info.param[10]); });

struct ListCase {
    const char* label;
    const char* archive;
    bool sevenZip;
    QStringList names;
};

class LibraryListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(LibraryListing, NamesAsStored) {
    TplArchieverLZH lzh(nullptr);
    TplArchiever7ZIP sevenZip(nullptr);
    // The conditional needs one common type. The two adapters are unrelated to each other, so one
    // side is cast to the base and the other converts to it.
    TplArchiever& adapter = GetParam().sevenZip ? static_cast<TplArchiever&>(sevenZip) : lzh;
    QStringList names;
    EXPECT_TRUE(adapter.GetFileNames(Fixture(GetParam().archive), names));
    // The list is compared unsorted, so the order of the listing is part of what is checked.
    EXPECT_EQ(names, GetParam().names);
}

// The encrypted fixture lists its member because just the data is encrypted there. U+1F73 is
// written as an escape since Unicode normalization would turn the literal letter into U+03AD and
// the name would no longer match.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryListing,
    ::testing::Values(
        ListCase{"lzh_method_lh4", "test-amiga-l0-lh4.lha", false, {"lorem-ipsum.txt"}},
        ListCase{"lzh_level0_folders",
                 "test-msdos-l0.lha",
                 false,
                 {"dir1/dir1-1/test1.txt", "dir1/dir1-2/test2.txt"}},
        ListCase{"lzh_utf16_names",
                 "test_read_format_lha_filename_utf16.lzh",
                 false,
                 {"ÜÖÄüöä/äöüÄÖÜ.txt", "ÜÖÄüöä/テスト.txt", "テスト/äöüÄÖÜ.txt", "äöüÄÖÜ.txt"}},
        ListCase{"sevenzip_japanese",
                 "ffi-libarchive_unicode_test.7z",
                 true,
                 {"a中Я/©Ðõ.txt", "a中Я/ταБЬℓσ/コンニチハ.dat", "a中Я/Καλημ\u1F73ρα.lnk"}},
        ListCase{
            "sevenzip_encrypted_data", "test_read_format_7zip_encryption.7z", true, {"bar.txt"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LibraryExtraction, OldLzhMethodDecodesToItsCrc) {
    TplArchieverLZH lzh(nullptr);
    QTemporaryDir dir;
    QString message;
    EXPECT_TRUE(
        lzh.UnPackFiles(Fixture("test-amiga-l0-lh4.lha"), dir.path(), "lorem-ipsum.txt", message));
    // The exact size shows that the decoder ran to the end; the text searched for below shows that
    // it produced readable data.
    EXPECT_EQ(QFileInfo(dir.path() + "/lorem-ipsum.txt").size(), 144060);
    EXPECT_TRUE(ReadAll(dir.path() + "/lorem-ipsum.txt").contains("Lorem ipsum dolor sit amet"));
}

TEST(LibraryExtraction, SevenZipJapaneseMemberKeepsItsFolders) {
    TplArchiever7ZIP sevenZip(nullptr);
    QTemporaryDir dir;
    QString message;
    EXPECT_TRUE(sevenZip.UnPackFiles(Fixture("ffi-libarchive_unicode_test.7z"), dir.path(),
                                     "a中Я/ταБЬℓσ/コンニチハ.dat", message))
        << message.toStdString();
    // The folders stored in the name are created below the destination, which starts out empty.
    EXPECT_TRUE(QFileInfo(dir.path() + "/a中Я/ταБЬℓσ/コンニチハ.dat").isFile());
    // The stored symbolic link is refused, not made.
    EXPECT_FALSE(sevenZip.UnPackFiles(Fixture("ffi-libarchive_unicode_test.7z"), dir.path(),
                                      "a中Я/Καλημ\u1F73ρα.lnk", message));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/a中Я/Καλημ\u1F73ρα.lnk"));
    EXPECT_TRUE(message.contains("refused")) << message.toStdString();
}

// The program may run in a locale without UTF-8; 7z names stay whole in it.
TEST(LibraryExtraction, SevenZipNamesWholeInAPlainLocale) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    TplArchiever7ZIP sevenZip(nullptr);
    QStringList names;
    EXPECT_TRUE(sevenZip.GetFileNames(Fixture("ffi-libarchive_unicode_test.7z"), names));
    QTemporaryDir dir;
    QString message;
    EXPECT_TRUE(sevenZip.UnPackFiles(Fixture("ffi-libarchive_unicode_test.7z"), dir.path(),
                                     "a中Я/©Ðõ.txt", message))
        << message.toStdString();
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECTs for that reason to hold: an ASSERT failing there would return with
    // "C" still set.
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_TRUE(names.contains("a中Я/ταБЬℓσ/コンニチハ.dat")) << names.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(dir.path() + "/a中Я/©Ðõ.txt").isFile());
}

TEST(LibraryExtraction, EncryptedSevenZipFailsAndLeavesNothing) {
    TplArchiever7ZIP sevenZip(nullptr);
    QTemporaryDir dir;
    QString message;
    EXPECT_FALSE(sevenZip.UnPackFiles(Fixture("test_read_format_7zip_encryption.7z"), dir.path(),
                                      "bar.txt", message));
    // A failed extraction must not leave an empty or partly written bar.txt behind.
    EXPECT_TRUE(TreeOf(dir.path()).isEmpty()) << TreeOf(dir.path()).join(' ').toStdString();
    QStringList names;
    // In this fixture the header is encrypted too, so even the names are out of reach and the list
    // stays empty.
    EXPECT_FALSE(
        sevenZip.GetFileNames(Fixture("test_read_format_7zip_encryption_header.7z"), names));
    EXPECT_FALSE(sevenZip.UnPackFiles(Fixture("test_read_format_7zip_encryption_header.7z"),
                                      dir.path(), "bar.txt", message));
    EXPECT_TRUE(names.isEmpty());
}

TEST(LibraryExtraction, AllowanceKeepsADiskFreeAndRefusesBombs) {
    using quillet::archiver::ExtractionAllowance;
    constexpr int64_t MiB = int64_t(1) << 20;
    constexpr int64_t GiB = int64_t(1) << 30;
    // The allowance is the smaller of two limits: 1000 times the archive but at least 100 MiB, and
    // the free space less 1 GiB but at least 0. A 10 KiB archive times 1000 is just under 10 MiB,
    // so the 100 MiB minimum applies.
    const struct {
        int64_t free, archive, allowance;
    } rows[] = {
        {100 * GiB, 1 * MiB, 1000 * MiB},  // a small archive may hold 1000 times itself
        {100 * GiB, 10 * 1024, 100 * MiB}, // and never less than 100 MiB
        {10 * GiB, 5 * GiB, 9 * GiB},      // the disk keeps 1 GiB
        {GiB / 2, 1 * MiB, 0},             // a nearly full disk takes nothing
    };
    for (const auto& row : rows)
        EXPECT_EQ(ExtractionAllowance(row.free, row.archive), row.allowance)
            << row.free << " " << row.archive;
}

// A member that unpacks far past its archive is stopped and leaves no file.
TEST(LibraryExtraction, SevenZipBombIsNotExtracted) {
    QTemporaryDir dir;
    const QString bomb = dir.filePath("bomb.7z");
    // libarchive 3.6 cannot read on past a big member in a solid block: the small one goes first.
    WriteSevenZip(bomb, {{"ok.txt", "fine\n"}, {"zeros.txt", QByteArray(120 << 20, '\0')}});
    // Below 100 KiB, 1000 times the archive is still under 100 MiB, so the allowance is the 100
    // MiB minimum. The 120 MiB member exceeds it; a larger archive could raise the allowance and
    // let the member through.
    ASSERT_LT(QFileInfo(bomb).size(), 100 * 1024) << "the test needs a tightly packed member";
    // The output goes to a folder of its own, since the archive lies in dir and would show up in
    // the tree.
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    TplArchiever7ZIP sevenZip(nullptr);
    QString message;
    EXPECT_FALSE(sevenZip.UnPackFiles(bomb, out, "zeros.txt", message));
    EXPECT_TRUE(message.contains("1000:1")) << message.toStdString();
    EXPECT_TRUE(TreeOf(out).isEmpty()) << TreeOf(out).join(' ').toStdString();
    // The refusal concerns one member: the small one in the same archive still comes out, into the
    // same folder.
    EXPECT_TRUE(sevenZip.UnPackFiles(bomb, out, "ok.txt", message)) << message.toStdString();
}

struct DamageCase {
    const char* label;
    const char* archive;
    const char* member;
    qsizetype keep;        // bytes kept from the start; -1 keeps all
    // As -1 means no flip, the nearest position that can be counted from the end is -2, the last
    // byte but one.
    qsizetype flipAt = -1; // a byte turned over, from the end when negative
};

class DamagedArchives : public ::testing::TestWithParam<DamageCase> {};

// Listing may fail or give what precedes the damage; extraction fails and
// leaves no file, never a crash.
TEST_P(DamagedArchives, FailWithoutLeavingAFile) {
    const DamageCase& c = GetParam();
    QByteArray bytes = ReadAll(Fixture(c.archive));
    // A keep of 0 passes this test and empties the file, unlike -1, which leaves it whole.
    if (c.keep >= 0)
        bytes.truncate(c.keep);
    // The flip comes after the cut, so a negative position counts from the shortened end.
    if (c.flipAt != -1) {
        const qsizetype at = c.flipAt < 0 ? bytes.size() + c.flipAt : c.flipAt;
        // Inverting all eight bits guarantees a changed byte whatever value stood there. The
        // operator yields an int, hence the cast back to char.
        bytes[at] = char(~bytes[at]);
    }
    QTemporaryDir dir;
    // The extension of the fixture is kept because the choice of adapter below depends on it.
    const QString archive = dir.path() + "/damaged" + FileExtOf(Fixture(c.archive));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out buffered bytes before the library opens the file by its path.
    file.close();
    // A subfolder keeps the damaged archive itself out of the tree that must stay empty.
    const QString dest = dir.path() + "/Zip";
    ASSERT_TRUE(QDir().mkpath(dest));
    TplArchieverLZH lzh(nullptr);
    TplArchiever7ZIP sevenZip(nullptr);
    TplArchiever& adapter = archive.endsWith(".7z") ? static_cast<TplArchiever&>(sevenZip) : lzh;
    QStringList names;
    // The result is left unchecked, as either outcome is allowed. The same adapter then extracts,
    // so a failed listing must not upset it.
    adapter.GetFileNames(archive, names);
    QString message;
    EXPECT_FALSE(adapter.UnPackFiles(archive, dest, c.member, message)) << message.toStdString();
    EXPECT_TRUE(TreeOf(dest).isEmpty()) << TreeOf(dest).join(' ').toStdString();
}

// Rows that flip a byte keep the full length, so the damage lies in the contents alone; the other
// rows only shorten the file.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedArchives,
    ::testing::Values(
        DamageCase{"lzh_lh4_cut", "test-amiga-l0-lh4.lha", "lorem-ipsum.txt", 20000},
        DamageCase{"lzh_lh4_flipped", "test-amiga-l0-lh4.lha", "lorem-ipsum.txt", -1, 30000},
        DamageCase{"lzh_stored_cut", "sjis-level2.lzh", "README", 140},
        DamageCase{"lzh_stored_flipped", "sjis-level0.lzh", "日本語.txt", -1, 33},
        DamageCase{"lzh_header_only", "sjis-level1.lzh", "日本語.txt", 10},
        DamageCase{"sevenzip_cut", "ffi-libarchive_unicode_test.7z", "a中Я/©Ðõ.txt", 200},
        DamageCase{"sevenzip_flipped_data", "ffi-libarchive_unicode_test.7z", "a中Я/©Ðõ.txt", -1,
                   40},
        DamageCase{"sevenzip_empty_file", "ffi-libarchive_unicode_test.7z", "a中Я/©Ðõ.txt", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LibraryExtraction, MissingMemberAndUnreadableArchiveFail) {
    TplArchieverLZH lzh(nullptr);
    QTemporaryDir dir;
    QString message;
    // The archive is sound here and just the member is absent, while the next two calls name an
    // archive that does not exist.
    EXPECT_FALSE(lzh.UnPackFiles(Fixture("sjis-level2.lzh"), dir.path(), "nope.txt", message));
    EXPECT_FALSE(lzh.UnPackFiles(dir.path() + "/none.lzh", dir.path(), "x.txt", message));
    QStringList names;
    EXPECT_FALSE(lzh.GetFileNames(dir.path() + "/none.lzh", names));
    // Failure must not leave so much as an empty folder.
    EXPECT_TRUE(TreeOf(dir.path()).isEmpty());
}

// Names that would land outside the folder, and a symbolic link already in it,
// write nothing anywhere but below the folder.
TEST(LibraryExtraction, EscapingNamesWriteNothingOutside) {
    QTemporaryDir root;
    // The destination lies two levels below root, so "../escaped.txt" would land in work, still
    // within the tree that is compared.
    const QString dest = root.path() + "/work/Zip";
    ASSERT_TRUE(QDir().mkpath(dest));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/outside"));
    // The link leads out of the destination. Writing "link/through.txt" through it would create a
    // file in outside although the name itself looks harmless.
    ASSERT_TRUE(QFile::link(root.path() + "/outside", dest + "/link"));
    const QString archive = root.path() + "/slip.7z";
    const QByteArray absolute = (root.path() + "/outside/abs.txt").toUtf8();
    WriteSevenZip(archive, {{"../escaped.txt", "x"},
                            {"a/../../escaped2.txt", "x"},
                            {absolute, "x"},
                            {"link/through.txt", "x"},
                            {"evil", root.path().toUtf8() + "/outside", true},
                            {"good.txt", "fine"}});
    // Taken once the archive and the link exist, so both belong to the expected state and later
    // differences come from extraction.
    const QStringList before = TreeOf(root.path());
    TplArchiever7ZIP sevenZip(nullptr);
    QString message;
    for (const char* name : {"../escaped.txt", "a/../../escaped2.txt", "link/through.txt", "evil"})
        EXPECT_FALSE(sevenZip.UnPackFiles(archive, dest, name, message)) << name;
    // The absolute name is built at run time from the temporary folder, so it cannot stand in the
    // list of literals above.
    EXPECT_FALSE(sevenZip.UnPackFiles(archive, dest, QString::fromUtf8(absolute), message));
    EXPECT_EQ(TreeOf(root.path()), before);
    EXPECT_TRUE(sevenZip.UnPackFiles(archive, dest, "good.txt", message));
    QStringList after = before;
    // The 4 is the length of "fine", in the form TreeOf writes. The new line is added at the end
    // and has to be sorted into place.
    after << dest + "/good.txt 4";
    after.sort();
    EXPECT_EQ(TreeOf(root.path()), after);
}

TEST(LibraryPacking, SevenZipAndZipListAgain) {
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    ASSERT_TRUE(QDir().mkpath(src + "/サブ"));
    // README has no extension and must still appear, unlike in the LZH listing.
    for (const char* name : {"/a.txt", "/README", "/サブ/日本.txt"}) {
        QFile file(src + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    TplArchiever7ZIP sevenZip(nullptr);
    QString message;
    ASSERT_TRUE(sevenZip.PackFiles(src, dir.path() + "/out.7z", message)) << message.toStdString();
    QStringList names;
    EXPECT_TRUE(sevenZip.GetFileNames(dir.path() + "/out.7z", names));
    names.sort();
    EXPECT_EQ(names, (QStringList{"README", "a.txt", "サブ/日本.txt"}));
    // A list of files is packed like a folder: src is dropped from the stored names and the
    // subfolder stays.
    QStringList list{src + "/a.txt", src + "/サブ/日本.txt"};
    ASSERT_TRUE(sevenZip.PackFiles(list, dir.path() + "/out.zip", message))
        << message.toStdString();
    // The zip is read back with libarchive directly, which recognizes the format by itself.
    EXPECT_EQ(NamesIn(dir.path() + "/out.zip"), (QStringList{"a.txt", "サブ/日本.txt"}));
    // The archive packed into the folder it packs leaves itself out.
    ASSERT_TRUE(sevenZip.PackFiles(src, src + "/self.7z", message)) << message.toStdString();
    // Emptied so that the count below covers this listing alone.
    names.clear();
    EXPECT_TRUE(sevenZip.GetFileNames(src + "/self.7z", names));
    EXPECT_FALSE(names.contains("self.7z"));
    EXPECT_EQ(names.size(), 3);
    // An existing archive is not replaced, and programs are not made.
    EXPECT_FALSE(sevenZip.PackFiles(src, dir.path() + "/out.zip", message));
    // Still two names: had the folder been packed over it, README would make three.
    EXPECT_EQ(NamesIn(dir.path() + "/out.zip").size(), 2);
    EXPECT_FALSE(sevenZip.PackFiles(src, dir.path() + "/out.exe", message));
    EXPECT_FALSE(QFile::exists(dir.path() + "/out.exe"));
}

TEST(LibraryPacking, LzhWritingIsRefusedWithAReason) {
    QTemporaryDir dir;
    TplArchieverLZH lzh(nullptr);
    QString message;
    EXPECT_FALSE(lzh.PackFiles(QString(QUILLET_FIXTURES "/archives/make-lzh-fixtures.py"),
                               dir.path() + "/out.lzh", message));
    EXPECT_TRUE(message.contains("not supported")) << message.toStdString();
    const QString archive = dir.path() + "/copy.lzh";
    // A copy is used so that the call has no way to alter the shared fixture.
    ASSERT_TRUE(QFile::copy(Fixture("sjis-level2.lzh"), archive));
    EXPECT_FALSE(lzh.MakeSFX(archive, "", "", message));
    EXPECT_TRUE(message.contains("not supported")) << message.toStdString();
    EXPECT_FALSE(lzh.GetVersion().isEmpty());
    EXPECT_FALSE(TplArchiever7ZIP(nullptr).GetVersion().isEmpty());
}

struct MalformedCase {
    const char* label;
    const char* command;
};

class MalformedCommands : public ::testing::TestWithParam<MalformedCase> {};

// Straight to the entry points: the adapters never write such texts.
TEST_P(MalformedCommands, ErrorCodeNoCrash) {
    // A row runs against both libraries, whose entry points are called through the same function
    // type.
    for (const auto& [file, entry] :
         {std::pair{"libunlha32.so", "Unlha"}, std::pair{"lib7-zip32.so", "SevenZip"}}) {
        // Declared ahead of command, so the library object is still alive whenever the pointer
        // taken from it is called.
        SharedLibrary library(file);
        ASSERT_TRUE(library.Loaded()) << file;
        const auto command = library.Symbol<ArchiverCommandFn>(entry);
        ASSERT_TRUE(command);
        char output[64];
        // With no zero byte in the buffer beforehand, strlen can stay below its size only if the
        // library ended its text.
        std::fill(std::begin(output), std::end(output), 'z');
        EXPECT_NE(command(0, GetParam().command, output, sizeof output), 0) << entry;
        EXPECT_LT(std::strlen(output), sizeof output);
        // A caller that wants no text passes null and 0, and must get the error code all the same.
        EXPECT_NE(command(0, GetParam().command, nullptr, 0), 0);
    }
}

// "x_without_name" gives an archive and a folder but no member to extract. In "open_glued_quote"
// the quote opened after -o closes just before b, so the last one opens a part that never ends.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedCommands,
    ::testing::Values(MalformedCase{"empty", ""}, MalformedCase{"blanks", "   "},
                      MalformedCase{"open_quote", "x \"a.lzh"}, MalformedCase{"switch_only", "-r2"},
                      MalformedCase{"x_without_operands", "x -r"},
                      MalformedCase{"x_without_name", "x \"/tmp/a\" \"/tmp/\""},
                      MalformedCase{"unknown_verb", "q \"a\""},
                      MalformedCase{"open_glued_quote", "x \"a\" -o\"/tmp \"b\""}),
    [](const auto& info) { return std::string(info.param.label); });
