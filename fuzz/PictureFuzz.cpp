// The picture loader on arbitrary bytes, under each extension the preview
// shows pictures for: the size line and a decode into a preview's bounds.

#include "FuzzSupport.h"
#include "preview/PictureDecode.h"

#include <stdexcept>

using namespace quillet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartOffscreenToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The last byte chooses the extension, which names the format tried first;
    // a seed's header stays whole.
    static const char* const extensions[] = {"jpg", "bmp", "png", "gif",
                                             "tif", "ico", "emf", "wmf"};
    const char* extension = extensions[data[size - 1] % std::size(extensions)];
    const QString path = QString::fromStdString(fuzz::WriteScratch(
        QStringLiteral("picture.") + QLatin1String(extension),
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size - 1))));
    try {
        PictureFileSize(path);
        DecodePictureFile(path, QSize(160, 120));
    } catch (const std::runtime_error&) {
        // what the preview shows as a picture it cannot read
    }
    return 0;
}
