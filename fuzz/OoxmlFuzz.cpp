// The converter's readers of Office Open XML documents, workbooks and
// presentations, on a zip made of the input's parts.

#include "FuzzSupport.h"
#include "Ooxml.h"
#include "ReadError.h"
#include "ZipMembers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        quillet::fuzz::WriteZip(QStringLiteral("document.zip"),
                                quillet::fuzz::SplitParts(quillet::fuzz::Bytes(data, size)));
    for (auto* read :
         {xdoc2txt::ReadWordDocument, xdoc2txt::ReadWorkbook, xdoc2txt::ReadPresentation}) {
        try {
            read(xdoc2txt::ZipMembers(path));
        } catch (const xdoc2txt::ReadError&) {
            // what the converter reports as a file it cannot read
        }
    }
    return 0;
}
