/*
 * Reads member names from raw LHA headers as UTF-8 and computes the CRC-16 of data. LhaStoredName
 * picks the name fields by header level, and ReadExtensions walks the chained extended headers
 * that may add or replace the folder and file parts. Both decode through LhaNameText or, for the
 * UTF-16 kinds, ToUtf8, and Joined builds the final path. A header that is too short for its
 * level, or of an unknown level, gives an empty name.
 */
#include "LhaNames.h"

#include <array>
#include <iconv.h>

namespace quillet::archiver {

namespace {

constexpr uint8_t ExtFileName = 0x01;
constexpr uint8_t ExtFolder = 0x02;
constexpr uint8_t ExtFileNameUtf16 = 0x44;
constexpr uint8_t ExtFolderUtf16 = 0x45;

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = uint8_t(bytes[i]);
        // C0 and C1 could only start overlong forms, and F5 and above lie past U+10FFFF, so they
        // get length 0 like stray continuation bytes.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four
        // bytes. E3 81 82 gives 3, then 0xC1, then 0x3042.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is rejected as overlong.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        i += length;
    }
    return true;
}

// A conversion to UTF-8, closed when it goes.
class ToUtf8Converter {
public:
    explicit ToUtf8Converter(const char* charset) : cd_(iconv_open("UTF-8", charset)) {}
    ~ToUtf8Converter() {
        if (Valid())
            iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    ToUtf8Converter(const ToUtf8Converter&) = delete;
    ToUtf8Converter& operator=(const ToUtf8Converter&) = delete;
    bool Valid() const { return cd_ != iconv_t(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts Bytes from Charset to UTF-8; a byte that does not convert becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, const char* charset) {
    const ToUtf8Converter cd(charset);
    // Where the system lacks the charset, the bytes are passed on unconverted.
    if (!cd.Valid())
        return std::string(bytes);
    std::string in(bytes);
    std::string result;
    char* inPtr = in.data();
    size_t inLeft = in.size();
    while (inLeft > 0) {
        std::array<char, 256> out;
        char* outPtr = out.data();
        size_t outLeft = out.size();
        const size_t done = iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(out.data(), size_t(outPtr - out.data()));
        // A full output buffer also ends in an error, but has produced output, so the loop just
        // goes on. An error without output means the input is stuck at a bad or cut-off character;
        // skipping one byte guarantees progress.
        if (done == size_t(-1) && outLeft == out.size()) {
            result += "\xEF\xBF\xBD";
            ++inPtr;
            --inLeft;
        }
    }
    return result;
}

uint32_t ReadLe(const uint8_t* p, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

struct NameParts {
    std::string folder; // UTF-8, "/" between folders, trailing "/" when not empty
    std::string file;
};

std::string FolderText(std::string_view bytes, uint8_t osType) {
    std::string folder;
    size_t start = 0;
    // Parts are split at 0xFF before decoding, which would take that byte for text. Empty parts
    // vanish: a, FF, FF, b gives a/b/.
    while (start <= bytes.size()) {
        size_t end = bytes.find('\xFF', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        if (end > start)
            folder += LhaNameText(bytes.substr(start, end - start), osType) + "/";
        start = end + 1;
    }
    return folder;
}

// UTF-16LE folder names end each with U+FFFF.
std::string Utf16FolderText(std::string_view bytes) {
    std::string folder;
    for (size_t start = 0; start + 1 < bytes.size();) {
        // Steps of two keep the search on whole code units: the bytes 61 FF FF 30 are two
        // characters, not an end mark. An odd last byte is ignored.
        size_t end = start;
        while (end + 1 < bytes.size() && !(bytes[end] == '\xFF' && bytes[end + 1] == '\xFF'))
            end += 2;
        if (end > start)
            folder += ToUtf8(bytes.substr(start, end - start), "UTF-16LE") + "/";
        start = end + 2;
    }
    return folder;
}

// Walks the extended headers from Pos; Width is the size field's width.
void ReadExtensions(const uint8_t* raw, size_t size, size_t pos, size_t next, size_t width,
                    uint8_t osType, NameParts& parts) {
    // The size covers the type byte, the data and the size field of the following header, which
    // comes last: with 8 and a width of 2, five bytes are data. A size not above the width ends
    // the chain; it would also make the data length wrap around. Each round moves forward, so the
    // walk ends.
    while (next > width && pos + next <= size) {
        const uint8_t* header = raw + pos;
        const std::string_view data(reinterpret_cast<const char*>(header + 1), next - 1 - width);
        if (header[0] == ExtFileName)
            parts.file = LhaNameText(data, osType);
        else if (header[0] == ExtFolder)
            parts.folder = FolderText(data, osType);
        else if (header[0] == ExtFileNameUtf16)
            parts.file = ToUtf8(data, "UTF-16LE");
        else if (header[0] == ExtFolderUtf16)
            parts.folder = Utf16FolderText(data);
        pos += next;
        next = ReadLe(raw + pos - width, width);
    }
}

std::string Joined(NameParts parts) {
    std::string name = parts.folder + parts.file;
    // Backslashes are replaced only after decoding, because in CP932 the byte 0x5C can be the
    // second half of a character.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

} // namespace

std::string LhaNameText(std::string_view bytes, uint8_t osType) {
    // UTF-8 is accepted only for the system type U and only when valid; a lone B1 is not, and is
    // read as CP932 even there.
    if (IsAscii(bytes) || (osType == 'U' && IsValidUtf8(bytes)))
        return std::string(bytes);
    return ToUtf8(bytes, "CP932");
}

std::string LhaStoredName(const uint8_t* raw, size_t size, uint8_t level, uint8_t osType) {
    NameParts parts;
    // The size is tested before raw[21], the name's length, is read; the name itself starts at 22.
    if (level <= 1 && size >= 22 && size_t(22 + raw[21]) <= size) {
        parts.file =
            LhaNameText(std::string_view(reinterpret_cast<const char*>(raw + 22), raw[21]), osType);
        // The length in raw[0] leaves out the first two bytes. With 30 there, the extended headers
        // start at 32 and the size of the first stands at 30 and 31.
        const size_t base = size_t(raw[0]) + 2;
        if (level == 1 && base <= size && base >= 2)
            ReadExtensions(raw, size, base, ReadLe(raw + base - 2, 2), 2, osType, parts);
    } else if (level == 2 && size >= 26) {
        ReadExtensions(raw, size, 26, ReadLe(raw + 24, 2), 2, osType, parts);
    } else if (level == 3 && size >= 32) {
        // Level 3 has size fields of four bytes, so the same walk runs with a greater width.
        ReadExtensions(raw, size, 32, ReadLe(raw + 28, 4), 4, osType, parts);
    }
    return Joined(std::move(parts));
}

// The running value goes in and comes out, so data may be fed in pieces with the same result as at
// once. Starting from 0, the text 123456789 gives 0xBB3D.
uint16_t LhaCrc16(uint16_t crc, const char* data, size_t size) {
    // The table is built once, on the first call; each entry is the effect of eight single-bit
    // steps, lowest bit first.
    static const auto table = [] {
        std::array<uint16_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
            entries[i] = uint16_t(value);
        }
        return entries;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = uint16_t((crc >> 8) ^ table[(crc ^ uint8_t(data[i])) & 0xFF]);
    return crc;
}

} // namespace quillet::archiver
