/*
 * Checks that shortcut files are read with ReadLnk, resolved to a target with LnkTargetPath and
 * written with WriteLnk. One table pairs fixture files with the target and working directory they
 * must give, and the same files, cut short or with bytes overwritten, then show that the reader
 * survives damage. A second table runs the other way: it fills an LnkInfo, writes it and reads the
 * bytes back. ReadLnk returns an optional that stays empty when the header is not accepted, so the
 * result is tested before its fields are used.
 */
#include "shell/LnkFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace quillet {
namespace {

// A fixture that cannot be opened comes back as an empty array and raises no failure here. A test
// that would pass on empty data has to check for it, as ReadsTargetAndWorkingDir does.
QByteArray ReadFixture(const QString& name) {
    QFile file(QStringLiteral(QUILLET_FIXTURES "/lnk/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RealLink {
    const char* file;
    const char16_t* target;
    const char16_t* workingDir;
};

// GoogleTest finds this overload through the namespace of its argument and uses it to name the row
// in a failure message; otherwise it would print the raw bytes of the struct.
void PrintTo(const RealLink& row, std::ostream* os) {
    *os << row.file;
}

// Expected values read from the bytes of each file; see tests/fixtures/lnk/MANIFEST.md.
const RealLink RealLinks[] = {
    {"ez_Misc_local.directory.seven.lnk", u"C:\\Users\\Administrator", u""},
    {"ez_Misc_local.file.env.lnk",
     u"C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", u"%HOMEDRIVE%%HOMEPATH%"},
    // Network only; the 8-bit share name is Windows-1252 (É = 0xC9).
    {"ez_Misc_remote.file.xp.lnk",
     u"\\\\ALS-FICHIERS3\\QUALITÉ\\Archives\\Méthodologie WAS\\Norme de développement JAVA.doc",
     u"\\\\als-fichiers3\\Qualité\\Archives\\Méthodologie WAS"},
    // Unicode net name and suffix win over their 8-bit copies.
    {"ez_Misc_unicodeNetworkPath.lnk", u"\\\\\u0793\\C\\relay\\说明.txt", u"\\\\\u0793\\c\\relay"},
    {"ez_Win10_Book2.xlsx.lnk", u"C:\\Users\\e\\Desktop\\Book2.xlsx", u"C:\\Users\\e\\Desktop"},
    // No IDList and no LinkInfo: the target is only in the environment block.
    {"ez_Win10_Notepad.lnk", u"%windir%\\system32\\notepad.exe", u"%HOMEDRIVE%%HOMEPATH%"},
    {"ez_Win2012R2_Immersive_Control_Panel.lnk", u"%windir%\\System32\\Control.exe",
     u"%HOMEDRIVE%%HOMEPATH%"},
    {"ez_Win2k3_Calculator.lnk", u"C:\\WINDOWS\\system32\\calc.exe", u"C:\\WINDOWS\\system32"},
    {"ez_Win7_Command_Prompt.lnk", u"%windir%\\system32\\cmd.exe", u"%HOMEDRIVE%%HOMEPATH%"},
    {"ez_Win8.1_Downloads.lnk", u"C:\\Users\\e\\Downloads", u""},
    {"ez_WinVista_Documents.lnk", u"C:\\Users\\e\\Documents", u""},
    {"ez_WinXP_Notepad.lnk", u"C:\\WINDOWS\\system32\\notepad.exe", u"%HOMEDRIVE%%HOMEPATH%"},
    // HasLinkInfo is off: the path comes from the IDList's long names.
    {"lnkparse3_broken_link_info.lnk", u"C:\\Program Files\\xt\\xt.exe", u"C:\\Program Files\\xt"},
    {"lnkparse3_console_properties_block.lnk",
     u"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell.exe", u"%HOMEDRIVE%%HOMEPATH%"},
    // Advertised shortcut: its IDList names the icon in the installer cache.
    {"lnkparse3_darwin_block.lnk",
     u"C:\\Windows\\Installer\\{DB8757A3-1B62-4136-8D95-D2CB9F00E36C}\\test_icon.ico", u""},
    // Code page 1251 bytes, no IDList path to fall back on: decoded as Windows-1252.
    {"lnkparse3_invalid_date3.lnk", u"C:\\Users\\Ïîëüçîâàòåëü\\Desktop\\\u00A0", u""},
    {"lnkparse3_microsoft_example.lnk", u"C:\\test\\a.txt", u"C:\\test"},
    {"lnkparse3_network_info.lnk",
     u"Z:\\A - LM METAL LIFT\\01.OBCHOD - BROŽURY - Prodejní a technické informace o "
     u"produktech\\ETN\\ETN-Katalog-ENG\\Katalog ETN 10_2017\\Lift-programme\\ETN-lift programme "
     u"2017.pdf",
     u"Z:\\A - LM METAL LIFT\\01.OBCHOD - BROŽURY - Prodejní a technické informace o "
     u"produktech\\ETN\\ETN-Katalog-ENG\\Katalog ETN 10_2017\\Lift-programme"},
    {"lnkparse3_sample.lnk", u"C:\\Users\\Jonathan\\AppData\\Roaming\\.minecraft", u""},
    {"lnkparse3_sample17.lnk", u"C:\\Users\\Asus-PC\\Downloads", u""},
    // A phone reached over MTP: no file-system path anywhere.
    {"lnkparse3_sample3.lnk", u"", u""},
    // Code page 936 bytes in LinkInfo; the IDList's Unicode long names are exact.
    {"lnkparse3_sample6.lnk",
     u"C:\\Youdao\\ShoppingAssistant\\ie\\4.4\\播放器正在加载（拦截请允许）.exe",
     u"C:\\Youdao\\ShoppingAssistant\\ie\\4.4"},
};

class RealLinkTest : public testing::TestWithParam<RealLink> {};

TEST_P(RealLinkTest, ReadsTargetAndWorkingDir) {
    const QByteArray data = ReadFixture(QString::fromLatin1(GetParam().file));
    ASSERT_FALSE(data.isEmpty());
    const auto info = ReadLnk(data);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(LnkTargetPath(*info), QString::fromUtf16(GetParam().target));
    EXPECT_EQ(info->workingDir, QString::fromUtf16(GetParam().workingDir));
}

// Cuts the file at each length from 0 to one byte short of the whole. A cut after the header still
// gives an LnkInfo with whatever could be read, and LnkTargetPath has to cope with such
// half-filled values.
TEST_P(RealLinkTest, EveryPrefixIsSafe) {
    const QByteArray data = ReadFixture(QString::fromLatin1(GetParam().file));
    for (qsizetype n = 0; n < data.size(); ++n) {
        // The prefix is copied into a buffer of its own, so a read beyond n leaves the allocation,
        // where a memory checker can notice it.
        const auto info = ReadLnk(data.first(n));
        if (info)
            LnkTargetPath(*info);
        // The fixed header is 0x4C = 76 bytes long: 75 bytes must be refused and 76 accepted,
        // however little follows.
        EXPECT_EQ(info.has_value(), n >= 0x4C) << n;
    }
}

// Nothing is asserted about the result, since a changed byte may or may not alter the path. The
// test passes when all 300 damaged copies are read without a crash or a sanitizer report.
TEST_P(RealLinkTest, FlippedBytesAreSafe) {
    const QByteArray data = ReadFixture(QString::fromLatin1(GetParam().file));
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(4242);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = data;
        for (int flips = 0; flips < 4; ++flips) {
            // Positions start behind the header. Damage inside it could make ReadLnk refuse the
            // data at once, and the parts after it would go untested. The range also needs a file
            // longer than 0x4C bytes, as the lower bound must not exceed the upper one.
            const auto at =
                std::uniform_int_distribution<qsizetype>(0x4C, damaged.size() - 1)(random);
            damaged[at] = char(random());
        }
        if (const auto info = ReadLnk(damaged))
            LnkTargetPath(*info);
    }
}

// Test names may hold only letters, digits and underscores, and must be unique. The ending is cut
// and other characters are replaced, so "ez_Win10_Book2.xlsx.lnk" becomes "ez_Win10_Book2_xlsx";
// two files that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Corpus, RealLinkTest, testing::ValuesIn(RealLinks),
                         [](const testing::TestParamInfo<RealLink>& row) {
                             QString name = QString::fromLatin1(row.param.file);
                             name.chop(4);
                             for (QChar& c : name) {
                                 if (!c.isLetterOrNumber())
                                     c = u'_';
                             }
                             return name.toStdString();
                         });

// Fails when a fixture is added without a row, when a row names a file that is gone, or when a
// file is listed twice.
TEST(LnkFileTest, CorpusTableCoversEveryFixture) {
    const QStringList files =
        QDir(QStringLiteral(QUILLET_FIXTURES "/lnk")).entryList({QStringLiteral("*.lnk")});
    QStringList listed;
    for (const RealLink& row : RealLinks)
        listed.append(QString::fromLatin1(row.file));
    // The lists are compared element by element and entryList returns names in sorted order, so
    // the table is sorted too. Its rows can therefore stand in any order.
    listed.sort();
    EXPECT_EQ(files, listed);
}

TEST(LnkFileTest, ReadsStringDataAndLinkInfoParts) {
    const auto example = ReadLnk(ReadFixture(QStringLiteral("lnkparse3_microsoft_example.lnk")));
    ASSERT_TRUE(example);
    EXPECT_EQ(example->relativePath, QStringLiteral(".\\a.txt"));
    EXPECT_EQ(example->idListPath, QStringLiteral("C:\\test\\a.txt"));
    EXPECT_FALSE(example->localPathIsGuess);

    // The target is split here: "C:\Users\" and "Asus-PC\Downloads" join to the path the table
    // expects for this file. The network name is read as well, but the table shows that the local
    // path wins.
    const auto both = ReadLnk(ReadFixture(QStringLiteral("lnkparse3_sample17.lnk")));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->localBasePath, QStringLiteral("C:\\Users\\"));
    EXPECT_EQ(both->commonPathSuffix, QStringLiteral("Asus-PC\\Downloads"));
    EXPECT_EQ(both->netName, QStringLiteral("\\\\ASUS\\Users"));

    const auto chinese = ReadLnk(ReadFixture(QStringLiteral("lnkparse3_sample6.lnk")));
    ASSERT_TRUE(chinese);
    // The 8-bit path of this file is in code page 936, so its decoded form is marked as a guess.
    // The plain ASCII path of the first example leaves the flag clear.
    EXPECT_TRUE(chinese->localPathIsGuess);
    EXPECT_EQ(chinese->arguments,
              QStringLiteral("/vendor:youdao%20/P%20%22C:/Youdao/ShoppingAssistant/ie/4.4"));
    EXPECT_EQ(chinese->iconLocation, QStringLiteral("C:\\b5tcj\\e25d12f380_96.ico"));

    const auto notepad = ReadLnk(ReadFixture(QStringLiteral("ez_Win10_Notepad.lnk")));
    ASSERT_TRUE(notepad);
    EXPECT_EQ(notepad->environmentTarget, QStringLiteral("%windir%\\system32\\notepad.exe"));
    EXPECT_EQ(notepad->name, QStringLiteral("@%SystemRoot%\\system32\\Shell32.dll,-22563"));
}

// Each wrong input differs from a valid one in a single byte or has no header at all, so both the
// size field and the class identifier must be checked.
TEST(LnkFileTest, RejectsDataWithoutTheHeader) {
    QByteArray wrongClsid = ReadFixture(QStringLiteral("lnkparse3_microsoft_example.lnk"));
    // Byte 4 is the first byte of the class identifier, after the four bytes of the size field. A
    // valid file has 0x01 there, as the bytes expected in RoundTrips show.
    wrongClsid[4] = 0x02;
    QByteArray wrongSize = ReadFixture(QStringLiteral("lnkparse3_microsoft_example.lnk"));
    wrongSize[0] = 0x4D;
    EXPECT_FALSE(ReadLnk(wrongClsid));
    EXPECT_FALSE(ReadLnk(wrongSize));
    EXPECT_FALSE(ReadLnk("[Desktop Entry]\nExec=/bin/true\n"));
    EXPECT_FALSE(ReadLnk({}));
}

// Feeds up to 600 random bytes to the reader. Even rounds pass them bare and odd rounds put them
// behind a valid header; of 3000 rounds, 750 also have the low eight link flags set, which
// announces many optional parts that the random bytes then fail to describe properly.
TEST(LnkFileTest, RandomBytesAreSafe) {
    const QByteArray header =
        ReadFixture(QStringLiteral("lnkparse3_microsoft_example.lnk")).first(0x4C);
    std::mt19937 random(77);
    for (int round = 0; round < 3000; ++round) {
        // The length may be 0. Setting byte 0x14 below still stays in range, because a round with
        // round % 4 == 1 is odd and has had the 76 header bytes put in front by then.
        QByteArray data(std::uniform_int_distribution<int>(0, 600)(random), '\0');
        for (char& c : data)
            c = char(random());
        if (round % 2) // behind a valid header every part of the reader is reached
            data.prepend(header);
        if (round % 4 == 1) // all flags on
            data[0x14] = char(0xFF);
        if (const auto info = ReadLnk(data))
            LnkTargetPath(*info);
    }
}

// Bytes that form valid UTF-8 are taken as such: E6 97 A5 and E6 9C AC give the two kanji. The
// last string starts with 0x80, which cannot begin a UTF-8 character, so the text is read as
// Windows-1252. There 0x80 is the euro sign, while 0x81 has no character and is kept as U+0081.
TEST(LnkFileTest, DecodesAnsiTextAsUtf8OrWindows1252) {
    EXPECT_EQ(DecodeLnkAnsi("C:\\plain"), QStringLiteral("C:\\plain"));
    EXPECT_EQ(DecodeLnkAnsi("C:\\\xE6\x97\xA5\xE6\x9C\xAC"), QStringLiteral("C:\\日本"));
    EXPECT_EQ(DecodeLnkAnsi("\x80\x8A\x9F\xC9\xFF\x81"), QStringLiteral("€ŠŸÉÿ\u0081"));
}

struct WrittenLink {
    const char* label;
    const char16_t* target;
    const char16_t* workingDir;
    const char16_t* arguments;
    const char16_t* name;
    // Windows file attributes: 0x20 marks an ordinary file (archive) and 0x10 a directory.
    quint32 attributes;
    // False for a path without a drive letter, for which the reader must find no IDList path.
    bool hasIdList;
};

void PrintTo(const WrittenLink& row, std::ostream* os) {
    *os << row.label;
}

const WrittenLink WrittenLinks[] = {
    {"Ascii", u"C:\\test\\a.txt", u"C:\\test", u"", u"", 0x20, true},
    {"Japanese", u"C:\\ユーザー\\文書\\報告書 第２版.txt", u"C:\\ユーザー\\文書",
     u"/mode:表示 \"引用 符\"", u"説明", 0x20, true},
    {"Folder", u"D:\\データ\\写真", u"", u"", u"", 0x10, true},
    {"DriveRoot", u"E:\\", u"", u"", u"", 0x10, true},
    {"LinuxPath", u"/home/user/ドキュメント/a b.txt", u"/home/user", u"--x", u"", 0x20, false},
};

class WriteLnkTest : public testing::TestWithParam<WrittenLink> {};

// Writes a link from the row, then compares the fields set here with what ReadLnk gets from the
// bytes. The relative path and icon location hold Japanese text in all rows, so even the Ascii row
// tests characters beyond 8 bits.
TEST_P(WriteLnkTest, RoundTrips) {
    const WrittenLink& row = GetParam();
    LnkInfo written;
    written.localBasePath = QString::fromUtf16(row.target);
    written.workingDir = QString::fromUtf16(row.workingDir);
    written.arguments = QString::fromUtf16(row.arguments);
    written.name = QString::fromUtf16(row.name);
    written.relativePath = QStringLiteral(".\\相対");
    written.iconLocation = QStringLiteral("%SystemRoot%\\アイコン.ico");
    written.fileAttributes = row.attributes;

    const QByteArray data = WriteLnk(written);
    ASSERT_GE(data.size(), 0x4C);
    // The header size 0x4C as a little-endian 32-bit number, then the 16 bytes of the shell link
    // class identifier.
    EXPECT_EQ(data.first(20), QByteArray::fromHex("4c0000000114020000000000c000000000000046"));

    const auto read = ReadLnk(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(LnkTargetPath(*read), written.localBasePath);
    // The IDList must give the same path as LinkInfo on its own, down to the closing backslash of
    // "E:\". LnkTargetPath alone could hide a wrong IDList behind a correct local path.
    EXPECT_EQ(read->idListPath, row.hasIdList ? written.localBasePath : QString());
    EXPECT_EQ(read->workingDir, written.workingDir);
    EXPECT_EQ(read->arguments, written.arguments);
    EXPECT_EQ(read->name, written.name);
    EXPECT_EQ(read->relativePath, written.relativePath);
    EXPECT_EQ(read->iconLocation, written.iconLocation);
    EXPECT_EQ(read->fileAttributes, written.fileAttributes);
    // A written path must come back as exact text, also for the Japanese rows.
    EXPECT_FALSE(read->localPathIsGuess);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteLnkTest, testing::ValuesIn(WrittenLinks),
                         [](const testing::TestParamInfo<WrittenLink>& row) {
                             return std::string(row.param.label);
                         });

} // namespace
} // namespace quillet
