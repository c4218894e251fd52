#pragma once
// Where an archive's members are extracted and which back end lists it.

#include <QString>

namespace quillet {

// Back end numbers of the member preview.
enum ArchiveBackEndNumber : int {
    ArchiveUnzipper = 0,
    ArchiveCabinet = 1,
    ArchiveLzh = 2,
    Archive7z = 3
};

// WorkHome (with its trailing delimiter) + "Zip/" + the archive's file
// name without its last extension, or the whole file name when that would
// leave "", "." or "..": "...zip" names no folder above the work folder.
QString ArchiveExtractFolder(const QString& workHome, const QString& archive);

// The back end that listed an archive with this lower-cased extension; -1 for
// none (a ".bz2" list is always empty).
int ArchiveBackEnd(const QString& lowerExt);

} // namespace quillet
