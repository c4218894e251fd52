/*
 * Turns the XML parts of a zipped Office document into plain text. WalkXml drives a visitor
 * through a part, and the visitors either feed a TextBuilder or collect tables that a later step
 * looks up. Word and slide text go straight through RunTextVisitor. A workbook needs an order:
 * shared strings, sheet list, relationships and styles are gathered first, because finding the
 * sheets and resolving their cells depends on them.
 */
#include "Ooxml.h"

#include "CellFormat.h"
#include "ReadError.h"
#include "TextBuilder.h"
#include "XmlText.h"
#include "ZipMembers.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace xdoc2txt {

namespace {

// Paragraphs, runs and tables share their local names in the word processing and
// drawing vocabularies: p, r, t, tab, br, tc, tr.
class RunTextVisitor : public XmlVisitor {
public:
    explicit RunTextVisitor(TextBuilder& out) : out_(out) {}

    void start(const QXmlStreamReader& r) override {
        const QStringView name = r.name();
        // Tab stops and breaks also name paragraph properties; only those in
        // text count (in a run, or between runs in the drawing vocabulary).
        const QStringView parent = stack_.isEmpty() ? QStringView() : QStringView(stack_.last());
        // The element's own name is pushed only after this test, so the top of the stack is still
        // its parent. A tab stop in a "tabs" list therefore writes nothing.
        const bool inText = parent == u"r" || parent == u"p";
        if (name == u"tab" && inText)
            out_.tab();
        else if ((name == u"br" || name == u"cr") && inText)
            out_.lineBreak();
        else if (name == u"tc")
            out_.beginCell();
        stack_.append(name.toString());
    }
    void end(QStringView name) override {
        if (!stack_.isEmpty())
            stack_.removeLast();
        if (name == u"p")
            out_.endParagraph();
        else if (name == u"tc")
            out_.endCell();
        else if (name == u"tr")
            out_.endRow();
    }
    // Looks at the innermost open element, so whitespace between tags and text in elements other
    // than t, such as Word's delText for deleted text, is left out.
    void characters(QStringView text) override {
        if (!stack_.isEmpty() && stack_.last() == u"t")
            out_.text(text);
    }

private:
    TextBuilder& out_;
    QStringList stack_;
};

// Strings of <si> or <is>: their <t> runs, without the phonetic guides (<rPh>).
class StringItemVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        if (r.name() == u"si")
            current_.clear();
        else if (r.name() == u"rPh")
            ++phonetic_;
        else if (r.name() == u"t")
            inText_ = true;
    }
    void end(QStringView name) override {
        // An empty item is appended too: cells refer to strings by position, so skipping one would
        // shift the index of those after it.
        if (name == u"si")
            strings.append(current_);
        else if (name == u"rPh")
            --phonetic_;
        else if (name == u"t")
            inText_ = false;
    }
    void characters(QStringView text) override {
        if (inText_ && phonetic_ == 0)
            current_.append(text);
    }

    QStringList strings;

private:
    QString current_;
    int phonetic_ = 0;
    bool inText_ = false;
};

// The number format of each cell style (<cellXfs><xf>), by style index.
class StylesVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        const QStringView name = r.name();
        // The formats of conditional formatting (<dxfs>) are no cell's own.
        if (name == u"numFmt" && inNumFmts_)
            codes_.insert(Attribute(r, u"numFmtId").toInt(), Attribute(r, u"formatCode"));
        else if (name == u"numFmts")
            inNumFmts_ = true;
        else if (name == u"cellXfs")
            inCellXfs_ = true;
        else if (name == u"xf" && inCellXfs_)
            ids_.append(Attribute(r, u"numFmtId").toInt());
    }
    void end(QStringView name) override {
        if (name == u"cellXfs")
            inCellXfs_ = false;
        else if (name == u"numFmts")
            inNumFmts_ = false;
    }
    void characters(QStringView) override {}

    // Joins the two lists after the walk, so it does not matter which came first in the part. An
    // id without a declared code, as is usual for built-in formats, is passed on with an empty
    // code.
    QList<CellFormat> formats() const {
        QList<CellFormat> result;
        for (const int id : ids_)
            result.append(ClassifyNumberFormat(id, codes_.value(id)));
        return result;
    }

private:
    QHash<int, QString> codes_;
    QList<int> ids_;
    bool inNumFmts_ = false;
    bool inCellXfs_ = false;
};

struct CellStyles {
    QList<CellFormat> formats;
    bool date1904 = false;
};

// Writes a row as cells separated by tabs. column_ is the column the next cell would take, which
// lets gaps in the XML be filled. The strings, styles and builder are held by reference and must
// outlive the visitor.
class SheetVisitor : public XmlVisitor {
public:
    SheetVisitor(const QStringList& shared, const CellStyles& styles, TextBuilder& out)
        : shared_(shared), styles_(styles), out_(out) {}

    void start(const QXmlStreamReader& r) override {
        const QStringView name = r.name();
        if (name == u"row") {
            column_ = 0;
        } else if (name == u"c") {
            type_ = Attribute(r, u"t");
            style_ = Attribute(r, u"s").toInt();
            value_.clear();
            // Empty cells may be missing from the XML. A row that starts with C5 gets two tabs
            // here, for columns 0 and 1; a cell without a reference gives -1 and no padding. The
            // fixed bound limits the tabs, as three letters can name a column as high as 18277.
            const int column = ColumnOfCell(Attribute(r, u"r"));
            for (; column_ < column && column_ < 16384; ++column_)
                out_.tab();
        } else if (name == u"v" || (name == u"t" && phonetic_ == 0)) {
            inValue_ = true;
        } else if (name == u"rPh") {
            ++phonetic_;
        }
    }
    void end(QStringView name) override {
        if (name == u"v" || name == u"t")
            inValue_ = false;
        else if (name == u"rPh")
            --phonetic_;
        else if (name == u"c")
            endCell();
        else if (name == u"row")
            out_.endRow();
    }
    void characters(QStringView text) override {
        // A formula's source sits in its own f element, where inValue_ is not set, so the stored
        // result is what is kept.
        if (inValue_)
            value_.append(text);
    }

private:
    void endCell() {
        if (type_ == u"s") {
            bool ok = false;
            // The value is an index into the shared strings; one that is malformed or out of range
            // gives an empty cell instead of stopping the read.
            const int index = value_.toInt(&ok);
            out_.text(ok && index >= 0 && index < shared_.size() ? shared_.at(index) : QString());
        } else if (type_ == u"b") {
            out_.text(value_ == u"1" ? u"TRUE" : u"FALSE");
        } else if (type_.isEmpty() || type_ == u"n") {
            // No type means a number. A style index beyond the list yields a default CellFormat.
            out_.text(FormatCellValue(value_, styles_.formats.value(style_), styles_.date1904));
        } else {
            out_.text(value_);
        }
        // Written after an empty text as well, so that later cells stay in their columns.
        out_.tab();
        ++column_;
    }

    const QStringList& shared_;
    const CellStyles& styles_;
    TextBuilder& out_;
    QString type_;
    int style_ = 0;
    QString value_;
    int column_ = 0;
    int phonetic_ = 0;
    bool inValue_ = false;
};

struct Sheet {
    QString name;
    QString relationId;
};

class WorkbookVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        // The id is a key into the relationships, not a path; ReadWorkbook finds the sheet's part
        // through it.
        if (r.name() == u"sheet")
            sheets.append({Attribute(r, u"name"), Attribute(r, u"id")});
        else if (r.name() == u"workbookPr")
            date1904 = IsTrue(Attribute(r, u"date1904"));
    }
    void end(QStringView) override {}
    void characters(QStringView) override {}
    QList<Sheet> sheets;
    bool date1904 = false;

private:
    static bool IsTrue(const QString& value) { return value == u"1" || value == u"true"; }
};

class RelationshipsVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        if (r.name() == u"Relationship")
            targets.insert(Attribute(r, u"Id"), Attribute(r, u"Target"));
    }
    void end(QStringView) override {}
    void characters(QStringView) override {}
    QHash<QString, QString> targets;
};

// A relationship target is relative to the folder of the part that names it.
QString ResolveTarget(const QString& folder, const QString& target) {
    // A leading slash means from the root of the zip, whose member names have none. With folder
    // "xl", both "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give
    // "xl/worksheets/sheet1.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(folder + u'/' + target);
}

} // namespace

// Reads the letters as base 26 with A as 1: "AB12" gives 1, then 1 * 26 + 2 = 28, and less one is
// 27. Stopping after three letters keeps the sum small.
int ColumnOfCell(QStringView reference) {
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter() && i < 3; ++i)
        column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
    return i == 0 ? -1 : column - 1;
}

QString ReadWordDocument(const ZipMembers& zip) {
    TextBuilder out;
    RunTextVisitor visitor(out);
    WalkXml(zip, QStringLiteral("word/document.xml"), visitor);
    return out.result();
}

QString ReadPresentation(const ZipMembers& zip) {
    static const QRegularExpression slideName(QStringLiteral("^ppt/slides/slide(\\d+)\\.xml$"));
    QList<std::pair<int, QString>> slides;
    for (const QString& name : zip.names()) {
        const auto m = slideName.match(name);
        if (m.hasMatch())
            slides.append({m.captured(1).toInt(), name});
    }
    // Pairs compare by their number first, so slide10 comes after slide2, which a sort by name
    // would not give.
    std::sort(slides.begin(), slides.end());
    TextBuilder out;
    for (const auto& slide : slides) {
        // A fresh visitor starts each slide with an empty element stack, while the text builds up
        // in the one TextBuilder.
        RunTextVisitor visitor(out);
        WalkXml(zip, slide.second, visitor);
        out.blankLine();
        if (out.full())
            break;
    }
    return out.result();
}

QString ReadWorkbook(const ZipMembers& zip) {
    StringItemVisitor shared;
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml")))
        WalkXml(zip, QStringLiteral("xl/sharedStrings.xml"), shared);
    WorkbookVisitor workbook;
    WalkXml(zip, QStringLiteral("xl/workbook.xml"), workbook);
    RelationshipsVisitor rels;
    WalkXml(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    CellStyles styles;
    styles.date1904 = workbook.date1904;
    if (zip.contains(QStringLiteral("xl/styles.xml"))) {
        StylesVisitor visitor;
        WalkXml(zip, QStringLiteral("xl/styles.xml"), visitor);
        styles.formats = visitor.formats();
    }
    TextBuilder out;
    for (const Sheet& sheet : workbook.sheets) {
        const QString part =
            ResolveTarget(QStringLiteral("xl"), rels.targets.value(sheet.relationId));
        if (!zip.contains(part))
            throw ReadError("the workbook has no sheet part " + part.toStdString());
        out.heading(sheet.name);
        SheetVisitor visitor(shared.strings, styles, out);
        WalkXml(zip, part, visitor);
        out.blankLine();
        if (out.full())
            break;
    }
    return out.result();
}

} // namespace xdoc2txt
