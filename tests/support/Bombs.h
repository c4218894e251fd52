#pragma once
// Archives whose members expand to gigabytes of zeros from a few kilobytes or
// megabytes on disk, made in well under a second: the compressed form of a
// stretch of zeros is written once and repeated, never compressed at full
// length.
//
// - DeflatedZeros: a raw deflate stream of N bytes of zeros (zlib, loaded as
//   the system's libz.so.1, makes one 16 MiB chunk ending at a full flush;
//   the stream repeats it), about 1 byte per 1000.
// - Bzip2Zeros: a bzip2 stream of N bytes of zeros (libarchive's writer makes
//   one full block; the stream repeats its bits), a few bytes per 45 MB.
// - A ZIP64 archive of one deflated member, a 7z archive of one bzip2 member,
//   both written by hand.

#include "platform/SharedLibrary.h"
#include "support/ArchiveBuilder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace quillet::test {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = KiB * 1024;
constexpr qint64 GiB = MiB * 1024;

// ---- CRC-32 (zip, 7z, bzip2's own is different and lives below).

inline quint32 Crc32(quint32 crc, const char* data, qint64 size) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline quint32 Crc32(const QByteArray& data) {
    return Crc32(0, data.constData(), data.size());
}

// ---- Deflate, through the system's zlib.

class Zlib {
public:
    Zlib() : lib_("libz.so.1") {
        init_ = lib_.Symbol<decltype(init_)>("deflateInit2_");
        deflate_ = lib_.Symbol<decltype(deflate_)>("deflate");
        end_ = lib_.Symbol<decltype(end_)>("deflateEnd");
        crc32_ = lib_.Symbol<decltype(crc32_)>("crc32");
        combine_ = lib_.Symbol<decltype(combine_)>("crc32_combine");
    }
    bool Loaded() const { return init_ && deflate_ && end_ && crc32_ && combine_; }

    // Chunk bytes of Fill as raw deflate blocks that end at a full flush: the
    // result may be repeated, and each copy decodes to Chunk more of them.
    QByteArray FlushedZeros(qint64 chunk, char fill = '\0') const {
        return Flushed(QByteArray(chunk, fill));
    }
    QByteArray Flushed(const QByteArray& data) const {
        z_stream s{};
        if (init_(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY, ZLIB_VERSION, int(sizeof s)) !=
            Z_OK)
            return {};
        QByteArray in = data;
        const qint64 chunk = data.size();
        QByteArray out(qMax<qint64>(chunk / 100, qMin<qint64>(chunk, MiB) * 2) + 4096, '\0');
        s.next_in = reinterpret_cast<Bytef*>(in.data());
        s.avail_in = uInt(in.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        const int r = deflate_(&s, Z_FULL_FLUSH);
        out.truncate(out.size() - qsizetype(s.avail_out));
        end_(&s);
        return r == Z_OK && s.avail_in == 0 ? out : QByteArray();
    }

    quint32 Crc(const QByteArray& data) const {
        return quint32(
            crc32_(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    }
    quint32 Combine(quint32 first, quint32 second, qint64 secondSize) const {
        return quint32(combine_(first, second, z_off_t(secondSize)));
    }

    // The CRC-32 of Size bytes of Fill.
    quint32 ZerosCrc(qint64 size, char fill = '\0') const {
        const QByteArray block(MiB, fill);
        const uLong blockCrc =
            crc32_(0, reinterpret_cast<const Bytef*>(block.constData()), uInt(block.size()));
        uLong crc = 0;
        qint64 left = size;
        for (; left >= MiB; left -= MiB)
            crc = combine_(crc, blockCrc, MiB);
        if (left > 0)
            crc = combine_(crc,
                           crc32_(0, reinterpret_cast<const Bytef*>(block.constData()), uInt(left)),
                           z_off_t(left));
        return quint32(crc);
    }

private:
    SharedLibrary lib_;
    int (*init_)(z_streamp, int, int, int, int, int, const char*, int) = nullptr;
    int (*deflate_)(z_streamp, int) = nullptr;
    int (*end_)(z_streamp) = nullptr;
    uLong (*crc32_)(uLong, const Bytef*, uInt) = nullptr;
    uLong (*combine_)(uLong, uLong, z_off_t) = nullptr;
};

namespace bomb_detail {

inline void Le16(QByteArray& out, quint64 v) {
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void Le32(QByteArray& out, quint64 v) {
    Le16(out, v & 0xFFFF);
    Le16(out, (v >> 16) & 0xFFFF);
}
inline void Le64(QByteArray& out, quint64 v) {
    Le32(out, v & 0xFFFFFFFFu);
    Le32(out, v >> 32);
}

} // namespace bomb_detail

struct ZipBomb {
    ZipBomb(qint64 size, bool honest) : size(size), honest(honest) {}
    qint64 size = 0;    // what the member expands to, Prefix not counted
    bool honest = true; // its sizes as they are (ZIP64); else it says 1000 bytes
    qint64 chunk = 16 * MiB;
    char fill = '\0';  // the byte repeated
    QByteArray prefix; // the member's first bytes, before the repeated ones
    // Small members stored before the bomb: name, data.
    std::vector<std::pair<QByteArray, QByteArray>> before;
};

namespace bomb_detail {

// A local header and the matching central directory entry.
struct ZipEntry {
    QByteArray name;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 packed = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

inline QByteArray LocalHeader(const ZipEntry& e) {
    const bool zip64 = e.size > 0xFFFFFFFEu;
    QByteArray h;
    Le32(h, 0x04034b50);
    Le16(h, 45);
    Le16(h, 0);
    Le16(h, e.method);
    Le16(h, 0x6000);
    Le16(h, 0x5A21);
    Le32(h, e.crc);
    Le32(h, zip64 ? 0xFFFFFFFFu : e.packed);
    Le32(h, zip64 ? 0xFFFFFFFFu : e.size);
    Le16(h, quint64(e.name.size()));
    Le16(h, zip64 ? 20 : 0);
    h.append(e.name);
    if (zip64) {
        Le16(h, 0x0001);
        Le16(h, 16);
        Le64(h, e.size);
        Le64(h, e.packed);
    }
    return h;
}

inline QByteArray CentralEntry(const ZipEntry& e) {
    const bool zip64 = e.size > 0xFFFFFFFEu;
    QByteArray h;
    Le32(h, 0x02014b50);
    Le16(h, 45 | (3 << 8));
    Le16(h, 45);
    Le16(h, 0);
    Le16(h, e.method);
    Le16(h, 0x6000);
    Le16(h, 0x5A21);
    Le32(h, e.crc);
    Le32(h, e.packed);
    Le32(h, zip64 ? 0xFFFFFFFFu : e.size);
    Le16(h, quint64(e.name.size()));
    Le16(h, zip64 ? 12 : 0);
    Le16(h, 0); // comment
    Le16(h, 0); // disk
    Le16(h, 0); // internal attributes
    Le32(h, quint64(0100644) << 16);
    Le32(h, e.offset);
    h.append(e.name);
    if (zip64) {
        Le16(h, 0x0001);
        Le16(h, 8);
        Le64(h, e.size);
    }
    return h;
}

} // namespace bomb_detail

// A ZIP whose last member Name is Bomb.prefix and Bomb.size bytes of
// Bomb.fill, deflated, after the small stored members of Bomb.before; false
// when zlib cannot be loaded or the file not written. The data is written as
// it is made.
inline bool WriteZipBomb(const QString& path, const QByteArray& name, const ZipBomb& bomb) {
    using namespace bomb_detail;
    const Zlib zlib;
    if (!zlib.Loaded())
        return false;
    const QByteArray head = bomb.prefix.isEmpty() ? QByteArray() : zlib.Flushed(bomb.prefix);
    const QByteArray chunk = zlib.FlushedZeros(bomb.chunk, bomb.fill);
    if (chunk.isEmpty() || (!bomb.prefix.isEmpty() && head.isEmpty()))
        return false;
    const qint64 copies = bomb.size / bomb.chunk;
    const qint64 rest = bomb.size % bomb.chunk;
    const QByteArray tail = rest ? zlib.FlushedZeros(rest, bomb.fill) : QByteArray();
    const QByteArray last("\x03\x00", 2); // an empty final block

    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    std::vector<ZipEntry> entries;
    for (const auto& [memberName, data] : bomb.before) {
        ZipEntry e{memberName,        0, Crc32(data), quint64(data.size()), quint64(data.size()),
                   quint64(out.pos())};
        out.write(LocalHeader(e));
        out.write(data);
        entries.push_back(e);
    }
    ZipEntry e;
    e.name = name;
    e.method = 8;
    e.packed = quint64(head.size() + copies * chunk.size() + tail.size() + last.size());
    const qint64 told = bomb.honest ? bomb.prefix.size() + bomb.size : 1000;
    e.size = quint64(told);
    const qint64 fillPart = qMax<qint64>(told - bomb.prefix.size(), 0);
    e.crc = zlib.Combine(zlib.Crc(bomb.prefix.left(told)), zlib.ZerosCrc(fillPart, bomb.fill),
                         fillPart);
    e.offset = quint64(out.pos());
    out.write(LocalHeader(e));
    out.write(head);
    for (qint64 i = 0; i < copies; ++i)
        if (out.write(chunk) != chunk.size())
            return false;
    out.write(tail);
    out.write(last);
    entries.push_back(e);

    const qint64 centralAt = out.pos();
    QByteArray central;
    for (const ZipEntry& entry : entries)
        central.append(CentralEntry(entry));
    QByteArray end;
    Le32(end, 0x06054b50);
    Le16(end, 0);
    Le16(end, 0);
    Le16(end, quint64(entries.size()));
    Le16(end, quint64(entries.size()));
    Le32(end, quint64(central.size()));
    Le32(end, quint64(centralAt));
    Le16(end, 0);
    return out.write(central) == central.size() && out.write(end) == end.size();
}

// ---- bzip2: one block of zeros, its bits repeated.

class BitWriter {
public:
    void Bits(quint64 value, int count) {
        for (int i = count - 1; i >= 0; --i)
            Bit(int((value >> i) & 1));
    }
    void Bit(int b) {
        current_ = uchar((current_ << 1) | b);
        if (++filled_ == 8) {
            bytes_.append(char(current_));
            current_ = 0;
            filled_ = 0;
        }
    }
    QByteArray Finish() {
        while (filled_ != 0)
            Bit(0);
        return bytes_;
    }

private:
    QByteArray bytes_;
    uchar current_ = 0;
    int filled_ = 0;
};

inline int BitAt(const QByteArray& bytes, qint64 bit) {
    return (uchar(bytes[bit / 8]) >> (7 - bit % 8)) & 1;
}

inline quint64 BitsAt(const QByteArray& bytes, qint64 bit, int count) {
    quint64 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 1) | quint64(BitAt(bytes, bit + i));
    return v;
}

struct Bzip2Block {
    QByteArray bits; // the block from its magic to the next one, a bit per byte
    quint32 crc = 0;
    qint64 zeros = 0; // what it decodes to
};

// Compressed bytes of Size zeros through libarchive's bzip2 writer.
inline QByteArray Bzip2OfZeros(qint64 size) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_raw(a.get());
    archive_write_add_filter_bzip2(a.get());
    archive_write_set_bytes_in_last_block(a.get(), 1);
    QByteArray out(1 << 20, '\0');
    size_t used = 0;
    if (archive_write_open_memory(a.get(), out.data(), size_t(out.size()), &used) != ARCHIVE_OK)
        return {};
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_set_pathname(e.get(), "zeros");
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_size(e.get(), size);
    archive_write_header(a.get(), e.get());
    const QByteArray block(MiB, '\0');
    for (qint64 left = size; left > 0; left -= block.size())
        archive_write_data(a.get(), block.constData(), size_t(qMin<qint64>(left, block.size())));
    archive_write_close(a.get());
    out.truncate(qsizetype(used));
    return out;
}

// How many bytes a bzip2 stream decodes to; -1 when it cannot be read.
inline qint64 Bzip2Length(const QByteArray& stream) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_format_raw(a.get());
    if (archive_read_open_memory(a.get(), stream.constData(), size_t(stream.size())) != ARCHIVE_OK)
        return -1;
    archive_entry* e = nullptr;
    if (archive_read_next_header(a.get(), &e) != ARCHIVE_OK)
        return -1;
    qint64 total = 0;
    QByteArray buffer(MiB, '\0');
    for (la_ssize_t n; (n = archive_read_data(a.get(), buffer.data(), size_t(buffer.size()))) > 0;)
        total += n;
    return total;
}

constexpr quint64 Bzip2BlockMagic = 0x314159265359ull;
constexpr quint64 Bzip2EndMagic = 0x177245385090ull;

inline QByteArray Bzip2Stream(const Bzip2Block& block, qint64 copies) {
    BitWriter w;
    for (const char c : QByteArray("BZh9"))
        w.Bits(uchar(c), 8);
    quint32 combined = 0;
    for (qint64 i = 0; i < copies; ++i) {
        for (const char bit : block.bits)
            w.Bit(bit);
        combined = ((combined << 1) | (combined >> 31)) ^ block.crc;
    }
    w.Bits(Bzip2EndMagic, 48);
    w.Bits(combined, 32);
    return w.Finish();
}

// The first full block of a stream of zeros; an empty block when the stream
// cannot be taken apart.
inline Bzip2Block Bzip2ZerosBlock() {
    const QByteArray stream = Bzip2OfZeros(60 * 1000 * 1000); // more than one block's worth
    Bzip2Block block;
    const qint64 bits = qint64(stream.size()) * 8;
    if (stream.size() < 10 || BitsAt(stream, 32, 48) != Bzip2BlockMagic)
        return block;
    qint64 next = -1;
    for (qint64 at = 33; at + 48 <= bits && next < 0; ++at)
        if (BitsAt(stream, at, 48) == Bzip2BlockMagic)
            next = at;
    if (next < 0)
        return block;
    block.crc = quint32(BitsAt(stream, 32 + 48, 32));
    for (qint64 at = 32; at < next; ++at)
        block.bits.append(char(BitAt(stream, at)));
    block.zeros = Bzip2Length(Bzip2Stream(block, 1));
    if (block.zeros <= 0)
        block.bits.clear();
    return block;
}

// A bzip2 stream of at least Size zeros (whole blocks); empty on failure.
inline QByteArray Bzip2Zeros(qint64 size, qint64* exact = nullptr) {
    static const Bzip2Block block = Bzip2ZerosBlock();
    if (block.bits.isEmpty())
        return {};
    const qint64 copies = (size + block.zeros - 1) / block.zeros;
    if (exact)
        *exact = copies * block.zeros;
    return Bzip2Stream(block, copies);
}

// ---- 7z, written by hand: one member, one folder, one coder.

namespace bomb_detail {

inline void SevenZipNumber(QByteArray& out, quint64 n) {
    for (int extra = 0; extra < 8; ++extra) {
        if (n < (quint64(1) << (7 * (extra + 1)))) {
            const uchar first = uchar((0xFF << (8 - extra)) & 0xFF) | uchar(n >> (8 * extra));
            out.append(char(first));
            for (int i = 0; i < extra; ++i)
                out.append(char((n >> (8 * i)) & 0xFF));
            return;
        }
    }
    out.append(char(0xFF));
    Le64(out, n);
}

} // namespace bomb_detail

struct SevenZipFile {
    QString name;
    qint64 size = 0;
};

// A 7z archive of Files, one solid folder that Coder (its method id, e.g.
// "\x04\x02\x02" for bzip2) decodes from Packed to the files one after the
// other; their sizes must add up to what Packed decodes to.
inline QByteArray SevenZipBytes(const std::vector<SevenZipFile>& files, const QByteArray& coder,
                                const QByteArray& packed) {
    using namespace bomb_detail;
    qint64 total = 0;
    for (const SevenZipFile& f : files)
        total += f.size;
    QByteArray h;
    h.append(char(0x01)); // header
    h.append(char(0x04)); // main streams
    h.append(char(0x06)); // pack info
    SevenZipNumber(h, 0);
    SevenZipNumber(h, 1);
    h.append(char(0x09));
    SevenZipNumber(h, quint64(packed.size()));
    h.append(char(0x00));
    h.append(char(0x07)); // unpack info
    h.append(char(0x0B));
    SevenZipNumber(h, 1);
    h.append(char(0x00));
    SevenZipNumber(h, 1); // coders
    h.append(char(coder.size()));
    h.append(coder);
    h.append(char(0x0C));
    SevenZipNumber(h, quint64(total));
    h.append(char(0x00));
    h.append(char(0x08)); // sub-streams: the files of the folder
    h.append(char(0x0D));
    SevenZipNumber(h, quint64(files.size()));
    h.append(char(0x09));
    for (size_t i = 0; i + 1 < files.size(); ++i)
        SevenZipNumber(h, quint64(files[i].size));
    h.append(char(0x00));
    h.append(char(0x00));
    h.append(char(0x05)); // files
    SevenZipNumber(h, quint64(files.size()));
    h.append(char(0x11)); // names
    QByteArray names(1, '\0');
    for (const SevenZipFile& f : files) {
        for (const QChar c : f.name)
            Le16(names, c.unicode());
        Le16(names, 0);
    }
    SevenZipNumber(h, quint64(names.size()));
    h.append(names);
    h.append(char(0x00));
    h.append(char(0x00));

    QByteArray start;
    Le64(start, quint64(packed.size())); // the header follows the packed data
    Le64(start, quint64(h.size()));
    Le32(start, Crc32(h));
    QByteArray file("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    Le32(file, Crc32(start));
    return file + start + packed + h;
}

// Bzip2's method id in 7z.
inline QByteArray SevenZipBzip2() {
    return QByteArray("\x04\x02\x02", 3);
}

// ---- A tar under bzip2 whose middle member is gigabytes of zeros.

// A ustar header of a regular file.
inline QByteArray TarHeader(const QByteArray& name, qint64 size) {
    QByteArray h(512, '\0');
    std::memcpy(h.data(), name.constData(), size_t(qMin<qsizetype>(name.size(), 100)));
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    const QByteArray octal = QByteArray::number(size, 8).rightJustified(11, '0');
    std::memcpy(h.data() + 124, octal.constData(), 11);
    std::memcpy(h.data() + 136, "14750000000", 11);
    h[156] = '0';
    std::memcpy(h.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (const char c : h)
        sum += uchar(c);
    const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0');
    std::memcpy(h.data() + 148, checksum.constData(), 6);
    h[154] = '\0';
    return h;
}

inline QByteArray TarMember(const QByteArray& name, const QByteArray& data) {
    QByteArray m = TarHeader(name, data.size()) + data;
    return m + QByteArray((512 - m.size() % 512) % 512, '\0');
}

inline QByteArray Bzip2Of(const QByteArray& data) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_raw(a.get());
    archive_write_add_filter_bzip2(a.get());
    archive_write_set_bytes_in_last_block(a.get(), 1);
    QByteArray out(data.size() + (1 << 16), '\0');
    size_t used = 0;
    archive_write_open_memory(a.get(), out.data(), size_t(out.size()), &used);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_set_pathname(e.get(), "data");
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_size(e.get(), data.size());
    archive_write_header(a.get(), e.get());
    archive_write_data(a.get(), data.constData(), size_t(data.size()));
    archive_write_close(a.get());
    out.truncate(qsizetype(used));
    return out;
}

// a.txt, then Name holding at least Size zeros, then b.txt: a tar compressed as
// three bzip2 streams one after the other, as bzip2 itself reads them.
inline QByteArray TarBz2WithZerosBetween(const QByteArray& name, qint64 size) {
    qint64 exact = 0;
    const QByteArray zeros = Bzip2Zeros(size, &exact);
    if (zeros.isEmpty())
        return {};
    const QByteArray head = TarMember("a.txt", "before\n") + TarHeader(name, exact);
    const QByteArray tail = QByteArray((512 - exact % 512) % 512, '\0') +
                            TarMember("b.txt", "after\n") + QByteArray(1024, '\0');
    return Bzip2Of(head) + zeros + Bzip2Of(tail);
}

// ---- Archives of very many members.

// A ZIP of Count empty files stored as "f0000000.txt" and on; false when it
// cannot be written.
inline bool WriteManyMemberZip(const QString& path, int count) {
    using namespace bomb_detail;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray central;
    QByteArray block;
    for (int i = 0; i < count; ++i) {
        ZipEntry e;
        e.name = "f" + QByteArray::number(i).rightJustified(7, '0') + ".txt";
        e.offset = quint64(out.pos() + block.size());
        block.append(LocalHeader(e));
        central.append(CentralEntry(e));
        if (block.size() > (1 << 20)) {
            out.write(block);
            block.clear();
        }
    }
    out.write(block);
    const qint64 centralAt = out.pos();
    QByteArray end;
    const bool zip64 = count >= 0xFFFF;
    if (zip64) { // the count does not fit the end record
        QByteArray record;
        Le32(record, 0x06064b50);
        Le64(record, 44);
        Le16(record, 45);
        Le16(record, 45);
        Le32(record, 0);
        Le32(record, 0);
        Le64(record, quint64(count));
        Le64(record, quint64(count));
        Le64(record, quint64(central.size()));
        Le64(record, quint64(centralAt));
        Le32(record, 0x07064b50);
        Le32(record, 0);
        Le64(record, quint64(centralAt + central.size()));
        Le32(record, 1);
        end.append(record);
    }
    Le32(end, 0x06054b50);
    Le16(end, 0);
    Le16(end, 0);
    Le16(end, zip64 ? 0xFFFF : quint64(count));
    Le16(end, zip64 ? 0xFFFF : quint64(count));
    Le32(end, quint64(central.size()));
    Le32(end, quint64(centralAt));
    Le16(end, 0);
    return out.write(central) == central.size() && out.write(end) == end.size();
}

// A 7z archive of Count empty files named as WriteManyMemberZip names them: a
// header alone, no data.
inline QByteArray ManyMemberSevenZip(int count) {
    using namespace bomb_detail;
    const QByteArray allSet(qsizetype((count + 7) / 8), char(0xFF));
    QByteArray h;
    h.append(char(0x01)); // header
    h.append(char(0x05)); // files
    SevenZipNumber(h, quint64(count));
    for (const char property : {char(0x0E), char(0x0F)}) { // empty streams, empty files
        h.append(property);
        SevenZipNumber(h, quint64(allSet.size()));
        h.append(allSet);
    }
    QByteArray names(1, '\0');
    names.reserve(qsizetype(count) * 26 + 1);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(7, '0') + ".txt";
        for (const char c : name)
            Le16(names, uchar(c));
        Le16(names, 0);
    }
    h.append(char(0x11));
    SevenZipNumber(h, quint64(names.size()));
    h.append(names);
    h.append(char(0x00));
    h.append(char(0x00));
    QByteArray start;
    Le64(start, 0);
    Le64(start, quint64(h.size()));
    Le32(start, Crc32(h));
    QByteArray file("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    Le32(file, Crc32(start));
    return file + start + h;
}

} // namespace quillet::test
