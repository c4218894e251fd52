// A stand-in archiver library for the adapters' tests: every command is echoed
// as its output text, so a test reads the exact text the adapter sent. An archive
// whose path ends in ".fake" lists four names; one whose name holds "empty"
// lists none. Built once with the 7z entry points and once with the LZH ones only.

#include "archive/IndividualInfo.h"

#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace quillet;

namespace {

// The last name's bytes are no UTF-8.
const char* const Names[] = {"a.txt", "noext", "フォルダ/b.txt", "raw\xff.txt"};
constexpr size_t NameCount = sizeof Names / sizeof Names[0];

struct Listing {
    bool empty = false;
    size_t next = 0;
};
Listing listing;

int Echo(const char* command, char* output, int size) {
    std::strncpy(output, command, size_t(size) - 1);
    return 0;
}

ArchiverHandle Open(const char* path) {
    const std::string name = path;
    if (!name.ends_with(".fake"))
        return 0;
    listing = Listing{name.find("empty") != std::string::npos, 0};
    return ArchiverHandle(&listing);
}

int Find(TINDIVIDUALINFO* info) {
    if (listing.empty || listing.next >= NameCount)
        return -1;
    *info = TINDIVIDUALINFO{};
    std::strcpy(info->szFileName, Names[listing.next++]);
    return 0;
}

} // namespace

// One set of entry points named Prefix..., reporting Version.
#define FAKE_ENTRY_POINTS(Prefix, Version)                                                         \
    EXPORT int Prefix(ArchiverWindow, const char* command, char* output, int size) {               \
        return Echo(command, output, size);                                                        \
    }                                                                                              \
    EXPORT int Prefix##GetVersion() {                                                              \
        return Version;                                                                            \
    }                                                                                              \
    EXPORT ArchiverHandle Prefix##OpenArchive(ArchiverWindow, const char* path, uint32_t) {        \
        return Open(path);                                                                         \
    }                                                                                              \
    EXPORT int Prefix##FindFirst(ArchiverHandle, const char*, TINDIVIDUALINFO* info) {             \
        listing.next = 0;                                                                          \
        return Find(info);                                                                         \
    }                                                                                              \
    EXPORT int Prefix##FindNext(ArchiverHandle, TINDIVIDUALINFO* info) {                           \
        return Find(info);                                                                         \
    }                                                                                              \
    EXPORT int Prefix##CloseArchive(ArchiverHandle) {                                              \
        return 0;                                                                                  \
    }

FAKE_ENTRY_POINTS(Unlha, 290)

#ifdef FAKE_WITH_SEVENZIP
FAKE_ENTRY_POINTS(SevenZip, 300)
EXPORT int SevenZipGetSubVersion() {
    return 7;
}
#endif
