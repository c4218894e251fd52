/*
 * Chooses the converter's command-line option from a detected encoding and, once the output is
 * written, the code page to read it in.
 */
#include "preview/Conversion.h"

#include "text/CodePage.h"
#include "text/EncodeDetect.h"

namespace quillet {

QString ConverterOption(int detectorResult) {
    switch (detectorResult) {
    case EncodingEucJp:
        return QStringLiteral("-e");
    case EncodingIso2022Jp:
        return QStringLiteral("-j");
    case EncodingUtf16Le:
        return QStringLiteral("-u");
    case EncodingUtf8:
        return QStringLiteral("-8");
    default:
        return QStringLiteral("-s");
    }
}

int OutputCodePage(QByteArrayView head) {
    if (head.startsWith("\xFF\xFE"))
        return CP_UTF16LE;
    if (head.startsWith("\xFE\xFF"))
        return CP_UTF16BE;
    // A UTF-8 mark needs no test: it leads to this same answer.
    return CP_UTF8;
}

} // namespace quillet
