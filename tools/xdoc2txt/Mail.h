#pragma once
// The text of an e-mail message: the main header fields decoded, the text
// parts, and the names of the attachments.

#include <QByteArrayView>
#include <QString>

namespace xdoc2txt {

// True when Head starts with a mail header block.
bool LooksLikeMail(QByteArrayView head);

QString ReadMail(QByteArrayView message);

QByteArray DecodeQuotedPrintable(QByteArrayView text);

} // namespace xdoc2txt
