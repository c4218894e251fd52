/*
 * Scans the stream as a flat run of records, each an 8-byte header and a body, and collects the
 * bodies of the two text record types, adding a newline after each.
 */
#include "SlideText.h"

#include <cstdint>

namespace xdoc2txt {

namespace {

constexpr std::uint16_t MainMaster = 0x03F8;
constexpr std::uint16_t TextCharsAtom = 0x0FA0; // UTF-16LE
constexpr std::uint16_t TextBytesAtom = 0x0FA8; // the low bytes of UTF-16 characters
constexpr int HeaderSize = 8;

struct RecordHeader {
    bool container;
    std::uint16_t type;
    std::uint32_t length;
};

// Fields are little-endian and built byte by byte, so the host's byte order does not matter. The
// low four bits are all set for a container: 0F 00 F8 03 is a container of type 0x03F8.
RecordHeader HeaderAt(const unsigned char* p) {
    const std::uint16_t verInstance = std::uint16_t(p[0] | (p[1] << 8));
    return {(verInstance & 0x0F) == 0x0F, std::uint16_t(p[2] | (p[3] << 8)),
            std::uint32_t(p[4] | (p[5] << 8) | (p[6] << 16) | (std::uint32_t(p[7]) << 24))};
}

// Text records use a carriage return between paragraphs and 0x0B inside one.
QString Paragraphs(QString text) {
    text.replace(u'\r', u'\n');
    text.replace(QChar(0x0B), u'\n');
    return text;
}

} // namespace

QString SlideShowText(QByteArrayView stream) {
    const auto* data = reinterpret_cast<const unsigned char*>(stream.data());
    const qsizetype size = stream.size();
    QString out;
    qsizetype pos = 0;
    while (pos + HeaderSize <= size) {
        const RecordHeader h = HeaderAt(data + pos);
        const qsizetype body = pos + HeaderSize;
        // Limits a length that runs past the end, so a cut-off last record still gives the text it
        // has and pos never passes size.
        const qsizetype length = std::min<qsizetype>(h.length, size - body);
        // Containers are stepped into, except the masters, which are stepped over.
        if (h.container && h.type != MainMaster) {
            // Moves past the header only, so the children are read next as ordinary records,
            // without recursion; the container's own length is not needed.
            pos = body;
            continue;
        }
        if (h.type == TextCharsAtom) {
            out += Paragraphs(QString::fromUtf16(
                reinterpret_cast<const char16_t*>(stream.data() + body), length / 2));
            out += u'\n';
        } else if (h.type == TextBytesAtom) {
            out += Paragraphs(QString::fromLatin1(stream.data() + body, length));
            out += u'\n';
        }
        pos = body + length;
    }
    return out;
}

} // namespace xdoc2txt
