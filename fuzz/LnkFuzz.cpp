// The shell link reader; a link it reads is written again and must read back.

#include "FuzzSupport.h"
#include "shell/LnkFile.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<LnkInfo> link = ReadLnk(fuzz::Bytes(data, size));
    if (!link)
        return 0;
    LnkTargetPath(*link);
    if (!ReadLnk(WriteLnk(*link)))
        __builtin_trap(); // a link this program wrote that it cannot read
    return 0;
}
