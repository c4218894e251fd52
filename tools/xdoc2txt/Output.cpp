/*
 * Encodes text and hands it to the sink, putting the byte-order mark in front of the first text
 * that is not empty.
 */
#include "Output.h"

#include "ReadError.h"

#include <QStringEncoder>

namespace xdoc2txt {

void Output::put(QByteArrayView bytes) {
    if (!sink_(bytes))
        throw ReadError("cannot write the text");
}

void Output::write(QStringView text) {
    if (text.isEmpty())
        return;
    if (!started_) {
        put(utf16_ ? QByteArrayView("\xFF\xFE", 2) : QByteArrayView("\xEF\xBB\xBF", 3));
        started_ = true;
    }
    // The encoder lives for one call, so a surrogate pair must not be split between two calls.
    QStringEncoder encoder(utf16_ ? QStringEncoder::Utf16LE : QStringEncoder::Utf8);
    const QByteArray bytes = encoder.encode(text);
    put(bytes);
}

} // namespace xdoc2txt
