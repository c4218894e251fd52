// The metafile player (enhanced and old metafiles) drawing arbitrary bytes.

#include "FuzzSupport.h"
#include "preview/Metafile.h"

using namespace quillet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartOffscreenToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!IsMetafile(bytes))
        return 0;
    MetafileSize(bytes);
    RenderMetafile(bytes, QSize(96, 64));
    return 0;
}
