#pragma once
// Members of a zip container, read through libarchive with caps on their
// uncompressed size, so a zip bomb is refused instead of expanded.

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

namespace xdoc2txt {

// Caps for one member: never past Absolute, and past Ratio only while it stays
// within Ratio times the container's own size. For all the members one
// document reads, however often it names them: never past Total bytes, and no
// more than Visits entries looked at (each read opens the container and goes
// through its entries), so that a part named a thousand times, or a thousand
// parts read one by one from a container of a hundred thousand, end in an error
// rather than in minutes of work.
struct ZipCaps {
    std::int64_t absolute = 256LL << 20;
    std::int64_t ratio = 16LL << 20;
    std::int64_t factor = 1000;
    std::int64_t total = 256LL << 20;
    std::int64_t visits = 16LL << 20;
};

// The most one member of a container of ContainerSize bytes may expand to.
std::int64_t MemberCap(std::int64_t containerSize, const ZipCaps& caps);

// Receives a member's bytes block by block.
using ChunkSink = std::function<void(const char* data, std::size_t size)>;

class ZipMembers {
public:
    // Throws ReadError when Path is not a readable zip.
    explicit ZipMembers(std::string path, ZipCaps caps = {});

    const QStringList& names() const { return names_; }
    bool contains(const QString& name) const { return names_.contains(name); }

    // Streams the member into Sink; throws ReadError when it is missing, corrupt,
    // encrypted, larger than the cap, or past what all reads together may take.
    void read(const QString& name, const ChunkSink& sink) const;
    // The whole member; for small parts such as manifests.
    QByteArray readAll(const QString& name) const;

private:
    std::string path_;
    ZipCaps caps_;
    std::int64_t cap_ = 0;
    QStringList names_;
    mutable std::int64_t expanded_ = 0; // by every read so far
    mutable std::int64_t visited_ = 0;
};

} // namespace xdoc2txt
