// Encoding detection and decoding on arbitrary bytes, with each scan switched
// off in turn.

#include "FuzzSupport.h"
#include "text/EncodeDetect.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the scans to skip, as a caller's settings would.
    const quint8 skip = data[0] & 0x3f;
    const QByteArrayView sample(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int result = DetectBufferEncoding(sample, skip);
    DecodeDetectedText(sample, result);
    CodePageForEncoding(result);
    return 0;
}
