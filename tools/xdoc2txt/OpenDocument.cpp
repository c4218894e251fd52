/*
 * Walks content.xml once and turns paragraphs, tables, sheets and slides into text through a
 * TextBuilder. ContentVisitor keeps counters and flags that say whether the current place lies in
 * a skipped part, a paragraph or a spreadsheet. The manifest is checked first, so an encrypted
 * document is refused before its content is parsed.
 */
#include "OpenDocument.h"

#include "ReadError.h"
#include "TextBuilder.h"
#include "XmlText.h"
#include "ZipMembers.h"

#include <algorithm>

namespace xdoc2txt {

namespace {

// Repeated cells are written out, within reason: a sheet's last cell often
// repeats to the edge of the grid.
constexpr int MaxRepeat = 256;

class ContentVisitor : public XmlVisitor {
public:
    explicit ContentVisitor(TextBuilder& out) : out_(out) {}

    void start(const QXmlStreamReader& r) override {
        const QStringView name = r.name();
        // skipped_ is a depth: the annotation makes it 1, elements inside raise it further and
        // their ends lower it again, so output resumes exactly when the annotation closes.
        if (skipped_ > 0 || name == u"annotation" || name == u"tracked-changes") {
            ++skipped_;
            return;
        }
        if (name == u"spreadsheet") {
            sheets_ = true;
        } else if (name == u"table" && sheets_) {
            out_.heading(Attribute(r, u"name"));
        } else if (name == u"table-cell" || name == u"covered-table-cell") {
            out_.beginCell();
            // Remembers where the cell's text begins, so that endCell can cut it out for the
            // copies.
            cellStart_ = out_.result().size();
            // A count of zero, or one that is not a number, becomes 1; 16384 becomes 256.
            repeat_ = std::clamp(Attribute(r, u"number-columns-repeated").toInt(), 1, MaxRepeat);
        } else if (name == u"s") {
            const int count = std::clamp(Attribute(r, u"c").toInt(), 1, MaxRepeat);
            out_.text(QString(count, u' '));
        } else if (name == u"tab") {
            out_.tab();
        } else if (name == u"line-break") {
            out_.lineBreak();
        } else if (name == u"p" || name == u"h") {
            ++paragraphs_;
        }
    }
    void end(QStringView name) override {
        if (skipped_ > 0) {
            --skipped_;
            return;
        }
        if (name == u"p" || name == u"h") {
            --paragraphs_;
            out_.endParagraph();
        } else if (name == u"table-cell" || name == u"covered-table-cell") {
            endCell();
        } else if (name == u"table-row") {
            out_.endRow();
        } else if (name == u"table" || name == u"page") {
            out_.blankLine();
        }
    }
    void characters(QStringView text) override {
        // Whitespace between elements lies outside any paragraph and is dropped. This is a
        // counter, not a flag, because a paragraph can hold a text box with paragraphs of its own.
        if (skipped_ == 0 && paragraphs_ > 0)
            out_.text(text);
    }

private:
    void endCell() {
        const QString cell = out_.result().mid(cellStart_).trimmed();
        out_.endCell();
        // An empty cell that repeats adds one column; its tabs are trimmed at row end.
        for (int i = 1; i < repeat_ && !cell.isEmpty(); ++i) {
            // The cell itself is already written, so a repeat of 3 adds two copies.
            out_.text(cell);
            out_.tab();
        }
    }

    TextBuilder& out_;
    int skipped_ = 0;
    int paragraphs_ = 0;
    qsizetype cellStart_ = 0;
    int repeat_ = 1;
    bool sheets_ = false;
};

} // namespace

QString ReadOpenDocument(const ZipMembers& zip) {
    const QString manifest = QStringLiteral("META-INF/manifest.xml");
    if (zip.contains(manifest) && zip.readAll(manifest).contains("encryption-data"))
        throw ReadError("the document is encrypted");
    TextBuilder out;
    ContentVisitor visitor(out);
    WalkXml(zip, QStringLiteral("content.xml"), visitor);
    return out.result();
}

} // namespace xdoc2txt
