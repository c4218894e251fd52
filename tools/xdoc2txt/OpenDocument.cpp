#include "OpenDocument.h"

#include "ReadError.h"
#include "TextBuilder.h"
#include "XmlText.h"
#include "ZipMembers.h"

#include <QDir>
#include <QHash>
#include <QStringList>
#include <QUrl>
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
            cellStart_ = out_.result().size();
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
        if (skipped_ == 0 && paragraphs_ > 0)
            out_.text(text);
    }

private:
    void endCell() {
        const QString cell = out_.result().mid(cellStart_).trimmed();
        out_.endCell();
        // An empty cell that repeats adds one column; its tabs are trimmed at row end.
        for (int i = 1; i < repeat_ && !cell.isEmpty(); ++i) {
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

class ContainerVisitor : public XmlVisitor {
public:
    void start(const QXmlStreamReader& r) override {
        if (r.name() == u"rootfile" && package.isEmpty())
            package = Attribute(r, u"full-path");
    }
    void end(QStringView) override {}
    void characters(QStringView) override {}
    QString package;
};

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
        QString s = text.toString().simplified();
        if (s.isEmpty())
            return;
        const QString& sofar = out_.result();
        if (text.front().isSpace() && !sofar.isEmpty() && !sofar.back().isSpace())
            s.prepend(u' ');
        if (text.back().isSpace())
            s.append(u' ');
        out_.text(s);
    }

private:
    TextBuilder& out_;
    int skipped_ = 0;
    int pre_ = 0;
};

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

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
        const QString part = QDir::cleanPath(folder.isEmpty() ? href : folder + u'/' + href);
        if (href.isEmpty() || !zip.contains(part))
            continue;
        XhtmlVisitor visitor(out);
        WalkXml(zip, part, visitor);
        out.blankLine();
        if (out.full())
            break;
    }
    return out.result();
}

} // namespace xdoc2txt
