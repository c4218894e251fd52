// The converter's reader of EPUB books, on a zip made of the input's parts.

#include "Epub.h"
#include "FuzzSupport.h"
#include "ReadError.h"
#include "ZipMembers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = quillet::fuzz::WriteZip(
        QStringLiteral("book.zip"), quillet::fuzz::SplitParts(quillet::fuzz::Bytes(data, size)));
    try {
        xdoc2txt::ReadEpub(xdoc2txt::ZipMembers(path));
    } catch (const xdoc2txt::ReadError&) {
        // what the converter reports as a file it cannot read
    }
    return 0;
}
