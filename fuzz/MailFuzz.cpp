// The converter's reader of e-mail messages (headers, MIME parts, transfer
// encodings and charsets).

#include "FuzzSupport.h"
#include "Mail.h"
#include "ReadError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView message(reinterpret_cast<const char*>(data), qsizetype(size));
    xdoc2txt::LooksLikeMail(message);
    try {
        xdoc2txt::ReadMail(message);
    } catch (const xdoc2txt::ReadError&) {
        // what the converter reports as a file it cannot read
    }
    return 0;
}
