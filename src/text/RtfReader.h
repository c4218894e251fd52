#pragma once
// Reads rich text format documents into a text document with their text,
// character formatting (bold, italic, underline, strike-through, size, text and
// background colours), paragraph alignment and pictures (PNG, JPEG, WMF and
// EMF, within limits). Code-page text is decoded with the document's and each
// font's code page. Malformed input is read as far as it can be: nothing in the
// bytes can make reading fail, recurse or run long.

#include <QByteArrayView>

class QTextDocument;

namespace quillet {

// True when Bytes start with "{\rtf", after an optional UTF-8 byte-order mark
// and white space.
bool IsRtf(QByteArrayView bytes);

// Replaces Document's content with the rich text in Bytes. Returns false, and
// leaves Document untouched, when Bytes are not rich text format.
bool ReadRtf(QByteArrayView bytes, QTextDocument& document);

} // namespace quillet
