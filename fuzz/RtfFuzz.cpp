// The rich text reader, laid out into a text document within its limits, and
// its plain-text reading.

#include "FuzzSupport.h"
#include "text/RtfReader.h"

#include <QTextDocument>

using namespace quillet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartOffscreenToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument document;
    ReadRtf(bytes, document);
    RtfPlainText(bytes);
    return 0;
}
