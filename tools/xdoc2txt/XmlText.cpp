#include "XmlText.h"

#include "ReadError.h"
#include "ZipMembers.h"

namespace xdoc2txt {

namespace {

class Walker {
public:
    explicit Walker(XmlVisitor& v) : visitor_(v) {}

    void feed(QByteArrayView bytes) {
        reader_.addData(QByteArray(bytes.data(), bytes.size()));
        pump(false);
    }
    void finish() {
        pump(true);
        // Out of data before the document ended: a cut-off part.
        if (reader_.hasError())
            throw ReadError("malformed XML: " + reader_.errorString().toStdString());
    }

private:
    void pump(bool last) {
        while (!reader_.atEnd()) {
            const auto token = reader_.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !last)
                    return;
                throw ReadError("malformed XML: " + reader_.errorString().toStdString());
            }
            handle(token);
        }
    }

    void handle(QXmlStreamReader::TokenType token) {
        switch (token) {
        case QXmlStreamReader::DTD:
            if (!reader_.entityDeclarations().isEmpty())
                throw ReadError("the document declares XML entities");
            break;
        case QXmlStreamReader::StartElement:
            visitor_.start(reader_);
            break;
        case QXmlStreamReader::EndElement:
            visitor_.end(reader_.name());
            break;
        case QXmlStreamReader::Characters:
            visitor_.characters(reader_.text());
            break;
        case QXmlStreamReader::EntityReference:
            // Undeclared HTML entities in XHTML: only the no-break space matters.
            if (reader_.name() == u"nbsp")
                visitor_.characters(u" ");
            break;
        default:
            break;
        }
    }

    XmlVisitor& visitor_;
    QXmlStreamReader reader_;
};

} // namespace

void WalkXml(QByteArrayView bytes, XmlVisitor& visitor) {
    Walker w(visitor);
    w.feed(bytes);
    w.finish();
}

void WalkXml(const ZipMembers& zip, const QString& member, XmlVisitor& visitor) {
    Walker w(visitor);
    zip.read(member, [&w](const char* d, std::size_t n) {
        w.feed(QByteArrayView(d, static_cast<qsizetype>(n)));
    });
    w.finish();
}

QString Attribute(const QXmlStreamReader& r, QStringView name) {
    for (const QXmlStreamAttribute& a : r.attributes()) {
        if (a.name() == name)
            return a.value().toString();
    }
    return {};
}

} // namespace xdoc2txt
