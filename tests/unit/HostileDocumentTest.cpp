// The converter's readers fed hostile documents of every zip format they read
// (.docx, .xlsx, .pptx, .odt, .epub): XML bombs of every kind in the part that
// holds the text, parts that expand to gigabytes, and documents that name one
// part again and again or hold very many. Each ends in bounded time and memory
// with an error or the text; then the converter program itself on some of them.

#include "Convert.h"
#include "Epub.h"
#include "Ooxml.h"
#include "ReadError.h"
#include "TextBuilder.h"
#include "XmlText.h"
#include "ZipMembers.h"
#include "support/Bombs.h"
#include "support/PeakMemory.h"
#include "support/Slowdown.h"
#include "unit/Xdoc2txtSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace quillet::test;

namespace {

using Parts = std::vector<std::pair<QByteArray, QByteArray>>;

// A format: the part that holds the text, split where the text goes, and the
// other parts a reader needs to get there.
struct Format {
    const char* label;
    const char* file;
    QByteArray part;
    QByteArray open;  // the part up to the text
    QByteArray close; // after it
    Parts others;
};

const QByteArray WordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const QByteArray SheetNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const QByteArray Workbook =
    "<workbook " + SheetNs +
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const QByteArray WorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
const QByteArray Container =
    "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"b.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";
const QByteArray Package = "<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
                           "<item id=\"c\" href=\"c.xhtml\"/></manifest><spine>"
                           "<itemref idref=\"c\"/></spine></package>";
const QByteArray Chapter = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>";
const QByteArray ChapterEnd = "</p></body></html>";

const std::vector<Format>& Formats() {
    static const std::vector<Format> formats = {
        {"docx",
         "d.docx",
         "word/document.xml",
         "<w:document " + WordNs + "><w:body><w:p><w:r><w:t>",
         "</w:t></w:r></w:p></w:body></w:document>",
         {}},
        {"xlsx_sheet",
         "s.xlsx",
         "xl/worksheets/sheet1.xml",
         "<worksheet " + SheetNs + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
         "</t></is></c></row></sheetData></worksheet>",
         {{"xl/workbook.xml", Workbook}, {"xl/_rels/workbook.xml.rels", WorkbookRels}}},
        {"xlsx_shared_strings",
         "t.xlsx",
         "xl/sharedStrings.xml",
         "<sst " + SheetNs + "><si><t>",
         "</t></si></sst>",
         {{"xl/workbook.xml", Workbook},
          {"xl/_rels/workbook.xml.rels", WorkbookRels},
          {"xl/worksheets/sheet1.xml",
           "<worksheet " + SheetNs +
               "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
               "</worksheet>"}}},
        {"pptx",
         "p.pptx",
         "ppt/slides/slide1.xml",
         "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>"
         "<p:spTree><p:sp><p:txBody><a:p><a:r><a:t>",
         "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>",
         {{"ppt/presentation.xml", "<p:presentation/>"}}},
        {"odt",
         "o.odt",
         "content.xml",
         "<office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
         "<office:text><text:p>",
         "</text:p></office:text></office:body></office:document-content>",
         {{"mimetype", "application/vnd.oasis.opendocument.text"}}},
        {"epub_chapter",
         "e.epub",
         "c.xhtml",
         Chapter,
         ChapterEnd,
         {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml", Container},
          {"b.opf", Package}}},
        // The bomb in the package document; the text comes from the chapter.
        {"epub_package",
         "f.epub",
         "b.opf",
         "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata><title>",
         "</title></metadata><manifest><item id=\"c\" href=\"c.xhtml\"/></manifest><spine>"
         "<itemref idref=\"c\"/></spine></package>",
         {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml", Container},
          {"c.xhtml", Chapter + "本文" + ChapterEnd}}},
    };
    return formats;
}

QString WriteDocument(const QTemporaryDir& dir, const Format& f, const QByteArray& part) {
    const QString path = dir.filePath(QString::fromUtf8(f.file));
    QFile::remove(path);
    std::vector<Member> members;
    for (const auto& [name, data] : f.others)
        members.emplace_back(name.constData(), data);
    members.emplace_back(f.part.constData(), part);
    WriteArchive(path, ArchiveRecipe{}, members);
    return path;
}

// ---- XML bombs.

struct Bomb {
    const char* label;
    QByteArray dtd;      // the document type declaration, before the root element
    QByteArray inner;    // where the text goes
    const char* refusal; // part of the reason, or nullptr: the text comes out
};

QByteArray Laughs() {
    QByteArray dtd = "<!DOCTYPE d [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY a" + QByteArray::number(i) + " \"" +
               ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    return dtd + "]>";
}

// The text, then an element with Count attributes.
QByteArray Attributes(int count) {
    QByteArray tag = "本文<x";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"\"";
    return tag + "/>";
}

const std::vector<Bomb>& Bombs() {
    static const std::vector<Bomb> bombs = {
        {"plain", {}, "本文", nullptr},
        {"billion_laughs", Laughs(), "&a9;", "declares XML entities"},
        {"parameter_entities", "<!DOCTYPE d [<!ENTITY % p \"<!ENTITY x 'lol'>\"> %p; ]>", "&x;",
         "declares XML entities"},
        {"external_entity", "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>", "&x;",
         "declares XML entities"},
        {"quadratic_blowup", "<!DOCTYPE d [<!ENTITY big \"" + QByteArray(64 * 1024, 'x') + "\">]>",
         QByteArray("&big;").repeated(10000), "declares XML entities"},
        // A document type that is only named is never fetched.
        {"external_dtd_named", "<!DOCTYPE d SYSTEM \"file:///etc/passwd\">", "本文", nullptr},
        {"undeclared_references", {}, QByteArray("&lol;").repeated(100000), "not declared"},
        {"deep_nesting",
         {},
         QByteArray("<x>").repeated(1000000) + "本文" + QByteArray("</x>").repeated(1000000),
         "too deep"},
        {"deep_within_the_limit",
         {},
         "本文" + QByteArray("<x>").repeated(9000) + QByteArray("</x>").repeated(9000),
         nullptr},
        {"many_attributes", {}, Attributes(100000), "too many attributes"},
        {"attributes_within_the_limit", {}, Attributes(200), nullptr},
        {"many_siblings", {}, "本文" + QByteArray("<x/>").repeated(500000), nullptr},
        {"cut_off", {}, QByteArray("<x>").repeated(1000), "malformed"},
    };
    return bombs;
}

struct XmlBombCase {
    const Format* format;
    const Bomb* bomb;
};

std::vector<XmlBombCase> XmlBombCases() {
    std::vector<XmlBombCase> cases;
    for (const Format& f : Formats())
        for (const Bomb& b : Bombs())
            cases.push_back({&f, &b});
    return cases;
}

class XmlBomb : public ::testing::TestWithParam<XmlBombCase> {
protected:
    QTemporaryDir dir_;
};

} // namespace

TEST_P(XmlBomb, EndsInBoundedTimeAndMemory) {
    const Format& f = *GetParam().format;
    const Bomb& b = *GetParam().bomb;
    const QByteArray cut = b.label == std::string("cut_off") ? QByteArray() : f.close;
    const QString path = WriteDocument(
        dir_, f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + b.dtd + f.open + b.inner + cut);
    QString text;
    std::string reason;
    QElapsedTimer timer;
    timer.start();
    const long kb = PeakGrowthKb([&] {
        try {
            text = xdoc2txt::ReadDocument(path.toStdString());
        } catch (const xdoc2txt::ReadError& e) {
            reason = e.what();
        }
    });
    EXPECT_LT(timer.elapsed(), 5000 * Slowdown);
    EXPECT_LT(kb, 128 * 1024 * Slowdown);
    if (b.refusal) {
        EXPECT_NE(reason.find(b.refusal), std::string::npos) << reason;
        EXPECT_TRUE(text.isEmpty());
    } else {
        EXPECT_EQ(reason, "");
        EXPECT_TRUE(text.contains(QStringLiteral("本文"))) << text.left(200).toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("root:")));
    EXPECT_LE(text.size(), xdoc2txt::TextBuilder::DefaultCap);
}

INSTANTIATE_TEST_SUITE_P(, XmlBomb, ::testing::ValuesIn(XmlBombCases()), [](const auto& info) {
    return std::string(info.param.format->label) + "_" + info.param.bomb->label;
});

namespace {

// ---- Parts that expand to gigabytes.

struct ExpansionCase {
    const Format* format;
    bool honest; // the sizes say 5 GiB; else 1000 bytes
};

std::vector<ExpansionCase> ExpansionCases() {
    std::vector<ExpansionCase> cases;
    for (const Format& f : Formats())
        for (const bool honest : {true, false})
            cases.push_back({&f, honest});
    return cases;
}

class DocumentBomb : public ::testing::TestWithParam<ExpansionCase> {
protected:
    QTemporaryDir dir_;
};

} // namespace

// The part that holds the text is its opening and then 5 GiB of blanks, in a
// container of 5 MB.
TEST_P(DocumentBomb, IsRefusedInBoundedTimeAndMemory) {
    const Format& f = *GetParam().format;
    const QString path = dir_.filePath(QString::fromUtf8(f.file));
    ZipBomb bomb(5 * GiB, GetParam().honest);
    bomb.fill = ' ';
    bomb.prefix = "<?xml version=\"1.0\"?>" + f.open;
    bomb.before = f.others;
    ASSERT_TRUE(WriteZipBomb(path, f.part, bomb));
    ASSERT_LT(QFileInfo(path).size(), 6 * MiB);
    std::string reason;
    QElapsedTimer timer;
    timer.start();
    const long kb = PeakGrowthKb([&] {
        try {
            xdoc2txt::ReadDocument(path.toStdString());
        } catch (const xdoc2txt::ReadError& e) {
            reason = e.what();
        }
    });
    EXPECT_LT(timer.elapsed(), 5000 * Slowdown);
    EXPECT_LT(kb, 128 * 1024 * Slowdown);
    EXPECT_FALSE(reason.empty());
}

INSTANTIATE_TEST_SUITE_P(, DocumentBomb, ::testing::ValuesIn(ExpansionCases()),
                         [](const auto& info) {
                             return std::string(info.param.format->label) +
                                    (info.param.honest ? "_saying_its_size" : "_lying");
                         });

// ---- Parts named again and again, and very many parts.

namespace {

class Amplification : public ::testing::Test {
protected:
    QString Write(const char* name, const std::vector<Member>& members) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        WriteArchive(path, ArchiveRecipe{}, members);
        return path;
    }
    // The reason Read gave up, within LimitMs.
    static std::string Refusal(const std::function<void()>& read, qint64 limitMs = 5000) {
        QElapsedTimer timer;
        timer.start();
        std::string reason;
        try {
            read();
        } catch (const xdoc2txt::ReadError& e) {
            reason = e.what();
        }
        EXPECT_LT(timer.elapsed(), limitMs * Slowdown);
        return reason;
    }
    QTemporaryDir dir_;
};

QByteArray Spine(int count) {
    QByteArray opf = "<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
                     "<item id=\"c\" href=\"c.xhtml\"/></manifest><spine>";
    return opf + QByteArray("<itemref idref=\"c\"/>").repeated(count) + "</spine></package>";
}

} // namespace

// One chapter of 8 MiB of blanks, named 2000 times by the spine: 16 GB to read
// (minutes) in a file of 30 KB, where the document may read 256 MiB in all
// (3.5 s in a release build).
TEST_F(Amplification, ABookNamingOneChapterAgainAndAgainIsCut) {
    const QString path = Write(
        "spine.epub", {Member("mimetype", "application/epub+zip"),
                       Member("META-INF/container.xml", Container), Member("b.opf", Spine(2000)),
                       Member("c.xhtml", Chapter + QByteArray(8 << 20, ' ') + ChapterEnd)});
    const std::string reason = Refusal([&] { xdoc2txt::ReadDocument(path.toStdString()); }, 30000);
    EXPECT_NE(reason.find("expands past the size limit"), std::string::npos) << reason;
}

// The same with elements that cost the most to walk, and a small total.
TEST_F(Amplification, WhatAllReadsTakeIsCapped) {
    const QString book =
        Write("dense.epub",
              {Member("mimetype", "application/epub+zip"),
               Member("META-INF/container.xml", Container), Member("b.opf", Spine(2000)),
               Member("c.xhtml", Chapter + QByteArray("<b></b>").repeated(100000) + ChapterEnd)});
    xdoc2txt::ZipCaps caps;
    caps.total = 4 << 20;
    EXPECT_NE(Refusal([&] {
                  xdoc2txt::ReadEpub(xdoc2txt::ZipMembers(book.toStdString(), caps));
              }).find("expands past the size limit"),
              std::string::npos);
    // A workbook naming one sheet part for 2000 sheets.
    QByteArray sheets;
    for (int i = 0; i < 2000; ++i)
        sheets += "<sheet name=\"s" + QByteArray::number(i) + "\" sheetId=\"1\" r:id=\"rId1\"/>";
    const QString workbook =
        Write("sheets.xlsx",
              {Member("xl/workbook.xml",
                      "<workbook " + SheetNs +
                          " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships\"><sheets>" +
                          sheets + "</sheets></workbook>"),
               Member("xl/_rels/workbook.xml.rels", WorkbookRels),
               Member("xl/worksheets/sheet1.xml", "<worksheet " + SheetNs + "><sheetData>" +
                                                      QByteArray("<row/>").repeated(100000) +
                                                      "</sheetData></worksheet>")});
    EXPECT_NE(Refusal([&] {
                  xdoc2txt::ReadWorkbook(xdoc2txt::ZipMembers(workbook.toStdString(), caps));
              }).find("expands past the size limit"),
              std::string::npos);
}

// Each part is read by opening the container and going through its entries:
// 20,000 slides read one by one took 7 minutes.
TEST_F(Amplification, VeryManyPartsAreNotReadOneByOneWithoutEnd) {
    std::vector<Member> members{Member("ppt/presentation.xml", "<p:presentation/>")};
    std::vector<QByteArray> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("ppt/slides/slide" + QByteArray::number(i) + ".xml");
    for (const QByteArray& name : names)
        members.emplace_back(name.constData(), QByteArray("<s/>"));
    const QString path = Write("many.pptx", members);
    xdoc2txt::ZipCaps caps;
    caps.visits = 1 << 20; // 200 slides of 5000 parts
    EXPECT_NE(Refusal([&] {
                  xdoc2txt::ReadPresentation(xdoc2txt::ZipMembers(path.toStdString(), caps));
              }).find("too many parts"),
              std::string::npos);
}

// A presentation of 300 slides, each with its own text, is read whole under the
// default caps.
TEST_F(Amplification, AnHonestLargePresentationIsReadWhole) {
    std::vector<Member> members{Member("ppt/presentation.xml", "<p:presentation/>")};
    std::vector<QByteArray> names;
    std::vector<QByteArray> slides;
    for (int i = 1; i <= 300; ++i) {
        names.push_back("ppt/slides/slide" + QByteArray::number(i) + ".xml");
        slides.push_back(
            "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>"
            "<p:spTree><p:sp><p:txBody><a:p><a:r><a:t>slide " +
            QByteArray::number(i) +
            "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
        // Each slide comes with relationships and notes, as PowerPoint writes them.
        names.push_back("ppt/slides/_rels/slide" + QByteArray::number(i) + ".xml.rels");
        slides.push_back("<Relationships/>");
        names.push_back("ppt/notesSlides/notesSlide" + QByteArray::number(i) + ".xml");
        slides.push_back("<p:notes/>");
    }
    for (size_t i = 0; i < names.size(); ++i)
        members.emplace_back(names[i].constData(), slides[i]);
    const QString path = Write("honest.pptx", members);
    const QString text = xdoc2txt::ReadDocument(path.toStdString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("slide 1\n\nslide 2\n\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("slide 300\n\n")));
}

// ---- The converter program, as the converted preview runs it. (Its memory is
// what the readers take, measured in process above: a forked child's peak
// counts the pages of the test process it was forked from.)

TEST(HostileConverterProgram, FailsWithOneLineInBoundedTimeAndMemory) {
    QTemporaryDir dir;
    const Format& docx = Formats().front();
    std::vector<QString> paths;
    for (const QByteArray& inner :
         {QByteArray("<x>").repeated(1000000) + QByteArray("</x>").repeated(1000000),
          Attributes(100000)}) {
        const QString path = dir.filePath(QString::number(paths.size()) + QStringLiteral(".docx"));
        WriteArchive(path, ArchiveRecipe{},
                     {Member("word/document.xml", docx.open + inner + docx.close)});
        paths.push_back(path);
    }
    const QString lying = dir.filePath(QStringLiteral("lying.docx"));
    ZipBomb bomb(5 * GiB, false);
    bomb.fill = ' ';
    bomb.prefix = docx.open;
    ASSERT_TRUE(WriteZipBomb(lying, docx.part, bomb));
    paths.push_back(lying);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer timer;
        timer.start();
        const ConverterRun run = RunConverter(QStringLiteral("-s"), path);
        EXPECT_LT(timer.elapsed(), 10000 * Slowdown);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("xdoc2txt: ")) << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    }
}
