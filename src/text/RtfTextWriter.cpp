#include "text/RtfTextWriter.h"

#include "text/CodePage.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace quillet {

namespace {

bool IsSingleByteCodePage(int codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

bool IsAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Lone surrogates (from \uN values that do not pair up) become U+FFFD, and
// control characters other than the tab are dropped.
void Sanitize(QString& text) {
    qsizetype out = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            text[out++] = c;
            text[out++] = text[++i];
        } else if (c.isSurrogate()) {
            text[out++] = QChar(0xFFFD);
        } else if (c.unicode() >= 0x20 || c == u'\t') {
            text[out++] = c;
        }
    }
    text.truncate(out);
}

// A line of text in a font of HalfPoints, in pixels, rather more than a font
// takes: two pixels a point. 0 is the view's own font.
qint64 LineHeight(int halfPoints) {
    return halfPoints > 0 ? halfPoints : 24;
}

} // namespace

QString RtfTextDecoder::Decode(QByteArrayView bytes, int codePage) {
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    const std::array<char16_t, 128>* high = HighHalf(codePage);
    if (!high)
        return DecodeCodePage(bytes, codePage);
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b < 0x80 ? QChar(b) : QChar((*high)[b - 0x80]);
    }
    return out;
}

// The upper half of a single-byte code page; null for other code pages.
const std::array<char16_t, 128>* RtfTextDecoder::HighHalf(int codePage) {
    if (!IsSingleByteCodePage(codePage))
        return nullptr;
    auto found = highHalves.find(codePage);
    if (found != highHalves.end())
        return &found->second;
    std::array<char16_t, 128> table;
    for (int b = 0; b < 128; ++b) {
        const char byte = static_cast<char>(b + 0x80);
        const QString one = DecodeCodePage(QByteArrayView(&byte, 1), codePage);
        table[b] = one.size() == 1 ? one[0].unicode() : u'\uFFFD';
    }
    return &highHalves.emplace(codePage, table).first->second;
}

RtfTextWriter::RtfTextWriter(QTextDocument& document, const RtfColorTable& colorTable,
                             const RtfLimits& limits)
    : cursor(&document), colors(&colorTable), left(limits) {
    // One edit block for the whole read: outside one, every insertion lays out
    // its paragraph again, which is quadratic in the length of a paragraph.
    cursor.beginEditBlock();
}

RtfTextWriter::RtfTextWriter(QString& plainText) : plain(&plainText) {}

void RtfTextWriter::AppendBytes(QByteArrayView more, int codePage, const RtfCharProps& props) {
    StartRun(props);
    if (codePage != bytesCodePage)
        DecodeBytes();
    bytesCodePage = codePage;
    bytes.append(more);
    CheckPending();
}

void RtfTextWriter::AppendText(QStringView more, const RtfCharProps& props) {
    StartRun(props);
    DecodeBytes();
    text.append(more);
    CheckPending();
}

void RtfTextWriter::AppendImage(const QImage& image, QSize shown, const RtfCharProps& props) {
    StartRun(props);
    Flush();
    if (plain || !Spend(1, 1, 0, shown.height()))
        return;
    const QString name = QStringLiteral("rtf-picture:%1").arg(++images);
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    cursor.insertImage(format);
}

// A paragraph takes the alignment in effect at its end; the next one starts
// with the same, so most paragraphs need no second block format change.
void RtfTextWriter::EndParagraph(Qt::Alignment alignment) {
    Flush();
    pendingCells = 0; // a row's last cell needs no separator
    if (plain) {
        plain->append(u'\n');
        return;
    }
    // The paragraph mark takes a line of the size of the text before it.
    const int markHalfPoints = qRound(cursor.charFormat().fontPointSize() * 2);
    if (!Spend(0, 0, 1, LineHeight(markHalfPoints)))
        return;
    SetAlignment(alignment);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.insertBlock(format);
}

void RtfTextWriter::Finish(Qt::Alignment alignment) {
    Flush();
    if (plain)
        return;
    SetAlignment(alignment);
    cursor.endEditBlock();
}

// A run that can no longer fit need not be read to its end. Every four bytes
// make at least one character, whatever their code page.
void RtfTextWriter::CheckPending() {
    const qint64 least = text.size() + bytes.size() / 4;
    full = full || (!plain && (least > left.characters ||
                               least * LineHeight(runProps.halfPoints) > left.height));
}

// Takes what an insertion costs from what is left; false, and full from then
// on, when that is not enough.
bool RtfTextWriter::Spend(qint64 characters, qint64 runs, qint64 paragraphs, qint64 height) {
    full = full || characters > left.characters || runs > left.runs ||
           paragraphs > left.paragraphs || height > left.height ||
           runsInParagraph + runs > left.runsPerParagraph;
    if (full)
        return false;
    left.characters -= characters;
    left.runs -= runs;
    left.paragraphs -= paragraphs;
    left.height -= height;
    runsInParagraph = paragraphs > 0 ? 0 : runsInParagraph + runs;
    return true;
}

void RtfTextWriter::SetAlignment(Qt::Alignment alignment) {
    if (full || blockAlignment == alignment)
        return;
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.setBlockFormat(format);
    blockAlignment = alignment;
}

// Text of other formatting starts a new run; cell separators go in only before
// more text of the same row.
void RtfTextWriter::StartRun(const RtfCharProps& props) {
    if (!(props == runProps)) {
        Flush();
        runProps = props;
    }
    if (pendingCells > 0) {
        DecodeBytes();
        text.append(QString(pendingCells, u'\t'));
        pendingCells = 0;
    }
}

void RtfTextWriter::DecodeBytes() {
    if (bytes.isEmpty())
        return;
    text.append(decoder.Decode(bytes, bytesCodePage));
    bytes.clear();
}

void RtfTextWriter::Flush() {
    DecodeBytes();
    if (text.isEmpty())
        return;
    Sanitize(text);
    if (plain)
        plain->append(text.replace(u'\u2028', u'\n'));
    else if (Spend(text.size(), 1, 0, text.size() * LineHeight(runProps.halfPoints)))
        cursor.insertText(text, Format(runProps));
    text.clear();
}

QTextCharFormat RtfTextWriter::Format(const RtfCharProps& props) const {
    QTextCharFormat format;
    format.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(props.italic);
    format.setFontUnderline(props.underline);
    format.setFontStrikeOut(props.strike);
    if (props.halfPoints > 0)
        format.setFontPointSize(props.halfPoints / 2.0);
    if (props.position != RtfCharProps::Position::Normal)
        format.setVerticalAlignment(props.position == RtfCharProps::Position::Super
                                        ? QTextCharFormat::AlignSuperScript
                                        : QTextCharFormat::AlignSubScript);
    const auto colorAt = [this](int index) -> std::optional<QColor> {
        return index >= 0 && size_t(index) < colors->size() ? (*colors)[size_t(index)]
                                                            : std::nullopt;
    };
    if (const auto color = colorAt(props.foreground))
        format.setForeground(*color);
    // Background 0 is "none" even when the table's first entry has a colour.
    if (const auto color = colorAt(props.background); color && props.background > 0)
        format.setBackground(*color);
    return format;
}

} // namespace quillet
