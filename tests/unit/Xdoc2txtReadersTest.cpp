// The converter's readers on real documents of each format, and on small zip
// documents written here where a case needs one.

#include "Convert.h"
#include "LegacyOffice.h"
#include "Ooxml.h"
#include "ReadError.h"
#include "TextBuilder.h"
#include "ZipMembers.h"
#include "unit/Xdoc2txtSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace quillet::test;
using xdoc2txt::ReadDocument;

namespace {

// Tests the document readers on stored files of each format, on small archives written here, and
// on the helpers beneath them. ReadDocument is the way in for most tests: it takes a path and
// returns the text, or throws ReadError when the document cannot be read. Stored files are
// searched for a few parts in order, whereas made documents are compared with their whole text, so
// that tabs, line ends and blank lines count too. The later tests go below it to the zip caps, the
// command lines of outside tools, the text builder and cell references.
struct RealDocument {
    const char* file;
    std::vector<const char*> expected; // UTF-8 lines or line parts, in this order
};

class Xdoc2txtRealDocuments : public ::testing::TestWithParam<RealDocument> {};

TEST_P(Xdoc2txtRealDocuments, TextComesOutInOrder) {
    const RealDocument& d = GetParam();
    const QString text = ReadDocument(OfficeFixture(d.file));
    qsizetype pos = 0;
    for (const char* part : d.expected) {
        const qsizetype at = text.indexOf(QString::fromUtf8(part), pos);
        // indexOf gives -1 when the part does not occur at or after pos, so a part that stands too
        // early fails like an absent one. The assertion ends the test for this document, since
        // later positions would mean nothing.
        ASSERT_GE(at, 0) << d.file << ": missing or out of order: " << part << "\n"
                         << text.toStdString();
        pos = at;
    }
}

// Spreadsheets put the sheet's name in brackets on a line of its own, and tabs separate the cells
// of a row in text tables and sheets alike.
INSTANTIATE_TEST_SUITE_P(
    Formats, Xdoc2txtRealDocuments,
    ::testing::Values(
        // The ruby text comes before its base text; both are there.
        RealDocument{"testWORD_phonetic.docx", {"とうきょう東京"}},
        RealDocument{"odfpy_simpletable.odt",
                     {"Cell 1\tCell 2\n", "Cell 3 (bold)\tCell 4 (italic)\n"}},
        // Phonetic guides of the shared strings are left out.
        RealDocument{"testEXCEL_phonetic.xlsx",
                     {"[Sheet1]\n", "RecordSpec\tName\tCompanyName\tComment\n", "日本オラクル"}},
        RealDocument{"odfpy_chinese_spreadsheet.ods", {"[工作表1]\n", "test\ttest\ttest"}},
        RealDocument{"python-pptx_txt-text.pptx", {"Foo Bar", "Baz Zoo"}},
        RealDocument{"odfpy_ol.odp", {"OL\n", "Eins\n"}},
        RealDocument{"epub-tests_css-epub-writing-mode.epub",
                     {"-epub-writing-mode Tests", "これはテストです。", "これはテストです。"}},
        RealDocument{"poi_Bug41898.doc", {"This is a line of text.\n", "すれはテキスト行です。"}},
        RealDocument{"poi_unicodeNameRecord.xls", {"あ\tb\n", "あ\ta\n", "い\tb\n"}},
        RealDocument{"poi_54880_chinese.ppt",
                     {"Single byte\n", "複数の文字\n", "カタカナ\n", "ﾊﾝｶｸ\n", "表十ソ\n", "𠮟\n",
                      "表Mixパﾋﾟ𠮟\n"}}),
    [](const auto& info) {
        // File names contain dots and hyphens, which GoogleTest does not accept in test names, so
        // everything but letters and digits becomes an underscore.
        std::string name = info.param.file;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Xdoc2txtReaders, SlideMastersAreLeftOut) {
    const QString text = ReadDocument(OfficeFixture("poi_54880_chinese.ppt"));
    // Checks for absence, so it means something only together with the table row that proves the
    // slides of this same file are read.
    EXPECT_FALSE(text.contains(QStringLiteral("マスタ タイトルの書式設定"))) << text.toStdString();
}

TEST(Xdoc2txtReaders, EncryptedDocumentsAreRefused) {
    // Covers zip, compound and OpenDocument files. Encryption has to end in an exception, because
    // an empty text would look like a document with nothing in it.
    for (const char* file :
         {"testWORD_protected_passtika.docx", "testWORD_protected_passtika.doc",
          "poi_xor-encryption-abc.xls", "testODTEncrypted.odt", "testPPT_protected_passtika.ppt"}) {
        EXPECT_THROW(ReadDocument(OfficeFixture(file)), xdoc2txt::ReadError) << file;
    }
}

// Builds documents from a list of members and reads them back from disk, so the zip layer is
// tested along with the reader.
class Xdoc2txtMadeDocuments : public ::testing::Test {
protected:
    // Members are handed over in the order given, which lets a test store parts in an order that
    // differs from the one expected in the text.
    QString write(const char* name, const std::vector<Member>& members) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        WriteArchive(path, ArchiveRecipe{}, members);
        return path;
    }
    static QString read(const QString& path) { return ReadDocument(path.toStdString()); }

    QTemporaryDir dir_;
};

// Declares the w prefix. A document that uses the prefix without it is not well-formed for a
// parser that knows namespaces.
constexpr const char* WordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

TEST_F(Xdoc2txtMadeDocuments, WordParagraphsTablesTabsAndBreaks) {
    // The w:tab inside w:pPr defines a tab stop and must not become a character, while the one
    // inside the run must. Deleted text sits in w:delText and is left out.
    const QByteArray xml =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + WordNs +
        "><w:body>"
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
        "<w:r><w:t>日本語の</w:t></w:r><w:r><w:t xml:space=\"preserve\">段落 </w:t>"
        "<w:tab/><w:t>タブ</w:t><w:br/><w:t>改行</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表1</w:t></w:r></w:p><w:p><w:r><w:t>続き</w:t>"
        "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>表2</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p><w:r><w:t>表4</w:t></w:r></w:p></w:tc></w:tr>"
        "</w:tbl><w:p><w:r><w:delText>消した</w:delText><w:t>後</w:t></w:r></w:p>"
        "</w:body></w:document>";
    const QString path = write(
        "made.docx", {Member("[Content_Types].xml", "<Types/>"), Member("word/document.xml", xml)});
    // Runs join without a gap, and w:br starts a new line. Two paragraphs in one cell are joined
    // by a space, since a line end would break the row. The empty first cell of the second row
    // still gives its tab, so "表4" stays in the second column.
    EXPECT_EQ(read(path), QStringLiteral("日本語の段落 \tタブ\n改行\n表1 続き\t表2\n\t表4\n後\n"));
}

// Wraps rows in a minimal worksheet. Tests of the zip layer also use it as harmless filler, even
// under the name of a Word part.
QByteArray SheetXml(const QByteArray& rows) {
    return "<worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

TEST_F(Xdoc2txtMadeDocuments, WorkbookSheetsInWorkbookOrderWithNamesAndEveryKindOfCell) {
    // The first sheet listed has rId7 and the second rId3, the reverse of the order of the file
    // names. Sheets must follow this list and not the parts.
    const QByteArray workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"売上\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"空\" sheetId=\"2\" "
        "r:id=\"rId3\"/></sheets></workbook>";
    // One target is relative to the xl folder and the other starts with a slash and counts from
    // the root of the archive. Both forms have to lead to a member.
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId3\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId7\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    // The second string is split into two formatted runs, which are joined. Its phonetic guide in
    // rPh is dropped, or the reading would be added to the name.
    const QByteArray shared = "<sst><si><t>東京</t></si><si><r><t>大</t></r><r><t>阪</t></r>"
                              "<rPh><t>オオサカ</t></rPh></si></sst>";
    // Row 1 has no B1, so the column has to come from the cell reference and not from counting
    // cells. Row 2 holds a number, an inline string, a boolean and a formula with a text result,
    // of which the stored value is shown and not the formula.
    const QByteArray sales = SheetXml(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>12.5</v></c><c r=\"B2\" "
        "t=\"inlineStr\"><is><t>名古屋</t></is></c>"
        "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"str\"><f>A2*2</f><v>25</v></c></row>");
    const QString path = write("made.xlsx", {Member("xl/workbook.xml", workbook),
                                             Member("xl/_rels/workbook.xml.rels", rels),
                                             Member("xl/sharedStrings.xml", shared),
                                             Member("xl/worksheets/sheet1.xml", SheetXml("")),
                                             Member("xl/worksheets/sheet2.xml", sales)});
    // The skipped B1 shows up as two tabs in a row. An empty sheet still gets its heading, and a
    // blank line follows each sheet.
    EXPECT_EQ(read(path),
              QStringLiteral("[売上]\n東京\t\t大阪\n12.5\t名古屋\tTRUE\t25\n\n[空]\n\n"));
}

// Numbers by their cell style: dates, times, date-times, percentages, and
// plain numbers in their shortest form; once in each date system.
TEST_F(Xdoc2txtMadeDocuments, WorkbookNumbersAsTheirStylesShowThem) {
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    // Neither the cellStyleXfs entry before cellXfs may shift the style indexes
    // nor the conditional format after them replace a cell's format.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.0 %\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"21\"/>"
        "<xf numFmtId=\"22\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>"
        "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></dxf></dxfs>"
        "</styleSheet>";
    // The s attribute is an index into cellXfs: s="3" is the fourth entry, format 22, a date with
    // a time. In B1 the fraction 0.5000115740740741 of 86400 seconds is 43201 seconds, or
    // 12:00:01. H1 has a date style but is a string, so it stays 43363, and I1 names a style that
    // does not exist and is shown as a plain number.
    const QByteArray sheet =
        SheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43363</v></c><c r=\"B1\" s=\"2\">"
                 "<v>0.5000115740740741</v></c><c r=\"C1\" s=\"3\"><v>43363.75</v></c>"
                 "<c r=\"D1\" s=\"4\"><v>2.5000000000000001E-2</v></c><c r=\"E1\" s=\"5\">"
                 "<v>43363</v></c><c r=\"F1\"><v>0.30000000000000004</v></c><c r=\"G1\" s=\"0\">"
                 "<v>2.5000000000000001E-2</v></c><c r=\"H1\" s=\"1\" t=\"str\"><v>43363</v></c>"
                 "<c r=\"I1\" s=\"99\"><v>1.0000000000000001E-1</v></c></row>");
    // The same sheet and styles are read twice; the flag in the workbook is all that changes.
    for (const bool date1904 : {false, true}) {
        const QByteArray workbook =
            QByteArray("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                       "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships\">") +
            (date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") +
            "<sheets><sheet name=\"日付\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        const QString path =
            write(date1904 ? "dates1904.xlsx" : "dates.xlsx",
                  {Member("xl/workbook.xml", workbook), Member("xl/_rels/workbook.xml.rels", rels),
                   Member("xl/styles.xml", styles), Member("xl/worksheets/sheet1.xml", sheet)});
        // The 1904 system starts 1462 days later than the usual one, so day 43363 moves by four
        // years and one day.
        const QString day = date1904 ? QStringLiteral("2022/09/21") : QStringLiteral("2018/09/20");
        // arg puts the day in at all three places of %1. The percent sign after 2.5 is left alone
        // because no digit follows it. The long 0.30000000000000004 stays as it is, since a
        // shorter form would be a different double.
        EXPECT_EQ(read(path).toStdString(),
                  QStringLiteral("[日付]\n%1\t12:00:01\t%1 18:00\t2.5 %\t%1\t"
                                 "0.30000000000000004\t0.025\t43363\t0.1\n\n")
                      .arg(day)
                      .toStdString())
            << "date1904 " << date1904;
    }
}

// One paragraph with a line break in it, so each slide gives the passed text and a second line.
// The text goes in as it is and must not contain markup.
QByteArray SlideXml(const char* text) {
    return QByteArray("<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
                      "<p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>") +
           text +
           "</a:t></a:r><a:br/><a:r><a:t>次の行</a:t></a:r></a:p></p:txBody></p:sp>"
           "</p:spTree></p:cSld></p:sld>";
}

TEST_F(Xdoc2txtMadeDocuments, SlidesInNumericOrder) {
    // The slides are stored in the order 10, 2, 1. Sorting the names as text would put slide10
    // before slide2, so the number itself has to be compared.
    const QString path = write("made.pptx", {Member("ppt/presentation.xml", "<p:presentation/>"),
                                             Member("ppt/slides/slide10.xml", SlideXml("十枚目")),
                                             Member("ppt/slides/slide2.xml", SlideXml("二枚目")),
                                             Member("ppt/slides/slide1.xml", SlideXml("一枚目"))});
    EXPECT_EQ(read(path), QStringLiteral("一枚目\n次の行\n\n二枚目\n次の行\n\n十枚目\n次の行\n\n"));
}

TEST_F(Xdoc2txtMadeDocuments, OpenDocumentTextWithSpacesTabsAndTable) {
    // The count on text:s stands for three spaces, because OpenDocument collapses plain runs of
    // them. The comment in office:annotation sits in the middle of a paragraph and must go without
    // ending that paragraph. The repeated cell is written once and read twice.
    const QByteArray content =
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:text>"
        "<text:h>見出し</text:h><text:p>一<text:s text:c=\"3\"/>二<text:tab/>三<text:line-break/>四"
        "<office:annotation><text:p>注釈</text:p></office:annotation></text:p>"
        "<table:table table:name=\"表1\"><table:table-row><table:table-cell><text:p>甲</text:p>"
        "</table:table-cell><table:table-cell "
        "table:number-columns-repeated=\"2\"><text:p>乙</text:p>"
        "</table:table-cell></table:table-row></table:table></office:text></office:body>"
        "</office:document-content>";
    const QString path =
        write("made.odt", {Member("mimetype", "application/vnd.oasis.opendocument.text"),
                           Member("content.xml", content)});
    // The table ends with a blank line; its name is not shown.
    EXPECT_EQ(read(path), QStringLiteral("見出し\n一   二\t三\n四\n甲\t乙\t乙\n\n"));
}

TEST_F(Xdoc2txtMadeDocuments, EpubSpineOrderWithoutScriptsAndStyles) {
    // The reader finds the package file through this container, so the package may lie in any
    // folder.
    const QByteArray container =
        "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
        "<rootfile full-path=\"OEBPS/book.opf\" media-type=\"application/oebps-package+xml\"/>"
        "</rootfiles></container>";
    // The href values are relative to the folder of the package file, here OEBPS, and "%20" has to
    // be decoded to find the member "a b.xhtml". The spine names c before a, which is the reverse
    // of the manifest.
    const QByteArray opf =
        "<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
        "<item id=\"a\" href=\"text/a%20b.xhtml\"/><item id=\"c\" href=\"c.xhtml\"/>"
        "</manifest><spine><itemref idref=\"c\"/><itemref idref=\"a\"/></spine></package>";
    // The title, the style and the script must all stay out of the text; the br inside the
    // paragraph starts a new line.
    const QByteArray first = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>題</title>"
                             "<style>p{}</style></head><body><h1>第一章</h1><p>本文<br/>二行目</p>"
                             "<script>var x;</script></body></html>";
    // Books often name the XHTML DTD and use its entities without declaring them.
    const QByteArray second =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
        "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>第二章&nbsp;終</p></body></html>";
    const QString path = write(
        "made.epub", {Member("mimetype", "application/epub+zip"),
                      Member("META-INF/container.xml", container), Member("OEBPS/book.opf", opf),
                      Member("OEBPS/text/a b.xhtml", second), Member("OEBPS/c.xhtml", first)});
    EXPECT_EQ(read(path), QStringLiteral("第一章\n本文\n二行目\n\n第二章 終\n\n"));
}

TEST_F(Xdoc2txtMadeDocuments, CorruptAndHostileDocumentsAreRefused) {
    // Fully expanded, lol2 is 100 times "lol", just 300 characters. No size limit would stop that,
    // so the refusal has to come from the nested entities themselves.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>"
        "<w:document " +
        QByteArray(WordNs) +
        "><w:body><w:p><w:r><w:t>&lol2;</w:t></w:r></w:p>"
        "</w:body></w:document>";
    const QString bomb = write("laughs.docx", {Member("word/document.xml", laughs)});
    EXPECT_THROW(read(bomb), xdoc2txt::ReadError);

    // The XML stops while its elements are still open. Text read up to that point must not be
    // passed off as the whole document.
    const QString cut = write(
        "cut.docx",
        {Member("word/document.xml", QByteArray("<w:document ") + WordNs + "><w:body><w:p>")});
    EXPECT_THROW(read(cut), xdoc2txt::ReadError);

    // The sheet refers to a relationship that the rels part does not contain. A listed sheet that
    // cannot be found is an error and is not skipped.
    const QString missingSheet = write(
        "nosheet.xlsx", {Member("xl/workbook.xml", "<workbook><sheets><sheet name=\"a\" r:id=\"x\" "
                                                   "xmlns:r=\"r\"/></sheets></workbook>"),
                         Member("xl/_rels/workbook.xml.rels", "<Relationships/>")});
    EXPECT_THROW(read(missingSheet), xdoc2txt::ReadError);

    // A zip cut in half: its directory is gone.
    const QString whole =
        write("whole.docx", {Member("word/document.xml", SheetXml(QByteArray(5000, 'x')))});
    // A zip keeps its central directory at the end, so cutting the second half leaves members that
    // nothing lists.
    QByteArray bytes = ReadFile(whole);
    bytes.truncate(bytes.size() / 2);
    WriteFile(dir_.filePath(QStringLiteral("half.docx")), bytes);
    EXPECT_THROW(read(dir_.filePath(QStringLiteral("half.docx"))), xdoc2txt::ReadError);
}

TEST_F(Xdoc2txtMadeDocuments, MemberCapsRefuseExpansionPastTheLimits) {
    // 256 MiB at most; past 16 MiB no more than 1000 times the container.
    EXPECT_EQ(xdoc2txt::MemberCap(1000, {}), 16LL << 20);
    // 100000 bytes times 1000 lie between the two limits, so the ratio decides. For 10 million
    // bytes the product would be 10 billion, and the upper limit takes over; for 1000 bytes it is
    // one million, and the lower bound of 16 MiB holds.
    EXPECT_EQ(xdoc2txt::MemberCap(100'000, {}), 100'000'000);
    EXPECT_EQ(xdoc2txt::MemberCap(10'000'000, {}), 256LL << 20);

    const QString path = write("zeros.docx", {Member("word/document.xml", SheetXml("")),
                                              Zeros("word/media/zeros.bin", 4 << 20)});
    // With these caps the 4 MiB member may not grow past 1 MiB. Small numbers keep the test quick.
    const xdoc2txt::ZipCaps small{1 << 20, 1 << 20, 10};
    const xdoc2txt::ZipMembers zip(path.toStdString(), small);
    qint64 seen = 0;
    // The member arrives in pieces through the callback, so some bytes may be delivered before the
    // exception. A caller must not treat them as a complete member.
    EXPECT_THROW(zip.read(QStringLiteral("word/media/zeros.bin"),
                          [&seen](const char*, std::size_t n) { seen += qint64(n); }),
                 xdoc2txt::ReadError);
    EXPECT_LE(seen, 1 << 20) << "read past the cap";
    // Going over the cap in one member does not spoil the archive: a small member can still be
    // read from the same object.
    EXPECT_NO_THROW(zip.readAll(QStringLiteral("word/document.xml")));
}

// Rewrites every size field that says how large a member expands to.
QByteArray WithLyingSizes(QByteArray zip, quint32 size) {
    // Changes the copy that was passed by value, so the caller's bytes stay as they were. The
    // offset is counted from the first byte of the signature.
    const auto patch = [&zip, size](const QByteArray& signature, int offset) {
        // Starts the next search behind the four bytes of the signature just found, so that the
        // loop moves on.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            // A signature close to the end may have no room for the field; writing there would run
            // past the buffer.
            if (at + offset + 4 <= zip.size())
                qToLittleEndian(size, zip.data() + at + offset);
        }
    };
    patch("PK\x03\x04", 22); // local header
    patch("PK\x01\x02", 24); // central directory
    patch("PK\x07\x08", 12); // data descriptor
    return zip;
}

TEST_F(Xdoc2txtMadeDocuments, AMemberWhoseHeaderLiesIsCutAtTheCap) {
    const QString honest = write("honest.docx", {Zeros("word/document.xml", 4 << 20)});
    const QString lying = dir_.filePath(QStringLiteral("lying.docx"));
    // The archive now claims 100 bytes for a member that really expands to 4 MiB. A check of the
    // declared size alone would let it pass.
    WriteFile(lying, WithLyingSizes(ReadFile(honest), 100));
    const xdoc2txt::ZipCaps small{1 << 20, 1 << 20, 10};
    qint64 seen = 0;
    // Opening the archive is inside the block too, because a refusal at either step is right.
    EXPECT_THROW(
        {
            const xdoc2txt::ZipMembers zip(lying.toStdString(), small);
            zip.read(QStringLiteral("word/document.xml"),
                     [&seen](const char*, std::size_t n) { seen += qint64(n); });
        },
        xdoc2txt::ReadError);
    // The limit has to be applied to the bytes that really come out, whatever the header says.
    EXPECT_LE(seen, 1 << 20);
}

TEST(Xdoc2txtReaders, LegacyFormatsByTheirStreams) {
    using Command = std::vector<std::string>;
    // The stream names decide which tool is run, not the extension. The path comes last as an
    // argument of its own, so spaces in it need no quoting.
    EXPECT_EQ(xdoc2txt::LegacyCommand({QStringLiteral("WordDocument"), QStringLiteral("1Table")},
                                      "a.doc"),
              (Command{"catdoc", "-d", "utf-8", "-w", "a.doc"}));
    // For workbooks just the program and the last argument are pinned down, so the options between
    // them can change without touching this test.
    EXPECT_EQ(xdoc2txt::LegacyCommand({QStringLiteral("Workbook")}, "b.xls").front(), "xls2csv");
    EXPECT_EQ(xdoc2txt::LegacyCommand({QStringLiteral("Book")}, "b.xls").back(), "b.xls");
    // Slide shows are read in process; other compound files have no text.
    EXPECT_TRUE(xdoc2txt::LegacyCommand({QStringLiteral("PowerPoint Document")}, "c.ppt").empty());
    // An empty command means that no outside tool is to be run, so a caller has to check for it
    // before passing the result to RunTool.
    EXPECT_TRUE(xdoc2txt::LegacyCommand({QStringLiteral("__substg1.0_0037001F")}, "d.msg").empty());
    // One of these streams is enough for a refusal, even when a normal document stream stands
    // beside it.
    for (const char* stream : {"EncryptedPackage", "EncryptionInfo", "EncryptedSummary"}) {
        EXPECT_THROW(xdoc2txt::LegacyCommand(
                         {QString::fromLatin1(stream), QStringLiteral("WordDocument")}, "e.doc"),
                     xdoc2txt::ReadError)
            << stream;
    }
}

TEST(Xdoc2txtReaders, ToolsRunWithoutAShellAndTheirFailuresAreReported) {
    // The argument reaches the tool as it is: no shell splits or expands it.
    EXPECT_EQ(xdoc2txt::RunTool({"printf", "%s", "a b;$HOME"}), "a b;$HOME");
    try {
        // The tool writes some output before it fails. That output is dropped with the exception,
        // and the message is made from the program's name and its standard error without the line
        // end.
        xdoc2txt::RunTool({"sh", "-c", "echo partial; echo 'File is encrypted' >&2; exit 69"});
        // Reached only when nothing was thrown; without it the test would pass without checking
        // anything.
        ADD_FAILURE() << "a failing tool was taken for a success";
    } catch (const xdoc2txt::ReadError& e) {
        EXPECT_STREQ(e.what(), "sh failed: File is encrypted");
    }
    // A program that cannot be started is reported by the same exception as one that fails, so
    // callers need a single handler.
    EXPECT_THROW(xdoc2txt::RunTool({"no-such-converter-tool"}), xdoc2txt::ReadError);
}

TEST(Xdoc2txtReaders, TextStopsAtTheCapWhateverEndsIt) {
    // A part of empty paragraphs or cells must not grow the text past the cap either.
    xdoc2txt::TextBuilder out(10);
    // Each round calls all the methods that can add characters, and the first few calls already go
    // past 10. A single one that skipped the check would let the text grow.
    for (int i = 0; i < 100; ++i) {
        out.text(u"abc");
        out.endParagraph();
        out.beginCell();
        out.endCell();
        out.endRow();
        out.heading(u"h");
        out.blankLine();
    }
    // The text is filled up to the cap exactly: a piece that does not fit is shortened and not
    // dropped whole.
    EXPECT_EQ(out.result().size(), 10);
    EXPECT_TRUE(out.full());
}

TEST(Xdoc2txtReaders, CellColumns) {
    // Letters are digits in base 26 with A as 1, and the result counts from 0. XFD is 24 * 676 + 6
    // * 26 + 4 = 16384, which gives 16383. The row number plays no part, and a reference without
    // letters gives -1.
    EXPECT_EQ(xdoc2txt::ColumnOfCell(u"A1"), 0);
    EXPECT_EQ(xdoc2txt::ColumnOfCell(u"Z9"), 25);
    EXPECT_EQ(xdoc2txt::ColumnOfCell(u"AA10"), 26);
    EXPECT_EQ(xdoc2txt::ColumnOfCell(u"XFD1"), 16383);
    EXPECT_EQ(xdoc2txt::ColumnOfCell(u""), -1);
}

} // namespace
