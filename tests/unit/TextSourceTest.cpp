// A text's lines and pieces in every encoding that decodes piece by piece, a scan
// that goes in windows, and a mapped file that is cut short under the reader.

#include "support/Encode.h"

#include "platform/FileBytes.h"
#include "platform/LineIndex.h"
#include "platform/TextSource.h"
#include "text/CodePage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillet;

namespace {

struct Coded {
    const char* iconvName;
    int codePage;
    QByteArray bom;
};

const Coded Codings[] = {
    {"UTF-8", CP_UTF8, "\xEF\xBB\xBF"},
    {"UTF-16LE", CP_UTF16LE, "\xFF\xFE"},
    {"UTF-16BE", CP_UTF16BE, "\xFE\xFF"},
    {"UTF-32LE", CP_UTF32LE, QByteArray("\xFF\xFE\0\0", 4)},
    {"UTF-32BE", CP_UTF32BE, QByteArray("\0\0\xFE\xFF", 4)},
    {"CP932", CP_SHIFT_JIS, {}},
    {"EUC-JP-MS", CP_EUC_JP, {}},
};

bool IsUnicode(int codePage) {
    return codePage != CP_SHIFT_JIS && codePage != CP_EUC_JP;
}

// Lines with every kind of line end, and a line long enough to be cut in
// pieces, with an odd byte count before its characters so that the cuts fall
// inside them.
QStringList Lines(int codePage) {
    QString longLine = QStringLiteral("x");
    const QString unit = IsUnicode(codePage) ? QStringLiteral("日本語テキスト😀ｶﾅabc")
                                             : QStringLiteral("日本語テキストｶﾅabc表");
    while (longLine.size() < 9000)
        longLine += unit;
    return {QStringLiteral("一行目"), QString(), QStringLiteral("三行目 CR"), longLine,
            QStringLiteral("最後")};
}

QString Joined(const QStringList& lines) {
    // LF, CRLF, a lone CR, then LF again.
    const QString ends[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                            QStringLiteral("\n")};
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? ends[i % 4] : QString());
    return text;
}

TextSource SourceOf(const Coded& c, const QString& text) {
    return TextSource::InCodePage(FileBytes::FromBytes(c.bom + Encode(text, c.iconvName)),
                                  c.codePage);
}

} // namespace

TEST(TextSource, LinesAndPiecesDecodeWholeInEveryEncoding) {
    for (const Coded& c : Codings) {
        const QStringList lines = Lines(c.codePage);
        const TextSource source = SourceOf(c, Joined(lines));
        LineIndex index;
        index.Build(&source);
        ASSERT_EQ(index.LineCount(), lines.size()) << c.iconvName;
        qint64 row = 0;
        for (qsizetype line = 0; line < lines.size(); ++line) {
            const auto [begin, end] = index.LineBytes(line);
            EXPECT_EQ(source.Decode(begin, end), lines[line]) << c.iconvName << " line " << line;
            // The pieces of a long line are whole characters and join up to it.
            QString joined;
            for (; row < index.RowCount() && index.LineOfRow(row) == line; ++row) {
                const auto [from, to] = index.RowBytes(row);
                const QString piece = source.Decode(from, to);
                EXPECT_FALSE(piece.contains(QChar::ReplacementCharacter))
                    << c.iconvName << " row " << row;
                joined += piece;
            }
            EXPECT_EQ(joined, lines[line]) << c.iconvName << " line " << line;
        }
        EXPECT_GT(index.RowCount(), lines.size()) << c.iconvName << ": the long line is cut";
        EXPECT_EQ(source.Text(), lines.join(u'\n')) << c.iconvName;
        EXPECT_EQ(source.Text(7), lines.join(u'\n').left(7)) << c.iconvName;
    }
}

TEST(TextSource, ScanningInWindowsFindsTheSameLines) {
    // Windows of every small size put their ends on every byte, inside
    // characters and between the CR and the LF of a line end. A window holds
    // two units at least.
    for (const Coded& c : Codings) {
        const TextSource source = SourceOf(c, Joined({"a", "bc", "", "日本", "d", "e"}));
        std::vector<qint64> whole;
        ScanLineStarts(source, 0, source.Size(), whole);
        ASSERT_EQ(whole.size(), 5u) << c.iconvName;
        const int unit = source.UnitBytes();
        for (qint64 window = 2 * unit; window <= 2 * unit + 9; ++window) {
            std::vector<qint64> pieces;
            for (qint64 from = 0; from < source.Size();)
                from = ScanLineStarts(source, from, std::min(source.Size(), from + window), pieces);
            EXPECT_EQ(pieces, whole) << c.iconvName << " window " << window;
        }
    }
}

TEST(TextSource, AGrowingIndexCountsOnlyCompleteLines) {
    const TextSource source = TextSource::Utf8("one\r\ntwo\nthree");
    LineIndex index;
    index.Reset(&source);
    EXPECT_EQ(index.LineCount(), 0);
    index.AddStarts({5});
    EXPECT_EQ(index.LineCount(), 1);
    EXPECT_EQ(index.LineBytes(0), std::make_pair(qint64(0), qint64(3)));
    index.AddStarts({9});
    EXPECT_FALSE(index.Finished());
    EXPECT_EQ(index.RowCount(), 2);
    index.Finish();
    EXPECT_EQ(index.LineCount(), 3);
    EXPECT_EQ(index.LineBytes(2), std::make_pair(qint64(9), qint64(14)));
}

TEST(FileBytes, AFileCutShortUnderItsMappingReadsAsZeros) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3 * page, 'x'));
    }
    const std::shared_ptr<const FileBytes> bytes = FileBytes::Open(path);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(bytes->IsMapped());
    bytes->Release(0, bytes->Size());      // the pages are read again from the file
    ASSERT_TRUE(QFile::resize(path, 100)); // rotated in place
    EXPECT_EQ(bytes->Data()[50], 'x');
    EXPECT_EQ(bytes->Data()[2 * page + 1], '\0');
    EXPECT_EQ(bytes->Data()[3 * page - 1], '\0');
}

TEST(FileBytes, AnEmptyOrPseudoFileIsReadInstead) {
    QTemporaryDir folder;
    const QString empty = folder.filePath(QStringLiteral("empty.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    const auto none = FileBytes::Open(empty);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Size(), 0);
    // A size of 0 and content all the same.
    const auto status = FileBytes::Open(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->IsMapped());
    EXPECT_TRUE(QByteArrayView(status->Data(), status->Size()).startsWith("Name:"));
    QString why;
    EXPECT_FALSE(FileBytes::Open(folder.path(), &why));
    EXPECT_FALSE(why.isEmpty());
}
