#pragma once
// Reads rich text format documents into a text document with their text,
// character formatting (bold, italic, underline, strike-through, size, text and
// background colours), paragraph alignment and pictures (PNG, JPEG, WMF and
// EMF, within limits). Code-page text is decoded with the document's and each
// font's code page. Malformed input is read as far as it can be: nothing in the
// bytes can make reading fail, recurse or run long. A document beyond the
// limits of what its layout can afford is cut off; its text alone can be read
// without limits.

#include "text/RtfTextWriter.h"

#include <QByteArrayView>
#include <QString>

class QTextDocument;

namespace quillet {

// True when Bytes start with "{\rtf", after an optional UTF-8 byte-order mark
// and white space.
bool IsRtf(QByteArrayView bytes);

enum class RtfRead {
    NotRtf,     // Document untouched
    Whole,      // Document holds all of it
    OverLimits, // Document holds the part that fits the limits
};

// Replaces Document's content with the rich text in Bytes, within Limits.
RtfRead ReadRtf(QByteArrayView bytes, QTextDocument& document, const RtfLimits& limits = {});

// The text of the document in Bytes without its formatting and pictures, as
// the rich reading would show it, but with line ends for paragraphs and lines.
// Empty when Bytes are not rich text format.
QString RtfPlainText(QByteArrayView bytes);

} // namespace quillet
