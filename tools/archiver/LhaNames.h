#pragma once
// Stored names of LZH members, read from the raw header: liblhasa splits Shift_JIS
// names at a 0x5C second byte and lower-cases MS-DOS names, so the name is taken
// from the header bytes themselves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::archiver {

// Name bytes as UTF-8: kept when they are plain ASCII, or valid UTF-8 from a
// Unix archiver (OsType 'U'); else decoded as CP932.
std::string LhaNameText(std::string_view bytes, uint8_t osType);

// The member's path ("/" between folders, no trailing "/") from its raw header
// of header Level; empty when the header holds no name.
std::string LhaStoredName(const uint8_t* raw, size_t size, uint8_t level, uint8_t osType);

// The CRC-16 of LZH data, continued from Crc.
uint16_t LhaCrc16(uint16_t crc, const char* data, size_t size);

} // namespace quillet::archiver
