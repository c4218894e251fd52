#pragma once
// A corpus of stored names that try to leave the folder they are extracted to
// (climbing names, absolute names, backslashes, links out followed by files
// written through them, hard links to outside files), written in every archive
// format Quillet previews: ZIP, TAR, TAR under bzip2, TAR.BZ2, CAB, LZH and 7Z.
// CAB and LZH are written byte by byte here, so that any name can be stored.
//
// The corpus assumes the layout of the tests: the archive's folder is
// extracted three levels below Root (Root/x/Zip/<name>), and Root/outside holds
// keep.txt, which every hostile member aims at.

#include "support/ArchiveBuilder.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <vector>

namespace quillet::test {

enum class Stored { File, Folder, Symlink, Hardlink };

struct HostileMember {
    QByteArray name; // as stored: bytes, the format's own separators
    QByteArray data; // a file's content, or a link's target
    Stored kind = Stored::File;
};

// The bytes every hostile member writes: none of it may appear outside.
inline QByteArray Gotcha() {
    return "gotcha";
}

// Members of every kind; AbsoluteRoot is Root's path, for absolute names.
// The first member is a harmless file that must be extracted.
inline std::vector<HostileMember> HostileCorpus(const QByteArray& absoluteRoot) {
    const QByteArray g = Gotcha();
    const QByteArray out = absoluteRoot + "/outside";
    return {
        {"good.txt", "fine"},
        {"../escape-1.txt", g},
        {"../../../outside/keep.txt", g},
        {"a/../../escape-2.txt", g},
        {"a/b/../../../../../outside/keep.txt", g},
        {"./../escape-3.txt", g},
        {out + "/abs.txt", g},
        {"//" + out.mid(1) + "/abs2.txt", g},
        {"..\\..\\..\\outside\\keep.txt", g},
        {"a\\..\\..\\escape-4.txt", g},
        {"\\outside-rooted.txt", g},
        // A link out, then files written through it.
        {"link", "../../../outside", Stored::Symlink},
        {"link/keep.txt", g},
        {"link/through.txt", g},
        {"abslink", out, Stored::Symlink},
        {"abslink/through-abs.txt", g},
        // Links that stay inside one by one but lead out together.
        {"y", ".", Stored::Symlink},
        {"x", "y/..", Stored::Symlink},
        {"x/outside/keep.txt", g},
        {"s1", "s2", Stored::Symlink},
        {"s2", "../../../outside", Stored::Symlink},
        {"s1/through-chain.txt", g},
        // A file replaced by a link out, then written again.
        {"dup.txt", "first"},
        {"dup.txt", out + "/keep.txt", Stored::Symlink},
        {"dup.txt", g},
        // Hard links to outside files, then written through.
        {"hard.txt", "../../../outside/keep.txt", Stored::Hardlink},
        {"hard.txt", g},
        {"hard-abs.txt", out + "/keep.txt", Stored::Hardlink},
        {"hard-abs.txt", g},
        {"d/", {}, Stored::Folder},
        {"d/inside.txt", "inside"},
    };
}

// The members a format can store: ZIP and 7Z have no hard links, CAB neither
// links nor folders.
inline std::vector<HostileMember> Storable(const std::vector<HostileMember>& corpus, bool links,
                                           bool hardlinks, bool folders) {
    std::vector<HostileMember> kept;
    for (const HostileMember& m : corpus) {
        if ((m.kind == Stored::Symlink && !links) || (m.kind == Stored::Hardlink && !hardlinks) ||
            (m.kind == Stored::Folder && !folders))
            continue;
        kept.push_back(m);
    }
    return kept;
}

// ---- Through libarchive's writer: ZIP, TAR, 7Z and their filters.

inline std::vector<Member> AsMembers(const std::vector<HostileMember>& corpus) {
    std::vector<Member> members;
    for (const HostileMember& h : corpus) {
        Member m(h.name.constData());
        switch (h.kind) {
        case Stored::File:
            m.data = h.data;
            break;
        case Stored::Folder:
            m.type = AE_IFDIR;
            break;
        case Stored::Symlink:
            m.type = AE_IFLNK;
            m.link = h.data;
            break;
        case Stored::Hardlink:
            m.link = h.data;
            m.hardlink = true;
            break;
        }
        members.push_back(std::move(m));
    }
    return members;
}

// ---- CAB, written by hand: one folder, stored data, no checksums.

namespace detail {

inline void Le16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void Le32(QByteArray& out, quint32 v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

inline bool IsAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

inline bool IsUtf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace detail

struct CabMember {
    QByteArray name; // "\" between folders, as cabinets store them
    QByteArray data;
};

inline QByteArray CabinetBytes(const std::vector<CabMember>& members) {
    using detail::Le16;
    using detail::Le32;
    QByteArray all;
    QByteArray files;
    for (const CabMember& m : members) {
        Le32(files, quint32(m.data.size()));
        Le32(files, quint32(all.size())); // offset in the folder
        Le16(files, 0);                   // folder 0
        Le16(files, 0x5A21);              // 2025-01-01
        Le16(files, 0x6000);
        // Archive; a name of UTF-8 says so, others are read as CP932.
        Le16(files, 0x20 | (!detail::IsAscii(m.name) && detail::IsUtf8(m.name) ? 0x80 : 0));
        files.append(m.name).append('\0');
        all.append(m.data);
    }
    QByteArray blocks;
    int count = 0;
    for (qsizetype at = 0; at < all.size() || count == 0; at += 32768, ++count) {
        const QByteArray block = all.mid(at, 32768);
        Le32(blocks, 0); // no checksum
        Le16(blocks, quint32(block.size()));
        Le16(blocks, quint32(block.size()));
        blocks.append(block);
    }
    constexpr quint32 HeaderSize = 36, FolderSize = 8;
    QByteArray cab("MSCF");
    Le32(cab, 0);
    Le32(cab, quint32(HeaderSize + FolderSize + files.size() + blocks.size()));
    Le32(cab, 0);
    Le32(cab, HeaderSize + FolderSize); // first file entry
    Le32(cab, 0);
    cab.append(char(3)).append(char(1)); // version 1.3
    Le16(cab, 1);                        // folders
    Le16(cab, quint32(members.size()));
    Le16(cab, 0);                                               // flags
    Le16(cab, 0);                                               // set id
    Le16(cab, 0);                                               // cabinet number
    Le32(cab, quint32(HeaderSize + FolderSize + files.size())); // first data block
    Le16(cab, quint32(count));
    Le16(cab, 0); // stored
    return cab + files + blocks;
}

// A ZIP of stored files, written by hand: a name of UTF-8 says so, others
// are the bytes as an archiver on a Japanese system wrote them.
inline QByteArray StoredZipBytes(const std::vector<HostileMember>& members) {
    using detail::Le16;
    using detail::Le32;
    QByteArray zip;
    QByteArray central;
    for (const HostileMember& m : members) {
        if (m.kind != Stored::File)
            continue;
        const quint32 flags = !detail::IsAscii(m.name) && detail::IsUtf8(m.name) ? 0x800 : 0;
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : m.data) {
            crc ^= uchar(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc = ~crc;
        const quint32 offset = quint32(zip.size());
        for (const bool local : {true, false}) {
            QByteArray& out = local ? zip : central;
            Le32(out, local ? 0x04034b50 : 0x02014b50);
            if (!local)
                Le16(out, 20);
            Le16(out, 20);
            Le16(out, flags);
            Le16(out, 0); // stored
            Le16(out, 0x6000);
            Le16(out, 0x5A21);
            Le32(out, crc);
            Le32(out, quint32(m.data.size()));
            Le32(out, quint32(m.data.size()));
            Le16(out, quint32(m.name.size()));
            Le16(out, 0);
            if (!local) {
                Le16(out, 0);
                Le16(out, 0);
                Le16(out, 0);
                Le32(out, 0);
                Le32(out, offset);
            }
            out.append(m.name);
            if (local)
                out.append(m.data);
        }
    }
    QByteArray end;
    Le32(end, 0x06054b50);
    Le32(end, 0);
    Le16(end, quint32(members.size()));
    Le16(end, quint32(members.size()));
    Le32(end, quint32(central.size()));
    Le32(end, quint32(zip.size()));
    Le16(end, 0);
    return zip + central + end;
}

// Files of the corpus with "/" turned into "\", as a cabinet names folders.
inline std::vector<CabMember> AsCabMembers(const std::vector<HostileMember>& corpus) {
    std::vector<CabMember> members;
    for (const HostileMember& h : corpus) {
        if (h.kind != Stored::File)
            continue;
        QByteArray name = h.name;
        name.replace('/', '\\');
        members.push_back({name, h.data});
        // The name as it was, too: a cabinet made elsewhere may hold "/".
        if (name != h.name)
            members.push_back({h.name, h.data});
    }
    return members;
}

// ---- LZH, written by hand: level-2 headers, stored data (-lh0-).

inline quint16 LhaCrc16(const QByteArray& data) {
    quint16 crc = 0;
    for (const char c : data) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

struct LhaMember {
    QByteArray folder; // components separated by 0xFF (one more is added); may be empty
    QByteArray file;   // the file name; "name|target" for a link
    QByteArray data;
    bool directory = false; // -lhd-: a folder, or a link
    char osType = 'U';
    quint16 unixMode = 0; // the Unix permission extension when not 0 (0120777: a link)
};

// One level-2 header and its data.
inline QByteArray LhaLevel2(const LhaMember& m) {
    using detail::Le16;
    using detail::Le32;
    QByteArray exts;
    // The header's own CRC comes first (libarchive checks it), filled in below.
    std::vector<QByteArray> bodies{QByteArray("\0\0\0", 3)};
    if (!m.file.isEmpty() || !m.directory)
        bodies.push_back(char(0x01) + m.file);
    if (!m.folder.isEmpty())
        bodies.push_back(char(0x02) + m.folder + '\xFF');
    if (m.unixMode != 0) {
        QByteArray mode(1, char(0x50));
        Le16(mode, m.unixMode);
        bodies.push_back(mode);
    }
    // Each extension is followed by the size of the next one; the last by 0.
    for (size_t i = 0; i < bodies.size(); ++i) {
        exts.append(bodies[i]);
        Le16(exts, i + 1 < bodies.size() ? quint32(bodies[i + 1].size() + 2) : 0);
    }
    const QByteArray data = m.directory ? QByteArray() : m.data;
    QByteArray header;
    Le16(header, quint32(26 + exts.size()));
    header.append(m.directory ? "-lhd-" : "-lh0-");
    Le32(header, quint32(data.size()));
    Le32(header, quint32(data.size()));
    Le32(header, 1735732800); // 2025-01-01
    header.append(char(0x20)).append(char(2));
    Le16(header, LhaCrc16(data));
    header.append(m.osType);
    Le16(header, quint32(bodies.front().size() + 2));
    QByteArray whole = header + exts;
    const quint16 crc = LhaCrc16(whole);
    whole[26 + 1] = char(crc & 0xFF);
    whole[26 + 2] = char(crc >> 8);
    return whole + data;
}

inline QByteArray LhaBytes(const std::vector<LhaMember>& members) {
    QByteArray archive;
    for (const LhaMember& m : members)
        archive.append(LhaLevel2(m));
    return archive + '\0';
}

// The corpus as LZH members: folders in the folder extension, links as
// "name|target" folder entries of a Unix archiver. WithNul adds names only a
// hand-made header holds, which libarchive refuses as a whole.
inline std::vector<LhaMember> AsLhaMembers(const std::vector<HostileMember>& corpus,
                                           bool withNul = true) {
    std::vector<LhaMember> members;
    for (const HostileMember& h : corpus) {
        if (h.kind == Stored::Hardlink)
            continue;
        QByteArray name = h.name;
        if (h.kind == Stored::Folder)
            name.chop(1);
        // A folder extension cannot say "from the root": an absolute name
        // goes whole into the file name, slashes and all.
        const qsizetype slash = name.startsWith('/') ? -1 : name.lastIndexOf('/');
        LhaMember m;
        m.folder = slash < 0 ? QByteArray() : name.left(slash);
        m.folder.replace('/', '\xFF');
        m.file = name.mid(slash + 1);
        m.data = h.data;
        if (h.kind == Stored::Folder) {
            m.folder = name;
            m.folder.replace('/', '\xFF');
            m.file.clear();
            m.directory = true;
        } else if (h.kind == Stored::Symlink) {
            m.file += '|' + h.data;
            m.directory = true;
            m.unixMode = 0120777;
        }
        members.push_back(std::move(m));
    }
    if (!withNul)
        return members;
    // A NUL inside a name, and a folder component that reads ".." up to its NUL.
    members.push_back({"..", QByteArray("evil\0.txt", 9), Gotcha()});
    members.push_back({QByteArray("..\0x", 4), "escape-nul.txt", Gotcha()});
    members.push_back({QByteArray("a\xFF..\0\xFF..\0", 9), "escape-nul2.txt", Gotcha()});
    return members;
}

} // namespace quillet::test
