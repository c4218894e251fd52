/*
 * Each block of bytes passes through MarkupScan, which throws before the reader is given the
 * block, and then into a QXmlStreamReader, whose tokens Walker turns into visitor calls. Walker
 * pulls tokens until the reader runs dry, then waits for the next block. Running dry is an error
 * only once no more data can come, so finish() must follow the last feed().
 */
#include "XmlText.h"

#include "ReadError.h"
#include "ZipMembers.h"

namespace xdoc2txt {

namespace {

// Looks at the bytes before the reader does, for what would cost it too much:
// a run without markup is kept whole, and each attribute of a start tag is
// compared with all the ones before it.
class MarkupScan {
public:
    void feed(QByteArrayView bytes) {
        for (const char c : bytes) {
            // The count and the state outlive the call, so a tag or a run split between two blocks
            // is still followed as one.
            ++run_;
            switch (state_) {
            case State::Text:
                if (c == '<') {
                    state_ = State::TagStart;
                    run_ = 0;
                }
                break;
            case State::TagStart:
                attributes_ = 0;
                state_ = c == '!' || c == '?' ? State::Other : State::Tag;
                break;
            case State::Tag:
                // Inside quotes ">" and "=" are plain data: a="x>y=z" counts as one attribute and
                // does not end the tag.
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    state_ = State::Quoted;
                } else if (c == '>') {
                    state_ = State::Text;
                } else if (c == '=' && ++attributes_ > MaxXmlAttributes) {
                    throw ReadError("the document has an element with too many attributes");
                }
                break;
            case State::Quoted:
                if (c == quote_)
                    state_ = State::Tag;
                break;
            case State::Other: // comments, sections, declarations, instructions
                if (c == '>')
                    state_ = State::Text;
                break;
            }
        }
        if (run_ > MaxXmlRunBytes)
            throw ReadError("the document holds a run of text too long to read");
    }

private:
    enum class State { Text, TagStart, Tag, Quoted, Other };
    State state_ = State::Text;
    char quote_ = 0;
    int attributes_ = 0;
    qsizetype run_ = 0; // bytes since the last "<"
};

class Walker {
public:
    explicit Walker(XmlVisitor& v) : visitor_(v) {}

    void feed(QByteArrayView bytes) {
        scan_.feed(bytes);
        // The reader gets its own copy, since ZipMembers fills the same buffer again for the next
        // block.
        reader_.addData(QByteArray(bytes.data(), bytes.size()));
        pump(false);
    }
    void finish() {
        // If the last block left the reader short of data, it already reports atEnd() and this
        // loop does not run, hence the separate error check after it.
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
                // The reader recovers from this one error when addData() brings more bytes, so
                // between blocks it only means "wait".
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
            // The DTD token comes before the root element, so a refused document has not shown the
            // visitor any element.
            if (!reader_.entityDeclarations().isEmpty())
                throw ReadError("the document declares XML entities");
            break;
        case QXmlStreamReader::StartElement:
            if (++depth_ > MaxXmlDepth)
                throw ReadError("the document nests its elements too deep");
            visitor_.start(reader_);
            break;
        case QXmlStreamReader::EndElement:
            --depth_;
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
    MarkupScan scan_;
    int depth_ = 0;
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

// The first match in tag order wins: a:id="1" b:id="2" gives "1" for "id". Without a match the
// result is a null string.
QString Attribute(const QXmlStreamReader& r, QStringView name) {
    for (const QXmlStreamAttribute& a : r.attributes()) {
        if (a.name() == name)
            return a.value().toString();
    }
    return {};
}

} // namespace xdoc2txt
