// The converter program itself: exit codes, byte-order marks, nothing on
// standard output for a failure, and the hostile inputs.

#include "unit/Xdoc2txtSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet::test;

namespace {

// Runs the built converter as a process of its own and looks at what a caller can see: exit code,
// both output streams, running time and peak memory. Inputs are stored fixtures or files that the
// test class writes to a temporary directory. Text comes out after a byte-order mark, which
// OutputText uses to decode it again. A file without text succeeds with empty output, while one
// that cannot be read fails with a line on standard error.
QString Fixture(const char* name) {
    return QString::fromStdString(OfficeFixture(name));
}

class Xdoc2txtProgram : public ::testing::Test {
protected:
    // Writes the bytes and returns the full path for the command line. Loops reuse one name, so a
    // run has to be over before the next call replaces the file; RunConverter hands back a
    // finished result.
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        WriteFile(path, bytes);
        return path;
    }
    // GoogleTest builds a new object for each test, so tests share no files, and the directory is
    // removed with the object.
    QTemporaryDir dir_;
};

TEST_F(Xdoc2txtProgram, TextInUtf8OrUtf16WithAMark) {
    const QString sjis = file("a.txt", "\x93\xfa\x96\x7b\n");
    const ConverterRun utf8 = RunConverter(QStringLiteral("-s"), sjis);
    EXPECT_EQ(utf8.exitCode, 0);
    EXPECT_EQ(utf8.out, Bom8() + "\xe6\x97\xa5\xe6\x9c\xac\n");

    // The length is given because the text ends in a zero byte: three UTF-16 units make 6 bytes.
    const QString utf16 = file("b.txt", QByteArray("\xe5\x65\x2c\x67\n\0", 6));
    const ConverterRun wide = RunConverter(QStringLiteral("-u"), utf16);
    EXPECT_EQ(wide.exitCode, 0);
    // Two bytes of mark and the same three units.
    EXPECT_EQ(wide.out, QByteArray("\xFF\xFE\xe5\x65\x2c\x67\n\0", 8));

    // A document's text in UTF-16 too.
    const ConverterRun doc = RunConverter(QStringLiteral("-u"), Fixture("testWORD_phonetic.docx"));
    EXPECT_EQ(doc.exitCode, 0);
    EXPECT_TRUE(doc.out.startsWith("\xFF\xFE"));
    // Skips the two bytes of the mark and counts units instead of bytes. The cast reads the units
    // in the machine's own byte order, so it expects a little-endian host.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(doc.out.constData() + 2),
                                   (doc.out.size() - 2) / 2)
                    .contains(QStringLiteral("東京")));
}

TEST_F(Xdoc2txtProgram, EachOptionDecodesItsEncodingAndAMarkWins) {
    struct Case {
        const char* option;
        QByteArray bytes;
    };
    // Each row spells the same two characters. The fifth and sixth carry a mark that contradicts
    // their option, and the last has an option that does not exist and falls back to Shift_JIS.
    for (const Case& c :
         {Case{"-s", "\x93\xfa\x96\x7b"}, Case{"-e", "\xc6\xfc\xcb\xdc"},
          Case{"-j", "\x1b$BF|K\\\x1b(B"}, Case{"-8", "\xe6\x97\xa5\xe6\x9c\xac"},
          Case{"-s", "\xEF\xBB\xBF\xe6\x97\xa5\xe6\x9c\xac"},
          Case{"-8", QByteArray("\xFF\xFE\xe5\x65\x2c\x67", 6)}, Case{"-zz", "\x93\xfa\x96\x7b"}}) {
        const ConverterRun run =
            RunConverter(QString::fromLatin1(c.option), file("t.txt", c.bytes));
        EXPECT_EQ(run.exitCode, 0) << c.option;
        EXPECT_EQ(run.out, Bom8() + "\xe6\x97\xa5\xe6\x9c\xac")
            << c.option << " " << c.bytes.toHex().constData();
    }
}

// The text of the converter's output by its mark; empty without one.
QString OutputText(const QByteArray& out) {
    // The UTF-16 length is halved because fromUtf16 counts units, and 3 is the length of the UTF-8
    // mark. Output without a mark gives an empty string, so a run that wrote nothing cannot equal
    // a text that is expected.
    if (out.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData() + 2),
                                  (out.size() - 2) / 2);
    if (out.startsWith(Bom8()))
        return QString::fromUtf8(out.mid(3));
    return {};
}

TEST_F(Xdoc2txtProgram, TheBytesEncodingWinsOverAWrongOption) {
    // The film symbol lies beyond U+FFFF: it takes a surrogate pair in UTF-16 and four bytes in
    // UTF-8, so a conversion that handles single units would break it.
    const QString subtitles =
        QStringLiteral("1\r\n00:00:01,000 --> 00:00:03,000\r\nこんにちは、世界\r\n\r\n"
                       "2\r\n00:00:04,000 --> 00:00:06,000\r\nZoë 🎬\r\n");
    const QString feed = [] {
        QFile f(QStringLiteral(QUILLET_FIXTURES "/plaintext/hirek.xml"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    // If the file could not be opened, feed is empty. Without this check an empty result of the
    // converter would then match it.
    ASSERT_TRUE(feed.contains(QStringLiteral("hűtőház")));
    struct Case {
        const char* option;
        const char* name;
        QString text;
    };
    // The options are those the window passes for these files.
    for (const Case& c :
         {Case{"-s", "d.json", QStringLiteral("{\"name\": \"Zoë\"}")},
          Case{"-s", "hirek.xml", feed}, Case{"-s", "subtitles-utf32le-bom.srt", subtitles},
          Case{"-u", "subtitles-utf32le-bom.srt", subtitles},
          Case{"-s", "subtitles-utf32le.srt", subtitles},
          Case{"-u", "subtitles-utf32le.srt", subtitles},
          Case{"-s", "quotes-cp1252.txt",
               QStringLiteral("“Smart quotes” aren’t plain – they’re Windows… €5\r\n")}}) {
        const ConverterRun run = RunConverter(QString::fromLatin1(c.option),
                                              QStringLiteral(QUILLET_FIXTURES "/plaintext/") +
                                                  QString::fromLatin1(c.name));
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_EQ(OutputText(run.out), c.text) << c.option << " " << c.name;
    }
}

TEST_F(Xdoc2txtProgram, NoTextWritesNothingAndSucceeds) {
    // No mark is written either: empty output is how a caller sees that there is no text.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                    QByteArray("\xe6\x97 broken UTF-8")}) {
        const ConverterRun run = RunConverter(QStringLiteral("-8"), file("n.bin", bytes));
        EXPECT_EQ(run.exitCode, 0) << bytes.toHex().constData();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    }
    // Text at the start does not make a binary file text.
    QByteArray late(3 << 20, 'a');
    // The zero byte sits 10 bytes before the end of 3 MiB, long after the first block was found to
    // be text. Output must therefore be held back until the whole input has been checked.
    late[(3 << 20) - 10] = '\0';
    const ConverterRun run = RunConverter(QStringLiteral("-s"), file("late.bin", late));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(Xdoc2txtProgram, TextLongerThanOneBlockComesOutWhole) {
    // Shift_JIS across the 1 MiB block edges, with and without line ends.
    QByteArray sjis;
    // One unit is 8 bytes for four characters. The last of them, 95 5C, has a backslash as its
    // trail byte, which a bytewise search would take for ASCII.
    while (sjis.size() < (3 << 20))
        sjis += "\x93\xfa\x96\x7b\x8c\xea\x95\x5c";
    QByteArray expected = Bom8();
    const QByteArray unit = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe8\xa1\xa8";
    // 3 MiB divided by 8 gives 393216 units, and each becomes 12 bytes of UTF-8.
    for (qsizetype i = 0; i < sjis.size() / 8; ++i)
        expected += unit;
    const ConverterRun run = RunConverter(QStringLiteral("-s"), file("long.txt", sjis));
    EXPECT_EQ(run.exitCode, 0);
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of text.
    EXPECT_TRUE(run.out == expected) << "sizes " << run.out.size() << " " << expected.size();
}

TEST_F(Xdoc2txtProgram, TheEncodingChosenFromTheFirstBlockHoldsForTheWholeFile) {
    // Six bytes of UTF-8 a line after one: the first 1 MiB block ends inside "ő".
    const QString text = QStringLiteral("x") + QStringLiteral("Győr\n").repeated((3 << 20) / 6);
    // With the "x" in front, 1048575 bytes of the first block belong to lines of 6. That leaves 3
    // bytes over: "G", "y" and the first byte of "ő".
    const QByteArray utf8 = text.toUtf8();
    QByteArray utf32;
    // Each character is stored as four bytes in the machine's order and without a mark, so UTF-32
    // has to be recognised from the bytes.
    for (char32_t c : text.toStdU32String())
        utf32.append(reinterpret_cast<const char*>(&c), 4);
    for (const QByteArray& bytes : {utf8, utf32}) {
        const ConverterRun run = RunConverter(QStringLiteral("-s"), file("long.txt", bytes));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out == Bom8() + utf8) << "sizes " << run.out.size() << " " << utf8.size();
    }
}

TEST_F(Xdoc2txtProgram, UnreadableFilesFailWithAReasonAndNothingOnStandardOutput) {
    QByteArray notZip = "not a zip at all";
    // The first path is never created. The truncated workbook has a zip signature and nothing that
    // follows it, and the fixtures are encrypted in different formats.
    const QStringList paths = {
        dir_.filePath(QStringLiteral("missing.docx")),
        file("corrupt.docx", notZip),
        file("truncated.xlsx", QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10)),
        Fixture("testWORD_protected_passtika.docx"),
        Fixture("testWORD_protected_passtika.doc"),
        Fixture("poi_xor-encryption-abc.xls"),
        Fixture("testODTEncrypted.odt"),
        Fixture("testPPT_protected_passtika.ppt"),
    };
    for (const QString& path : paths) {
        const ConverterRun run = RunConverter(QStringLiteral("-s"), path);
        EXPECT_NE(run.exitCode, 0) << path.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << path.toStdString();
        // Standard error holds exactly one line that starts with the program's name, so a caller
        // can show it as it is.
        EXPECT_TRUE(run.err.startsWith("xdoc2txt: ")) << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    }
}

TEST_F(Xdoc2txtProgram, ZipAndEntityBombsAreRefused) {
    // 300 MiB of zeros compress to well under 1 MiB.
    const QString zipBomb = dir_.filePath(QStringLiteral("bomb.docx"));
    WriteArchive(zipBomb, ArchiveRecipe{}, {Zeros("word/document.xml", 300LL << 20)});
    const QString laughs = dir_.filePath(QStringLiteral("laughs.docx"));
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a0 \"lol\">";
    // Each entity is ten times the one before it. Expanded in full, a9 would be a billion copies
    // of "lol", about 3 GB.
    for (int i = 1; i < 10; ++i) {
        const QByteArray reference = "&a" + QByteArray::number(i - 1) + ";";
        xml += "<!ENTITY a" + QByteArray::number(i) + " \"" + reference.repeated(10) + "\">";
    }
    xml += "]><d>&a9;</d>";
    WriteArchive(laughs, ArchiveRecipe{}, {Member("word/document.xml", xml)});
    for (const QString& path : {zipBomb, laughs}) {
        QElapsedTimer timer;
        timer.start();
        const ConverterRun run = RunConverter(QStringLiteral("-s"), path);
        EXPECT_EQ(run.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        // A refusal that came only after expanding everything would be too late, so the time is
        // limited as well.
        EXPECT_LT(timer.elapsed(), 10000) << path.toStdString();
    }
}

TEST_F(Xdoc2txtProgram, AHugeBinaryFileIsNotReadWhole) {
    const QString path = dir_.filePath(QStringLiteral("huge.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file this way makes it read as zeros, so its very first byte already shows
        // that it is not text. The LL suffix is needed because 2 GiB does not fit in an int.
        ASSERT_TRUE(f.resize(2LL << 30)); // sparse: no disk used
    }
    QElapsedTimer timer;
    timer.start();
    const ConverterRun run = RunConverter(QStringLiteral("-s"), path);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(Xdoc2txtProgram, MemoryStaysSmallOnLargeAndHostileInputs) {
    const QString huge = dir_.filePath(QStringLiteral("huge.bin"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(2LL << 30));
    }
    // A part just under the cap, to be parsed as it streams in.
    const QString big = dir_.filePath(QStringLiteral("big.docx"));
    // 15 MiB of one letter compress to a small container, for which a member may expand to 16 MiB.
    // The part is accepted and so has to be handled in pieces.
    WriteArchive(big, ArchiveRecipe{},
                 {Member("word/document.xml", "<d>" + QByteArray(15 << 20, 'x') + "</d>")});
    const QString text = file("text.txt", QByteArray(20 << 20, 'a'));
#ifdef QUILLET_SANITIZE
    // Shadow memory and the freed blocks the sanitizer holds back count in the peak.
    constexpr long LimitKiB = 300 * 1024;
#else
    constexpr long LimitKiB = 100 * 1024;
#endif
    for (const QString& path : {huge, big, text, Fixture("poi_54880_chinese.ppt")}) {
        const long kib = PeakKiBOfRun("-s", path);
        // A value of zero or less would mean that nothing was measured, and it would pass the
        // upper limit unnoticed.
        EXPECT_GT(kib, 0) << path.toStdString();
        EXPECT_LT(kib, LimitKiB) << path.toStdString();
    }
}

TEST_F(Xdoc2txtProgram, AWrongCallIsAnError) {
    QProcess p;
    // An option without a file. Exit code 2 sets a wrong call apart from the 1 that a refused
    // document gives.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/xdoc2txt"),
            {QStringLiteral("-s")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

} // namespace
