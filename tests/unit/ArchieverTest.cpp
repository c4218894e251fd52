// The adapters over a fake library that echoes their commands, and over the real
// archiver libraries built beside the tests.

#include "archive/plArchiever7ZIP.h"
#include "archive/plArchieverLZH.h"
#include "platform/NativeNames.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

constexpr char Fake[] = "libquillet_fake_archiver.so";
constexpr char FakeLzhOnly[] = "libquillet_fake_lzh_only.so";
constexpr char Missing[] = "libquillet-no-such-archiver.so";

QString Fixture(const char* name) {
    return QStringLiteral(QUILLET_FIXTURES "/archives/") + QString::fromUtf8(name);
}

// An unreadable file gives the text "<missing>" rather than an empty array, so a comparison with
// expected contents fails visibly and a lost file cannot pass for an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// --- over the fake library: the exact texts the adapters send ---------------

TEST(ArchieverFake, CommandsReachTheLibraryAsBuilt) {
    TplArchieverLZH lzh(nullptr, Fake);
    TplArchiever7ZIP sevenZip(nullptr, Fake);
    QString message;
    EXPECT_TRUE(lzh.UnPackFiles("/w/古い.lzh", "/w/Zip", "フォルダ/表 \"1\".txt", message));
    // The target folder gains a closing slash, and each quote inside the member name is doubled to
    // survive the quoted argument: 表 "1".txt is sent as 表 ""1"".txt.
    EXPECT_EQ(
        message,
        QStringLiteral(
            R"(x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/w/古い.lzh" "/w/Zip/" "フォルダ/表 ""1"".txt")"));
    EXPECT_TRUE(sevenZip.UnPackFiles("/w/a.7z", "/w/Zip", "x.txt", message));
    // Here the folder follows -o directly and gets no closing slash, unlike in the LZH command
    // above.
    EXPECT_EQ(message, QStringLiteral(R"(x -r -hide -aoa -y "/w/a.7z" -o"/w/Zip" "x.txt")"));
    EXPECT_TRUE(lzh.PackFiles(QStringLiteral("/nowhere/x.txt"), "/o/a.lzh", message));
    EXPECT_EQ(message,
              QStringLiteral(R"(a -a1 -r2 -x1 -l1 -jp0 -n1 "/o/a.lzh" "/nowhere/" "x.txt")"));
    // PackFiles rewrites the caller's list: both paths lose the leading "/a/", which is sent once
    // as the folder. The expected command ends with a space after the last name.
    QStringList list{"/a/x.txt", "/a/b/y.txt"};
    EXPECT_TRUE(sevenZip.PackFiles(list, "/o/archive", message));
    EXPECT_EQ(message,
              QStringLiteral(R"(a -r -hide -y -ms=off "/o/archive" "/a/" "x.txt" "b/y.txt" )"));
    EXPECT_EQ(list, (QStringList{"x.txt", "b/y.txt"}));
}

TEST(ArchieverFake, MakeSfxAddsAndRemovesTheCommandFile) {
    QTemporaryDir dir;
    const QString archive = dir.path() + "/data.lzh";
    // Opening a temporary QFile for writing creates an empty data.lzh, which is closed again at
    // the end of the statement. The echoing library needs no real archive in it.
    ASSERT_TRUE(QFile(archive).open(QIODevice::WriteOnly));
    TplArchieverLZH lzh(nullptr, Fake);
    QString message;
    EXPECT_FALSE(lzh.MakeSFX(dir.path() + "/none.lzh", "", "", message));
    EXPECT_TRUE(lzh.MakeSFX(archive, "", "setup.exe", message));
    // The program's name comes from the archive: data.lzh gives data.EXE.
    EXPECT_EQ(message, "s -gx11 -gw4 \"" + archive + "\" -x1 -r2 -gr\"data.EXE\"");
    // The command file must be gone after a successful call, because a "$" found in the folder
    // makes the next call refuse, as the second half shows.
    EXPECT_FALSE(QFile::exists(dir.path() + "/$"));
    // A file of the command file's name is the user's: kept, and nothing is made.
    QFile user(dir.path() + "/$");
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("mine");
    user.close();
    EXPECT_FALSE(lzh.MakeSFX(archive, "", "setup.exe", message));
    EXPECT_EQ(ReadAll(dir.path() + "/$"), "mine");
}

TEST(ArchieverFake, ListingKeepsOrLeavesOutNamesWithoutExtension) {
    TplArchieverLZH lzh(nullptr, Fake);
    TplArchiever7ZIP sevenZip(nullptr, Fake);
    // The list starts with an entry to show that names are appended, not assigned.
    QStringList names{"kept"};
    EXPECT_TRUE(lzh.GetFileNames("/w/a.fake", names));
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.mid(0, 3), (QStringList{"kept", "a.txt", "フォルダ/b.txt"}));
    // A name that is no UTF-8 goes back to the library with its own bytes.
    EXPECT_EQ(ToNativeName(names[3]), QByteArray("raw\xff.txt"));
    // Listing the same archive again adds its three names once more, 4 + 3 = 7: duplicates are not
    // filtered out.
    EXPECT_TRUE(lzh.GetFileNames("/w/a.fake", names));
    EXPECT_EQ(names.size(), 7);
    QStringList all;
    EXPECT_TRUE(sevenZip.GetFileNames("/w/a.fake", all));
    // The 7-Zip adapter also returns "noext", which the LZH adapter dropped from the same listing,
    // hence four names here and three there.
    EXPECT_EQ(all.mid(0, 3), (QStringList{"a.txt", "noext", "フォルダ/b.txt"}));
    EXPECT_EQ(all.size(), 4);
    QStringList untouched{"x"};
    EXPECT_FALSE(sevenZip.GetFileNames("/w/empty.fake", untouched));
    EXPECT_FALSE(sevenZip.GetFileNames("/w/unopenable.7z", untouched));
    EXPECT_EQ(untouched, QStringList{"x"});
}

TEST(ArchieverFake, VersionTextWithTheUsersSeparator) {
    TplArchieverLZH lzh(nullptr, Fake);
    TplArchiever7ZIP sevenZip(nullptr, Fake);
    EXPECT_EQ(lzh.GetVersion(), "Ver. 2.9");
    EXPECT_EQ(sevenZip.GetVersion(), "Ver. 3.7");
    // A default-constructed QLocale holds the current default, which is put back below so that
    // later tests in the process do not see the German decimal comma.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(lzh.GetVersion(), "Ver. 2,9");
    QLocale::setDefault(saved);
}

TEST(ArchieverFake, MissingEntryPointsFail) {
    TplArchiever7ZIP sevenZip(nullptr, FakeLzhOnly);
    QString message = "before";
    QStringList names;
    EXPECT_FALSE(sevenZip.UnPackFiles("/w/a.7z", "/w", "x", message));
    // The library loads but lacks the 7-Zip entry points: the message is emptied, whereas without
    // any library it stays as it was.
    EXPECT_TRUE(message.isEmpty());
    EXPECT_FALSE(sevenZip.GetFileNames("/w/a.fake", names));
    EXPECT_EQ(sevenZip.GetVersion(), "");
}

// Each adapter has its own entry points: one without a library never calls
// those of another adapter that has one.
TEST(ArchieverFake, MissingLibraryFailsEverywhereWithoutThrowing) {
    TplArchieverLZH loaded(nullptr, Fake);
    TplArchieverLZH lzh(nullptr, Missing);
    TplArchiever7ZIP sevenZip(nullptr, Missing);
    QString message = "untouched";
    QStringList names;
    EXPECT_FALSE(lzh.UnPackFiles("/w/a.lzh", "/w", "x.txt", message));
    EXPECT_FALSE(sevenZip.UnPackFiles("/w/a.7z", "/w", "x.txt", message));
    EXPECT_EQ(message, "untouched");
    EXPECT_FALSE(lzh.GetFileNames("/w/a.fake", names));
    EXPECT_FALSE(sevenZip.GetFileNames("/w/a.fake", names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(lzh.PackFiles(QStringLiteral("/w/x.txt"), "/w/a.lzh", message));
    EXPECT_FALSE(sevenZip.PackFiles(QStringLiteral("/w/x.txt"), "/w/a.7z", message));
    EXPECT_FALSE(lzh.MakeSFX(Fixture("sjis-level0.lzh"), "", "", message));
    EXPECT_EQ(lzh.GetVersion(), "");
    EXPECT_EQ(sevenZip.GetVersion(), "");
}
