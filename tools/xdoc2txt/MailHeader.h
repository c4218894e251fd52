#pragma once
// Mail header fields: unfolding, encoded words (B and Q) and parameters.

#include <QByteArray>
#include <QList>
#include <QString>

namespace xdoc2txt {

struct HeaderField {
    QByteArray name; // as written
    QByteArray value;
};

// The fields of a header block, continuation lines joined.
QList<HeaderField> ParseHeaderFields(QByteArrayView block);
// The first field named Name (case-insensitive); empty when absent.
QByteArray FieldValue(const QList<HeaderField>& fields, QByteArrayView name);

// Bytes in a charset named by a message; an unknown one is read as UTF-8.
QString DecodeCharset(QByteArrayView bytes, QByteArrayView charset);
// A field value with its encoded words decoded; raw 8-bit text is read as
// UTF-8 when it is valid UTF-8, otherwise as Shift_JIS.
QString DecodeFieldValue(QByteArrayView value);
// The value before the first ';', lower case ("text/plain").
QByteArray MainValue(QByteArrayView value);
// A parameter such as charset, boundary, name or filename, including the
// charset''percent-encoded form; empty when absent.
QString FieldParameter(QByteArrayView value, QByteArrayView parameter);

} // namespace xdoc2txt
