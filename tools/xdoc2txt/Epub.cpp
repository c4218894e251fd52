/*
 * Reads a book in three walks: the container names the package document, the package lists the
 * items and their reading order, and each listed XHTML document is turned into text. WalkXml
 * drives a visitor for each walk; the first two only collect, the third writes. All documents
 * write to one TextBuilder, so what the last one left at the end of the text decides how the next
 * one's spaces and breaks are set.
 */
#include "Epub.h"

#include "ReadError.h"
#include "TextBuilder.h"
#include "XmlText.h"
#include "ZipMembers.h"

#include <QDir>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <string_view>

namespace xdoc2txt {

namespace {

class ContainerVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        // The first non-empty path wins; later rootfile elements are ignored.
        if (r.name() == u"rootfile" && package.isEmpty())
            package = Attribute(r, u"full-path");
    }
    void end(QStringView) override {}
    void characters(QStringView) override {}
    QString package;
};

// Collects ids and references apart; ReadEpub joins them after the walk, so their order in the
// package does not matter. A repeated id keeps its last href.
class PackageVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        if (r.name() == u"item")
            items.insert(Attribute(r, u"id"), Attribute(r, u"href"));
        else if (r.name() == u"itemref")
            spine.append(Attribute(r, u"idref"));
    }
    void end(QStringView) override {}
    void characters(QStringView) override {}
    QHash<QString, QString> items;
    QStringList spine;
};

// Cells, rows and br are not listed, because XhtmlVisitor handles them itself.
bool IsBlock(QStringView name) {
    static constexpr std::u16string_view blocks[] = {
        u"p",  u"div",        u"h1",         u"h2",      u"h3",      u"h4",     u"h5",     u"h6",
        u"li", u"blockquote", u"pre",        u"section", u"article", u"header", u"footer", u"dt",
        u"dd", u"caption",    u"figcaption", u"title",   u"aside",   u"nav"};
    return std::find(std::begin(blocks), std::end(blocks),
                     std::u16string_view(name.utf16(), name.size())) != std::end(blocks);
}

class XhtmlVisitor : public XmlVisitor {
public:
    explicit XhtmlVisitor(TextBuilder& out) : out_(out) {}

    void start(const QXmlStreamReader& r) override {
        const QStringView name = r.name();
        // A depth, not a flag: inside a skipped element each start adds one and each end takes one
        // off. A title in head goes 1, 2, 1, 0, so text resumes only after head itself ends.
        if (skipped_ > 0 || name == u"head" || name == u"script" || name == u"style")
            ++skipped_;
        else if (name == u"br")
            out_.lineBreak();
        else if (name == u"td" || name == u"th")
            out_.beginCell();
        else if (name == u"pre")
            ++pre_;
    }
    void end(QStringView name) override {
        if (skipped_ > 0) {
            --skipped_;
            return;
        }
        if (name == u"td" || name == u"th") {
            out_.endCell();
        } else if (name == u"tr") {
            out_.endRow();
        } else if (IsBlock(name)) {
            if (name == u"pre")
                --pre_;
            // Nested blocks often end together: in a div around a p, the end of p breaks the line
            // and the end of div finds it broken.
            if (!out_.result().isEmpty() && !out_.result().endsWith(u'\n'))
                out_.endParagraph();
        }
    }
    void characters(QStringView text) override {
        if (skipped_ > 0)
            return;
        if (pre_ > 0) {
            out_.text(text);
            return;
        }
        // Runs of white space are one space, and none at the start of a line.
        QString s = text.toString().simplified();
        const QString& sofar = out_.result();
        // simplified() also strips the ends, so a space that parts this run from its neighbours is
        // put back here and below.
        if (text.front().isSpace() && !sofar.isEmpty() && !sofar.back().isSpace())
            s.prepend(u' ');
        // A run of white space alone is by now one space or nothing, and gets no second one.
        if (text.back().isSpace() && !s.isEmpty() && !s.endsWith(u' '))
            s.append(u' ');
        out_.text(s);
    }

private:
    TextBuilder& out_;
    int skipped_ = 0;
    int pre_ = 0;
};

// "OEBPS/book.opf" gives "OEBPS". A path without a slash gives an empty folder, which must not be
// joined, or the part name would start with a slash.
QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

QString ReadEpub(const ZipMembers& zip) {
    ContainerVisitor container;
    WalkXml(zip, QStringLiteral("META-INF/container.xml"), container);
    if (container.package.isEmpty())
        throw ReadError("the book names no package document");
    PackageVisitor package;
    WalkXml(zip, container.package, package);
    const QString folder = FolderOf(container.package);
    TextBuilder out;
    for (const QString& id : package.spine) {
        QString href = QUrl::fromPercentEncoding(package.items.value(id).toUtf8());
        href = href.left(href.indexOf(u'#') < 0 ? href.size() : href.indexOf(u'#'));
        // Hrefs are relative to the package's folder: "OEBPS" with "../Text/a.xhtml" becomes
        // "Text/a.xhtml", the form zip members are named in.
        const QString part = QDir::cleanPath(folder.isEmpty() ? href : folder + u'/' + href);
        // A spine entry without an item or a member is passed over, and the rest of the book is
        // still read.
        if (href.isEmpty() || !zip.contains(part))
            continue;
        // A new visitor for each document starts with both depths at zero.
        XhtmlVisitor visitor(out);
        WalkXml(zip, part, visitor);
        out.blankLine();
        if (out.full())
            break;
    }
    return out.result();
}

} // namespace xdoc2txt
