#pragma once
// The "a" command: packs files into a new 7z or ZIP archive.

#include "CommandText.h"

#include <string>

namespace quillet::archiver {

// a [switches] archive base files...: Files are relative to Base, "*" is all of
// Base; folders are packed with everything below them. The archive is ZIP when
// its name ends in ".zip", else 7z. Returns a code of ArchiverCodes.h.
int PackArchive(const CommandText& command, std::string& report);

} // namespace quillet::archiver
