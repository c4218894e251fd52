// The converter's reader of compound files (the legacy Office container): the
// directory, every stream it names, and the slide-show text records. The
// legacy documents and workbooks themselves go to Debian's tools, which are
// not ours to fuzz.

#include "CompoundFile.h"
#include "FuzzSupport.h"
#include "LegacyOffice.h"
#include "ReadError.h"
#include "SlideText.h"

namespace {

// As much as the converter reads of one stream.
constexpr qsizetype StreamCap = 64 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = quillet::fuzz::Bytes(data, size);
    if (!xdoc2txt::IsCompoundFile(bytes))
        return 0;
    const std::string path = quillet::fuzz::WriteScratch(QStringLiteral("legacy"), bytes);
    try {
        const QStringList streams = xdoc2txt::CompoundStreamNames(path);
        xdoc2txt::LegacyCommand(streams, path);
        for (const QString& name : streams) {
            try {
                xdoc2txt::SlideShowText(xdoc2txt::CompoundStream(path, name, StreamCap));
            } catch (const xdoc2txt::ReadError&) {
                // a damaged or missing stream: the converter reports it
            }
        }
    } catch (const xdoc2txt::ReadError&) {
        // what the converter reports as a file it cannot read
    }
    return 0;
}
