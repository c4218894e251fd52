/*
 * Turns a mail message into four header lines, its text and a list of its attachments. ReadMail
 * writes the headers, then ReadEntity splits an entity into head and body and either descends into
 * its parts, notes an attachment, or decodes the body to text. All levels add to one MailParts, so
 * the choice between plain text and HTML is made once, at the end, for the whole message.
 * LooksLikeMail stands apart: it judges a sample of a file before anything is read as mail.
 */
#include "Mail.h"

#include "HtmlText.h"
#include "MailHeader.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace xdoc2txt {

namespace {

// The message itself is at depth 0. A multipart or enclosed message found at depth 20 is not
// opened, which bounds the recursion on nested input.
constexpr int MaxDepth = 20;

struct MailParts {
    QStringList plain;
    QStringList html;
    QStringList attachments;
};

// The header block and the body of an entity.
std::pair<QByteArrayView, QByteArrayView> SplitEntity(QByteArrayView entity) {
    // An entity that starts with a blank line has no header, and all after that line is body.
    if (entity.startsWith("\n") || entity.startsWith("\r\n"))
        return {{}, entity.sliced(entity.indexOf('\n') + 1)};
    const qsizetype lf = entity.indexOf("\n\n");
    const qsizetype crlf = entity.indexOf("\n\r\n");
    // Without a blank line everything is header and the body is empty.
    if (lf < 0 && crlf < 0)
        return {entity, {}};
    // The earlier blank line wins, whichever line ending it has, so one inside the body is not
    // taken for the end of the header. In "A: b\r\n\r\nhi" the match is at 5: the head is "A: b\r"
    // and the body "hi".
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return {entity.first(crlf), entity.sliced(crlf + 3)};
    return {entity.first(lf), entity.sliced(lf + 2)};
}

QList<QByteArrayView> SplitMultipart(QByteArrayView body, const QByteArray& boundary) {
    QList<QByteArrayView> parts;
    const QByteArray delimiter = "--" + boundary;
    // A delimiter counts only at the start of a line; text before the first one is ignored.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf("\n" + delimiter);
    while (pos >= 0) {
        const qsizetype after = pos + (body[pos] == '\n' ? 1 : 0) + delimiter.size();
        // Two more dashes mark the closing delimiter, and what follows it is ignored.
        if (after > body.size() || body.sliced(after).startsWith("--"))
            break;
        const qsizetype lineEnd = body.indexOf('\n', after);
        if (lineEnd < 0)
            break;
        const qsizetype next = body.indexOf("\n" + delimiter, lineEnd);
        // A delimiter line right after another starts at this line's end: an
        // empty part.
        QByteArrayView part = body.sliced(
            lineEnd + 1, std::max<qsizetype>((next < 0 ? body.size() : next) - lineEnd - 1, 0));
        // The line break before a delimiter belongs to the delimiter: its LF is already left out,
        // and this drops the CR.
        if (part.endsWith('\r'))
            part.chop(1);
        parts.append(part);
        // With no further delimiter the part ran to the end of the body, so a message cut short
        // still gives its last text; the -1 ends the loop.
        pos = next;
    }
    return parts;
}

QByteArray DecodeTransfer(QByteArrayView body, const QByteArray& encoding) {
    if (encoding == "base64")
        return QByteArray::fromBase64(body.toByteArray());
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(body);
    // Other encodings, such as 7bit and 8bit, leave the bytes as they are.
    return body.toByteArray();
}

void ReadEntity(QByteArrayView entity, MailParts& parts, int depth) {
    const auto [head, body] = SplitEntity(entity);
    const QList<HeaderField> fields = ParseHeaderFields(head);
    const QByteArray contentType = FieldValue(fields, "Content-Type");
    const QByteArray type = contentType.isEmpty() ? "text/plain" : MainValue(contentType);
    const QByteArray disposition = FieldValue(fields, "Content-Disposition");
    QString name = FieldParameter(disposition, "filename");
    if (name.isEmpty())
        name = FieldParameter(contentType, "name");

    // Comes before the attachment test, so a multipart is opened whatever its disposition says.
    if (type.startsWith("multipart/")) {
        const QByteArray boundary = FieldParameter(contentType, "boundary").toUtf8();
        if (depth < MaxDepth && !boundary.isEmpty()) {
            for (QByteArrayView part : SplitMultipart(body, boundary))
                ReadEntity(part, parts, depth + 1);
        }
        return;
    }
    const bool isText = type == "text/plain" || type == "text/html";
    // A text part that merely has a name is still read as text. A part that is neither text nor an
    // enclosed message is not decoded, and is listed only if it has a name or is marked as an
    // attachment.
    if (MainValue(disposition) == "attachment" || (!name.isEmpty() && !isText) ||
        (!isText && type != "message/rfc822")) {
        if (!name.isEmpty() || MainValue(disposition) == "attachment")
            parts.attachments.append(name.isEmpty() ? QStringLiteral("(no name)") : name);
        return;
    }
    // The transfer encoding comes off first, because the charset describes the bytes beneath it.
    const QByteArray bytes =
        DecodeTransfer(body, MainValue(FieldValue(fields, "Content-Transfer-Encoding")));
    if (type == "message/rfc822") {
        // The parts are views into bytes, which lives until this call returns. Only the enclosed
        // message's text and attachments are added, not its header lines.
        if (depth < MaxDepth)
            ReadEntity(bytes, parts, depth + 1);
        return;
    }
    const QByteArray charset = FieldParameter(contentType, "charset").toLatin1();
    const QString text =
        charset.isEmpty() ? DecodeFieldValue(bytes) : DecodeCharset(bytes, charset);
    if (type == "text/html")
        parts.html.append(HtmlToText(text));
    else
        parts.plain.append(text);
}

bool IsFieldName(QByteArrayView name) {
    if (name.isEmpty())
        return false;
    for (char c : name) {
        // Bytes from 0x80 up fail on either kind of char: as negative values they are below 32, as
        // unsigned ones above 127.
        if (c <= 32 || c >= 127)
            return false;
    }
    return true;
}

} // namespace

// "a=3Db" gives "a=b", and an = at the end of a line joins it to the next. An = without two hex
// digits after it is kept as it stands.
QByteArray DecodeQuotedPrintable(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out.append(c);
            continue;
        }
        if (text.sliced(i + 1).startsWith("\r\n")) { // soft line break
            // Steps onto the LF; the loop's own increment then moves past it.
            i += 2;
            continue;
        }
        if (text.sliced(i + 1).startsWith("\n")) {
            i += 1;
            continue;
        }
        bool ok = false;
        const int byte =
            i + 2 < text.size() ? text.sliced(i + 1, 2).toByteArray().toInt(&ok, 16) : 0;
        if (ok) {
            out.append(char(byte));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

bool LooksLikeMail(QByteArrayView head) {
    bool known = false;
    int fields = 0;
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            return known && fields >= 2;
        if (i == 0 && line.startsWith("From ")) // mailbox separator line
            continue;
        // A folded line continues the field above it, so it cannot come before the first field.
        if (line[0] == ' ' || line[0] == '\t') {
            if (fields == 0)
                return false;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsFieldName(line.first(colon)))
            return false;
        const QByteArray name = line.first(colon).toByteArray().toLower();
        known = known || name == "from" || name == "received" || name == "return-path" ||
                name == "mime-version" || name == "message-id";
        ++fields;
    }
    // The sample ended inside the header block.
    return known && fields >= 2 && lines.size() > 2;
}

QString ReadMail(QByteArrayView message) {
    const QList<HeaderField> fields = ParseHeaderFields(SplitEntity(message).first);
    QString out;
    // The lines come in this order whatever the message's own, and a missing field leaves no line.
    for (const char* name : {"From", "To", "Subject", "Date"}) {
        const QByteArray value = FieldValue(fields, name);
        if (!value.isEmpty())
            out +=
                QString::fromLatin1(name) + QStringLiteral(": ") + DecodeFieldValue(value) + u'\n';
    }
    MailParts parts;
    ReadEntity(message, parts, 0);
    out += u'\n';
    // HTML is used only when no plain text was found at any level, since mail often carries the
    // same text in both forms.
    out += (parts.plain.isEmpty() ? parts.html : parts.plain).join(u'\n');
    if (!parts.attachments.isEmpty()) {
        // Ends an open last line so that the next break makes an empty one: "hi" becomes
        // "hi\n\nAttachment: a.pdf\n".
        if (!out.endsWith(u'\n'))
            out += u'\n';
        out += u'\n';
        for (const QString& name : parts.attachments)
            out += QStringLiteral("Attachment: ") + name + u'\n';
    }
    return out;
}

} // namespace xdoc2txt
