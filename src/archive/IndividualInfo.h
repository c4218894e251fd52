#pragma once
// The file-information record the archiver libraries fill while enumerating an
// archive: 560 bytes, little-endian, no gaps. Shared by the adapters and by the
// libraries in tools/, so both sides see one layout.

#include <cstddef>
#include <cstdint>

namespace quillet {

#pragma pack(push, 1)
struct TINDIVIDUALINFO {
    uint32_t dwOriginalSize;
    uint32_t dwCompressedSize;
    uint32_t dwCRC;
    uint32_t uFlag;
    uint32_t uOSType;
    uint16_t wRatio;
    uint16_t wDate;
    uint16_t wTime;
    char szFileName[512]; // the stored name, NUL-ended when shorter
    char dummy1[3];
    char szAttribute[8];
    char szMode[11];
};
#pragma pack(pop)

static_assert(sizeof(TINDIVIDUALINFO) == 560);
static_assert(offsetof(TINDIVIDUALINFO, dwOriginalSize) == 0);
static_assert(offsetof(TINDIVIDUALINFO, dwCompressedSize) == 4);
static_assert(offsetof(TINDIVIDUALINFO, dwCRC) == 8);
static_assert(offsetof(TINDIVIDUALINFO, uFlag) == 12);
static_assert(offsetof(TINDIVIDUALINFO, uOSType) == 16);
static_assert(offsetof(TINDIVIDUALINFO, wRatio) == 20);
static_assert(offsetof(TINDIVIDUALINFO, wDate) == 22);
static_assert(offsetof(TINDIVIDUALINFO, wTime) == 24);
static_assert(offsetof(TINDIVIDUALINFO, szFileName) == 26);
static_assert(offsetof(TINDIVIDUALINFO, dummy1) == 538);
static_assert(offsetof(TINDIVIDUALINFO, szAttribute) == 541);
static_assert(offsetof(TINDIVIDUALINFO, szMode) == 549);

// The libraries' entry points, as the adapters call them. Handles are
// pointer-sized; a 0 archive handle means the archive could not be opened.
using ArchiverWindow = uintptr_t;
using ArchiverHandle = uintptr_t;
extern "C" {
using ArchiverCommandFn = int (*)(ArchiverWindow, const char* command, char* output, int size);
using ArchiverSetOwnerFn = int (*)(ArchiverWindow);
using ArchiverVersionFn = int (*)();
using ArchiverOpenFn = ArchiverHandle (*)(ArchiverWindow, const char* path, uint32_t mode);
using ArchiverFindFirstFn = int (*)(ArchiverHandle, const char* wildcard, TINDIVIDUALINFO*);
using ArchiverFindNextFn = int (*)(ArchiverHandle, TINDIVIDUALINFO*);
using ArchiverCloseFn = int (*)(ArchiverHandle);
}

} // namespace quillet
