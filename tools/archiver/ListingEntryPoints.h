/*
 * Stamps out, from one macro use, four C functions that open, walk and close an archive listing.
 * The handle comes from OpenEntries over whatever List returns, and the other three functions pass
 * it on to the shared entry code, so a library supplies just a name prefix and a listing function.
 * A caller opens first, hands the same handle to the later calls and closes it last.
 */
#pragma once
// The listing entry points both libraries export, named Prefix + OpenArchive,
// FindFirst, FindNext, CloseArchive; List gives an archive's entries (none when
// it cannot be read).

#include "Entries.h"

// Prefix is pasted onto each name, so Unlha gives UnlhaOpenArchive. A null path is turned into an
// empty one before List sees it, since a std::string cannot be built from null. The last line ends
// a function body, so a use needs no semicolon.
#define QUILLET_LISTING_ENTRY_POINTS(Prefix, List)                                                 \
    extern "C" __attribute__((visibility("default"))) quillet::ArchiverHandle Prefix##OpenArchive( \
        quillet::ArchiverWindow, const char* path, uint32_t) {                                     \
        return quillet::archiver::OpenEntries(List(path ? path : ""));                             \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int Prefix##FindFirst(                       \
        quillet::ArchiverHandle archive, const char* wildcard, quillet::TINDIVIDUALINFO* info) {   \
        return quillet::archiver::FindFirstEntry(archive, wildcard, info);                         \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int Prefix##FindNext(                        \
        quillet::ArchiverHandle archive, quillet::TINDIVIDUALINFO* info) {                         \
        return quillet::archiver::FindNextEntry(archive, info);                                    \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int Prefix##CloseArchive(                    \
        quillet::ArchiverHandle archive) {                                                         \
        return quillet::archiver::CloseEntries(archive);                                           \
    }
