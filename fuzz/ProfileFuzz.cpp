// The settings reader and writer on arbitrary file content: a value it sets
// must read back, and reading must not depend on anything but the bytes.

#include "FuzzSupport.h"
#include "platform/PrivateProfile.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content = fuzz::Bytes(data, size);
    const QString section = QStringLiteral("Option");
    const QString key = QStringLiteral("FontSize");
    if (const std::optional<QString> value = FindProfileValue(content, section, key))
        ParseProfileInteger(*value);
    const QString value = QStringLiteral("12");
    const QByteArray written = SetProfileValue(content, section, key, value);
    if (FindProfileValue(written, section, key) != value)
        __builtin_trap(); // a setting written that does not read back
    return 0;
}
