/*
 * Reads the directory and single streams of a compound file by following chains of sector numbers.
 * The Reader constructor takes the sector size and the table positions from the header; directory
 * then lists the entries, and readStream picks the regular or the small-sector route by size. Next
 * links are read from the file as they are needed instead of loading the whole allocation table.
 * Chain walks are bounded by the file's size, so a loop ends in a ReadError. Both public readers
 * open the file anew and keep nothing afterwards.
 */
#include "CompoundFile.h"

#include "EntryName.h"
#include "ReadError.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace xdoc2txt {

namespace {

constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
// Numbers above this are markers such as EndOfChain, so a walk goes on while the number is no
// larger.
constexpr std::uint32_t LastRegular = 0xFFFFFFFA;
// A directory longer than this is a loop in a damaged file, not a real one.
constexpr int MaxDirectorySectors = 1 << 16;
constexpr std::uint32_t HeaderFatEntries = 109;
constexpr std::uint32_t MiniSectorSize = 64;
// A stream of 4096 bytes or more has its own regular sectors; a smaller one lies in the mini
// stream.
constexpr std::uint64_t MiniStreamCutoff = 4096;
// Small streams live in one mini stream; these bound it in a damaged file.
constexpr std::uint32_t MaxMiniFatSectors = 4096;
constexpr std::uint32_t MaxMiniStream = 64u << 20;

// For a stream, start is a regular or a mini sector number depending on size. For the root, start
// and size describe the mini stream itself.
struct Entry {
    QString name;
    int type; // 1 storage, 2 stream, 5 root
    std::uint32_t start;
    std::uint32_t size;
};

// Built byte by byte, so the result depends neither on the host's byte order nor on alignment.
std::uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (std::uint32_t(u[3]) << 24);
}

std::uint16_t Le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | (u[1] << 8));
}

class Reader {
public:
    explicit Reader(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_)
            throw ReadError("cannot open the file");
        char header[512];
        if (!in_.read(header, sizeof header))
            throw ReadError("the compound file is truncated");
        const int shift = Le16(header + 0x1E);
        // The two accepted shifts give sectors of 512 and 4096 bytes.
        if (shift != 9 && shift != 12)
            throw ReadError("the compound file is corrupt");
        sectorSize_ = 1u << shift;
        in_.seekg(0, std::ios::end);
        // A chain visits a sector once: one longer than the file has sectors loops.
        chainLimit_ = std::uint64_t(std::max<std::streamoff>(in_.tellg(), 0)) / sectorSize_;
        firstDirectory_ = Le32(header + 0x30);
        firstMiniFat_ = Le32(header + 0x3C);
        miniFatSectors_ = std::min<std::uint32_t>(Le32(header + 0x40), MaxMiniFatSectors);
        // Comes last because it may read sectors, which needs sectorSize_ and chainLimit_ already
        // set.
        readFatSectors(header);
    }

    std::vector<Entry> directory() {
        std::vector<Entry> entries;
        std::uint32_t sector = firstDirectory_;
        for (std::uint64_t n = 0; sector <= LastRegular; ++n) {
            if (n >= MaxDirectorySectors || n >= chainLimit_)
                throw ReadError("the compound file is corrupt");
            const std::vector<char> data = readSector(sector);
            // Entries are 128 bytes each, four to a 512-byte sector.
            for (std::size_t off = 0; off + 128 <= data.size(); off += 128)
                addEntry(data.data() + off, entries);
            sector = nextSector(sector);
        }
        return entries;
    }

    // A chain of regular sectors, or of the mini stream's small sectors.
    QByteArray readChain(std::uint32_t sector, std::uint64_t size, const QByteArray* mini) {
        const std::uint32_t unit = mini ? MiniSectorSize : sectorSize_;
        // The mini stream cannot hold a longer chain than it has whole small sectors.
        const std::uint64_t limit = mini ? std::uint64_t(mini->size()) / unit : chainLimit_;
        QByteArray out;
        for (std::uint64_t n = 0; std::uint64_t(out.size()) < size && sector <= LastRegular; ++n) {
            if (n >= limit)
                throw ReadError("the compound file is corrupt");
            if (mini) {
                // A small sector must lie whole inside the mini stream, or mid would silently
                // return fewer bytes.
                if (qsizetype(sector + 1) * unit > mini->size())
                    throw ReadError("the compound file is corrupt");
                out.append(mini->mid(qsizetype(sector) * unit, unit));
            } else {
                const std::vector<char> data = readSector(sector);
                out.append(data.data(), qsizetype(data.size()));
            }
            sector = mini ? nextMiniSector(sector) : nextSector(sector);
        }
        if (std::uint64_t(out.size()) < size)
            throw ReadError("the compound file is truncated");
        // Whole sectors were appended, so the tail goes: 700 bytes in 512-byte sectors are read as
        // 1024 and cut back.
        out.truncate(qsizetype(size));
        return out;
    }

    QByteArray readStream(const Entry& e, const Entry& root) {
        if (e.size >= MiniStreamCutoff)
            return readChain(e.start, e.size, nullptr);
        if (root.size > MaxMiniStream)
            throw ReadError("the compound file is corrupt");
        // The mini stream is itself stored in regular sectors, starting at the root entry, so it
        // is read first and then searched for the small stream.
        const QByteArray mini = readChain(root.start, root.size, nullptr);
        return readChain(e.start, e.size, &mini);
    }

private:
    // Collects the numbers of the sectors that hold the allocation table. The header lists up to
    // 109 of them; further ones come from a chain of sectors whose last four bytes link to the
    // next, so a 512-byte sector adds 127.
    void readFatSectors(const char* header) {
        const std::uint32_t count = Le32(header + 0x2C);
        for (std::uint32_t i = 0; i < HeaderFatEntries && fat_.size() < count; ++i)
            fat_.push_back(Le32(header + 0x4C + 4 * i));
        std::uint32_t difat = Le32(header + 0x44);
        const std::uint32_t perSector = sectorSize_ / 4 - 1;
        for (std::uint64_t n = 0; fat_.size() < count && difat <= LastRegular; ++n) {
            if (n >= MaxDirectorySectors || n >= chainLimit_)
                throw ReadError("the compound file is corrupt");
            const std::vector<char> data = readSector(difat);
            for (std::uint32_t i = 0; i < perSector && fat_.size() < count; ++i)
                fat_.push_back(Le32(data.data() + 4 * i));
            difat = Le32(data.data() + 4 * perSector);
        }
    }

    std::vector<char> readSector(std::uint32_t sector) {
        std::vector<char> data(sectorSize_);
        // An earlier failed read would make the seek fail too, so the stream state is reset first.
        in_.clear();
        // The header takes up the first sector's space, so sector 0 starts one sector size into
        // the file.
        in_.seekg(std::streamoff(sector + 1) * sectorSize_);
        if (!in_.read(data.data(), sectorSize_))
            throw ReadError("the compound file is truncated");
        return data;
    }

    // Reads one four-byte link. With 512-byte sectors there are 128 links to a table sector, so
    // the link of sector 300 is in table sector 2, at byte 176.
    std::uint32_t nextSector(std::uint32_t sector) {
        const std::uint32_t perSector = sectorSize_ / 4;
        const std::uint32_t index = sector / perSector;
        if (index >= fat_.size())
            throw ReadError("the compound file is corrupt");
        char entry[4];
        in_.clear();
        in_.seekg(std::streamoff(fat_[index] + 1) * sectorSize_ + 4 * (sector % perSector));
        if (!in_.read(entry, 4))
            throw ReadError("the compound file is truncated");
        return Le32(entry);
    }

    std::uint32_t nextMiniSector(std::uint32_t sector) {
        // Loaded on first use and kept for the rest of the chain. The null argument makes
        // readChain follow regular sectors, so it does not come back here.
        if (miniFat_.isEmpty())
            miniFat_ =
                readChain(firstMiniFat_, std::uint64_t(miniFatSectors_) * sectorSize_, nullptr);
        if (qsizetype(sector) * 4 + 4 > miniFat_.size())
            throw ReadError("the compound file is corrupt");
        return Le32(miniFat_.data() + 4 * sector);
    }

    static void addEntry(const char* entry, std::vector<Entry>& entries) {
        const std::uint16_t bytes = Le16(entry + 0x40);
        const int type = entry[0x42];
        // Unused slots and damaged name lengths are dropped without failing the whole directory.
        if ((type != 1 && type != 2 && type != 5) || bytes < 2 || bytes > 64)
            return;
        // The length counts bytes including the two-byte terminator, so 10 means a name of four
        // characters.
        entries.push_back(
            {QString::fromUtf16(reinterpret_cast<const char16_t*>(entry), bytes / 2 - 1), type,
             Le32(entry + 0x74), Le32(entry + 0x78)});
    }

    std::ifstream in_;
    std::uint32_t sectorSize_ = 512;
    std::uint64_t chainLimit_ = 0;
    std::uint32_t firstDirectory_ = EndOfChain;
    std::uint32_t firstMiniFat_ = EndOfChain;
    std::uint32_t miniFatSectors_ = 0;
    QByteArray miniFat_;
    std::vector<std::uint32_t> fat_;
};

} // namespace

// A head shorter than the eight signature bytes does not match.
bool IsCompoundFile(QByteArrayView head) {
    return head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

QStringList CompoundStreamNames(const std::string& path) {
    Reader reader(path);
    QStringList names;
    for (const Entry& e : reader.directory()) {
        // The root is left out; storages and streams are listed together by bare name, without
        // their parent.
        if (e.type != 5)
            names.append(e.name);
    }
    return names;
}

QByteArray CompoundStream(const std::string& path, const QString& name, qsizetype cap) {
    Reader reader(path);
    const std::vector<Entry> entries = reader.directory();
    const auto root =
        std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.type == 5; });
    // The first match in directory order wins, wherever the stream is nested.
    const auto it = std::find_if(entries.begin(), entries.end(), [&name](const Entry& e) {
        return e.type == 2 && SameEntryName(e.name, name);
    });
    if (it == entries.end() || root == entries.end())
        throw ReadError("the compound file has no stream " + name.toStdString());
    // Checked against the directory's size before any of the stream is read, so an oversized one
    // costs no memory.
    if (qsizetype(it->size) > cap)
        throw ReadError("a stream of the compound file is too large");
    return reader.readStream(*it, *root);
}

} // namespace xdoc2txt
