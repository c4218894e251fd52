/*
 * Reads and writes Windows shell links (.lnk) as byte arrays and picks a target path from what was
 * read. ReadLnk checks the header, then moves one position through the item list, link info,
 * strings and extra blocks, with the header's flags telling which of the first three are there.
 * WriteLnk puts out the same order. Reads past the end yield nullopt or empty values, so a file
 * cut short gives a partly filled LnkInfo. LnkTargetPath then ranks the paths that were collected.
 */
#include "shell/LnkFile.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>
#include <array>
#include <cstring>
#include <vector>

namespace quillet {

namespace {

constexpr quint32 HeaderSize = 0x4C;
constexpr std::array<quint8, 16> ShellLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::array<quint8, 16> MyComputerClsid = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                    0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// The bits up to HasIconLocation announce sections and strings, which follow the header in the
// order of these bits. IsUnicode sets the character width of the strings.
enum LinkFlag : quint32 {
    HasLinkTargetIdList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
};

constexpr quint32 VolumeIdAndLocalBasePath = 0x1;
constexpr quint32 CommonNetworkRelativeLinkAndPathSuffix = 0x2;
constexpr quint32 FileEntryExtensionSignature = 0xBEEF0004;
constexpr quint32 EnvironmentBlockSignature = 0xA0000001;
// 0x314 is 788: 8 bytes of size and signature, 260 of 8-bit text and 520 of UTF-16 text.
constexpr quint32 EnvironmentBlockSize = 0x314;
constexpr quint32 DirectoryAttribute = 0x10;

// ---- bounded reading -------------------------------------------------------

bool InRange(QByteArrayView d, qsizetype off, qsizetype len) {
    // Compares len with what is left instead of adding it to off, so large values cannot overflow.
    // For 10 bytes, offset 8 and length 4, 4 exceeds the remaining 2.
    return off >= 0 && len >= 0 && off <= d.size() && len <= d.size() - off;
}

std::optional<quint16> U16(QByteArrayView d, qsizetype off) {
    if (!InRange(d, off, 2))
        return std::nullopt;
    return qFromLittleEndian<quint16>(d.data() + off);
}

// An empty optional equals no number, so callers can compare the result with a signature directly
// and get false past the end.
std::optional<quint32> U32(QByteArrayView d, qsizetype off) {
    if (!InRange(d, off, 4))
        return std::nullopt;
    return qFromLittleEndian<quint32>(d.data() + off);
}

// The part of d from off with at most len bytes (shorter when d ends first).
QByteArrayView Sub(QByteArrayView d, qsizetype off, qsizetype len) {
    if (off < 0 || off >= d.size() || len <= 0)
        return {};
    return d.sliced(off, std::min(len, d.size() - off));
}

// NUL-terminated 8-bit text at off; the end of d ends it too.
QByteArrayView CString(QByteArrayView d, qsizetype off) {
    if (off < 0 || off >= d.size())
        return {};
    const QByteArrayView rest = d.sliced(off);
    const qsizetype nul = rest.indexOf('\0');
    return nul < 0 ? rest : rest.first(nul);
}

// NUL-terminated UTF-16LE text at off; the end of d ends it too.
QString WString(QByteArrayView d, qsizetype off) {
    QString out;
    // A single byte left at the end is ignored, and a negative offset gives an empty string.
    for (qsizetype p = off; InRange(d, p, 2); p += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(d.data() + p);
        if (unit == 0)
            break;
        out.append(QChar(unit));
    }
    return out;
}

// Does no range check: the caller must know that 2 * units bytes lie at off. Unlike WString it
// keeps NULs inside the text, because the length is counted.
QString Utf16Text(QByteArrayView d, qsizetype off, qsizetype units) {
    QString out;
    out.reserve(units);
    for (qsizetype i = 0; i < units; ++i)
        out.append(QChar(qFromLittleEndian<quint16>(d.data() + off + 2 * i)));
    return out;
}

bool IsAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QString DecodeWindows1252(QByteArrayView bytes) {
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes stay as C1 codes.
    static constexpr std::array<char16_t, 32> High = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x80 takes High[0] and becomes U+20AC; 0xE9 lies outside the table and becomes
        // U+00E9.
        out.append(b >= 0x80 && b < 0xA0 ? QChar(High[b - 0x80]) : QChar(b));
    }
    return out;
}

// ---- LinkTargetIDList -------------------------------------------------------

std::vector<QByteArrayView> SplitItems(QByteArrayView list) {
    // The items are views into the list, so the file's data must outlive them.
    std::vector<QByteArrayView> items;
    qsizetype off = 0;
    while (const auto size = U16(list, off)) {
        // The size counts its own two bytes. At least 3 means that a type byte exists, which
        // ItemType relies on, and that the loop moves forward.
        if (*size < 3 || !InRange(list, off, *size))
            break; // the terminal 0 or a damaged item
        items.push_back(list.sliced(off, *size));
        off += *size;
    }
    return items;
}

quint8 ItemType(QByteArrayView item) {
    return static_cast<quint8>(item[2]);
}

bool IsMyComputerRoot(QByteArrayView item) {
    // 20 bytes are the size (2), the type (1), one more byte and the 16 byte class id.
    return item.size() >= 20 && ItemType(item) == 0x1F &&
           std::memcmp(item.data() + 4, MyComputerClsid.data(), MyComputerClsid.size()) == 0;
}

// "C:\" of a drive item, or "" for other items.
QString DriveName(QByteArrayView item) {
    // The mask leaves the kind of item: 0x2F gives 0x20, a drive, while 0x1F gives 0x10.
    if ((ItemType(item) & 0x70) != 0x20)
        return {};
    const QByteArrayView name = CString(item, 3);
    // Setting bit 0x20 folds the letter to lower case for the test; the returned name keeps its
    // own case.
    const char letter = char(name.isEmpty() ? 0 : name[0] | 0x20);
    const bool isDrive =
        name.size() == 3 && letter >= 'a' && letter <= 'z' && name[1] == ':' && name[2] == '\\';
    return isDrive ? QString::fromLatin1(name) : QString();
}

// Offset of the 0xBEEF0004 extension block in a file entry item, or -1. The
// item's last two bytes point to it; a search covers items that do not.
qsizetype ExtensionBlockOffset(QByteArrayView item) {
    // An offset below 14 would point into the fixed fields before the name. The signature stands 4
    // bytes into the block, after its size and version.
    if (const auto last = U16(item, item.size() - 2);
        last && *last >= 14 && U32(item, *last + 4) == FileEntryExtensionSignature)
        return *last;
    // Goes in steps of two, so it finds blocks at even offsets, where FileEntryItem also puts them
    // by padding.
    for (qsizetype p = 14; InRange(item, p + 4, 4); p += 2) {
        if (U32(item, p + 4) == FileEntryExtensionSignature)
            return p;
    }
    return -1;
}

// The Unicode long name of the extension block; its place depends on the version.
QString LongName(QByteArrayView item) {
    const qsizetype start = ExtensionBlockOffset(item);
    const auto size = U16(item, start);
    const auto version = U16(item, start + 2);
    // With no block, start is -1 and the size read already fails; the version read would then be
    // at offset 1 and mean nothing, hence the test of start.
    if (start < 0 || !size || !version || *version < 3)
        return {};
    // For version 3 the name follows 20 bytes of fields, which is the layout FileEntryItem writes.
    const qsizetype nameOffset = *version >= 9 ? 46 : *version == 8 ? 42 : *version == 7 ? 38 : 20;
    return WString(Sub(item, start, *size), nameOffset);
}

QString FileEntryName(QByteArrayView item) {
    const QString longName = LongName(item);
    if (!longName.isEmpty())
        return longName;
    // Without a long name, the short one after the 14 byte fixed part serves; bit 0x04 of the type
    // tells whether it is UTF-16.
    const bool unicode = (ItemType(item) & 0x04) != 0;
    return unicode ? WString(item, 14) : DecodeLnkAnsi(CString(item, 14));
}

// My Computer, a drive, then file entries: the only lists with a file-system path here.
QString IdListPath(const std::vector<QByteArrayView>& items) {
    if (items.size() < 2 || !IsMyComputerRoot(items[0]))
        return {};
    QString path = DriveName(items[1]);
    if (path.isEmpty())
        return {};
    for (size_t i = 2; i < items.size(); ++i) {
        // One item that is not a file entry voids the whole path, so that no shortened path passes
        // for the target.
        if ((ItemType(items[i]) & 0x70) != 0x30)
            return {};
        const QString name = FileEntryName(items[i]);
        if (name.isEmpty())
            return {};
        // The drive name already ends in a backslash, so the first entry gets none: "C:\", "Users"
        // and "a.txt" give "C:\Users\a.txt".
        path += (i > 2 ? QStringLiteral("\\") : QString()) + name;
    }
    return path;
}

// ---- LinkInfo -----------------------------------------------------------------

// A LinkInfo string: the Unicode copy when the header has one, else the 8-bit
// text; guess tells whether the 8-bit text held non-ASCII bytes.
QString LinkInfoText(QByteArrayView li, quint32 headerSize, qsizetype ansiField,
                     qsizetype unicodeField, bool& guess) {
    // The fields for the Unicode offsets exist from a header size of 0x24 on. An offset of 0
    // stands for no text.
    const quint32 unicodeOffset = headerSize >= 0x24 ? U32(li, unicodeField).value_or(0) : 0;
    const QString unicode = unicodeOffset ? WString(li, unicodeOffset) : QString();
    if (!unicode.isEmpty())
        return unicode;
    const quint32 ansiOffset = U32(li, ansiField).value_or(0);
    const QByteArrayView ansi = ansiOffset ? CString(li, ansiOffset) : QByteArrayView();
    // Once set, guess stays set, so one flag can cover several strings.
    guess = guess || !IsAscii(ansi);
    return DecodeLnkAnsi(ansi);
}

QString NetName(QByteArrayView li) {
    const qsizetype start = U32(li, 20).value_or(0);
    const QByteArrayView cnrl = Sub(li, start, U32(li, start).value_or(0));
    const quint32 netNameOffset = U32(cnrl, 8).value_or(0);
    // A name offset above 0x14 shows that the header is longer and holds a Unicode offset at 20.
    const QString unicode =
        netNameOffset > 0x14 ? WString(cnrl, U32(cnrl, 20).value_or(0)) : QString();
    if (!unicode.isEmpty() || !netNameOffset)
        return unicode;
    return DecodeLnkAnsi(CString(cnrl, netNameOffset));
}

void ReadLinkInfo(QByteArrayView li, bool ignored, LnkInfo& info) {
    const auto headerSize = U32(li, 4);
    const auto flags = U32(li, 8);
    if (ignored || !headerSize || !flags || *headerSize < 0x1C)
        return;
    bool guess = false;
    // Read before the base path so that a doubtful suffix marks the local path as a guess too.
    const QString suffix = LinkInfoText(li, *headerSize, 24, 32, guess);
    if (*flags & VolumeIdAndLocalBasePath) {
        info.localBasePath = LinkInfoText(li, *headerSize, 16, 28, guess);
        info.localPathIsGuess = guess;
    }
    if (*flags & CommonNetworkRelativeLinkAndPathSuffix)
        info.netName = NetName(li);
    if (*flags & (VolumeIdAndLocalBasePath | CommonNetworkRelativeLinkAndPathSuffix))
        info.commonPathSuffix = suffix;
}

// ---- StringData and ExtraData ---------------------------------------------------

// Reads one counted string at pos and moves pos past it; false when it is cut off.
bool ReadCountedString(QByteArrayView d, qsizetype& pos, bool unicode, QString& out) {
    const auto count = U16(d, pos);
    // The count is in characters: 3 in UTF-16 take 6 bytes, and pos moves by 8 with the count
    // itself. On failure pos and out stay as they were.
    const qsizetype bytes = count ? *count * (unicode ? 2 : 1) : 0;
    if (!count || !InRange(d, pos + 2, bytes))
        return false;
    out = unicode ? Utf16Text(d, pos + 2, *count) : DecodeLnkAnsi(d.sliced(pos + 2, bytes));
    pos += 2 + bytes;
    return true;
}

bool ReadStringData(QByteArrayView d, qsizetype& pos, LnkInfo& info) {
    const bool unicode = info.linkFlags & IsUnicode;
    // The strings carry no tag in the file, so this order is what assigns them; WriteLnk's table
    // must match it.
    const std::pair<LinkFlag, QString*> fields[] = {{HasName, &info.name},
                                                    {HasRelativePath, &info.relativePath},
                                                    {HasWorkingDir, &info.workingDir},
                                                    {HasArguments, &info.arguments},
                                                    {HasIconLocation, &info.iconLocation}};
    for (const auto& [flag, field] : fields) {
        if ((info.linkFlags & flag) && !ReadCountedString(d, pos, unicode, *field))
            return false;
    }
    return true;
}

void ReadExtraData(QByteArrayView d, qsizetype pos, LnkInfo& info) {
    while (const auto size = U32(d, pos)) {
        // The size includes its own field and the signature. Anything below 8, such as the closing
        // 0, ends the walk, so pos moves forward each time.
        if (*size < 8 || !InRange(d, pos, *size))
            return;
        if (U32(d, pos + 4) == EnvironmentBlockSignature && *size >= EnvironmentBlockSize) {
            // The UTF-16 text starts after 8 bytes of head and 260 of 8-bit text, at 268; the
            // 8-bit copy is used when it is empty.
            info.environmentTarget = WString(Sub(d, pos + 268, 520), 0);
            if (info.environmentTarget.isEmpty())
                info.environmentTarget = DecodeLnkAnsi(CString(Sub(d, pos + 8, 260), 0));
        }
        pos += *size;
    }
}

bool HasShellLinkHeader(QByteArrayView d) {
    // The size test comes first: it covers the memcmp and lets ReadLnk dereference the header
    // fields unchecked.
    return d.size() >= qsizetype(HeaderSize) && U32(d, 0) == HeaderSize &&
           std::memcmp(d.data() + 4, ShellLinkClsid.data(), ShellLinkClsid.size()) == 0;
}

// ---- writing -----------------------------------------------------------------------

void Put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Overwrites bytes that must already be in out; the array does not grow.
void Patch16(QByteArray& out, qsizetype at, quint16 v) {
    qToLittleEndian(v, out.data() + at);
}

void Patch32(QByteArray& out, qsizetype at, quint32 v) {
    qToLittleEndian(v, out.data() + at);
}

void PutUtf16z(QByteArray& out, const QString& text) {
    for (QChar c : text)
        Put16(out, c.unicode());
    Put16(out, 0);
}

// Replaces each UTF-16 unit by itself, so a character stored as a surrogate pair becomes two
// replacements.
QByteArray AsciiFallback(const QString& text, char replacement) {
    QByteArray out;
    for (QChar c : text)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : replacement);
    return out;
}

QByteArray WrapItem(quint8 type, const QByteArray& body) {
    QByteArray item;
    // The 3 added bytes are the size field and the type. The 17 byte root body thus makes the 20
    // bytes that IsMyComputerRoot expects.
    Put16(item, quint16(body.size() + 3));
    item.append(char(type));
    item.append(body);
    return item;
}

// Both size fields start as 0 and are patched once the lengths are known. For "a.txt" the fixed
// part and short name fill 20 bytes, the extension block takes 34, and the item has 54.
QByteArray FileEntryItem(const QString& name, bool isDir) {
    QByteArray item;
    Put16(item, 0);
    item.append(char(isDir ? 0x31 : 0x32));
    item.append('\0');
    Put32(item, 0); // file size
    Put32(item, 0); // modification time
    Put16(item, isDir ? 0x10 : 0x20);
    item.append(AsciiFallback(name, '_')).append('\0');
    if (item.size() % 2)
        item.append('\0');
    const qsizetype block = item.size();
    Put16(item, 0);
    Put16(item, 3); // version of the extension block
    Put32(item, FileEntryExtensionSignature);
    Put32(item, 0); // creation time
    Put32(item, 0); // access time
    Put16(item, 0x14);
    Put16(item, 0); // no localized name
    PutUtf16z(item, name);
    // The item's last two bytes point back to the block, which is where ExtensionBlockOffset looks
    // first. They count in the block's size as well as the item's.
    Put16(item, quint16(block));
    Patch16(item, block, quint16(item.size() - block));
    Patch16(item, 0, quint16(item.size()));
    return item;
}

bool IsDrivePath(const QString& path) {
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 0x80 && path[1] == u':' &&
           path[2] == u'\\';
}

// The IDList contents (items and terminator) for a drive path, else empty.
QByteArray BuildIdList(const QString& target, bool targetIsDir) {
    // Network and relative paths get no item list; WriteLnk then leaves its flag and section out.
    if (!IsDrivePath(target))
        return {};
    QByteArray list;
    QByteArray root(1, char(0x50));
    root.append(reinterpret_cast<const char*>(MyComputerClsid.data()), MyComputerClsid.size());
    list += WrapItem(0x1F, root);
    // IsDrivePath has checked these three characters, so Latin-1 loses nothing. The zero padding
    // ends the name for CString.
    QByteArray drive = target.left(3).toLatin1();
    drive.resize(22, '\0');
    list += WrapItem(0x2F, drive);
    const QStringList parts = target.mid(3).split(u'\\', Qt::SkipEmptyParts);
    // Every part before the last must be a folder; targetIsDir decides for the last. "C:\" has no
    // parts and ends after the drive item.
    for (qsizetype i = 0; i < parts.size(); ++i)
        list += FileEntryItem(parts[i], targetIsDir || i + 1 < parts.size());
    Put16(list, 0);
    return list;
}

QByteArray BuildLinkInfo(const QString& base, const QString& suffix) {
    // The 0x24 byte header has room for the Unicode offsets at 28 and 32, and is the size from
    // which LinkInfoText reads them.
    constexpr quint32 Header = 0x24;
    QByteArray li(Header, '\0');
    Patch32(li, 4, Header);
    Patch32(li, 8, VolumeIdAndLocalBasePath);
    // Each offset is patched in just before its part is appended, so it equals the current length.
    // For base "C:\a" with no suffix, the volume data starts at 36, the 8-bit base at 53, the
    // suffix at 58 and the Unicode base at 59.
    Patch32(li, 12, quint32(li.size()));
    Put32(li, 0x11); // VolumeID: size, fixed drive, no serial, empty label
    Put32(li, 3);
    Put32(li, 0);
    Put32(li, 0x10);
    li.append('\0');
    Patch32(li, 16, quint32(li.size()));
    li.append(AsciiFallback(base, '?')).append('\0');
    Patch32(li, 24, quint32(li.size()));
    li.append(AsciiFallback(suffix, '?')).append('\0');
    Patch32(li, 28, quint32(li.size()));
    PutUtf16z(li, base);
    Patch32(li, 32, quint32(li.size()));
    PutUtf16z(li, suffix);
    Patch32(li, 0, quint32(li.size()));
    return li;
}

QString JoinPath(const QString& base, const QString& suffix) {
    // Avoids a doubled backslash after "C:\" and a trailing one when there is no suffix.
    if (suffix.isEmpty() || base.endsWith(u'\\'))
        return base + suffix;
    return base + u'\\' + suffix;
}

} // namespace

QString DecodeLnkAnsi(QByteArrayView bytes) {
    // UTF-8 is tried first because Windows-1252 text with accents is rarely valid UTF-8: a lone
    // 0xE9 fails and is then read as "é". Stateless makes a sequence cut off at the end count as
    // an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, when its result becomes a QString, so the type must stay QString
    // for hasError() to know the outcome.
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

// Only a wrong header gives nullopt. Damage further on ends the reading and returns what was found
// so far.
std::optional<LnkInfo> ReadLnk(const QByteArray& data) {
    const QByteArrayView d(data);
    if (!HasShellLinkHeader(d))
        return std::nullopt;
    LnkInfo info;
    info.linkFlags = *U32(d, 0x14);
    info.fileAttributes = *U32(d, 0x18);
    qsizetype pos = HeaderSize;
    if (info.linkFlags & HasLinkTargetIdList) {
        const auto size = U16(d, pos);
        if (!size)
            return info;
        info.idListPath = IdListPath(SplitItems(Sub(d, pos + 2, *size)));
        // Moves by the stored size even if the data ends sooner; the later reads then find
        // nothing.
        pos += 2 + *size;
    }
    if (info.linkFlags & HasLinkInfo) {
        const auto size = U32(d, pos);
        // The size includes its own 4 bytes, so a smaller value cannot be right.
        if (!size || *size < 4)
            return info;
        // Even when the flag makes ReadLinkInfo ignore the section, pos must still pass it to
        // reach the strings.
        ReadLinkInfo(Sub(d, pos, *size), info.linkFlags & ForceNoLinkInfo, info);
        pos += *size;
    }
    if (ReadStringData(d, pos, info))
        ReadExtraData(d, pos, info);
    return info;
}

// The item list is built from the local path; idListPath, netName and environmentTarget are not
// written, so a link read and written again loses them.
QByteArray WriteLnk(const LnkInfo& info) {
    const QString target = JoinPath(info.localBasePath, info.commonPathSuffix);
    const QByteArray idList = BuildIdList(target, info.fileAttributes & DirectoryAttribute);
    const std::pair<LinkFlag, const QString*> strings[] = {{HasName, &info.name},
                                                           {HasRelativePath, &info.relativePath},
                                                           {HasWorkingDir, &info.workingDir},
                                                           {HasArguments, &info.arguments},
                                                           {HasIconLocation, &info.iconLocation}};
    // Link info is written in any case, and IsUnicode matches the UTF-16 strings below. The flags
    // are settled first because they decide which sections follow.
    quint32 flags = HasLinkInfo | IsUnicode;
    if (!idList.isEmpty())
        flags |= HasLinkTargetIdList;
    for (const auto& [flag, text] : strings) {
        if (!text->isEmpty())
            flags |= flag;
    }
    QByteArray out(HeaderSize, '\0');
    Patch32(out, 0, HeaderSize);
    std::memcpy(out.data() + 4, ShellLinkClsid.data(), ShellLinkClsid.size());
    Patch32(out, 0x14, flags);
    Patch32(out, 0x18, info.fileAttributes);
    Patch32(out, 0x3C, 1); // show normally
    if (!idList.isEmpty()) {
        Put16(out, quint16(idList.size()));
        out += idList;
    }
    out += BuildLinkInfo(info.localBasePath, info.commonPathSuffix);
    for (const auto& [flag, text] : strings) {
        if (!(flags & flag))
            continue;
        // The count field has 16 bits, so longer text is cut to 65535 units.
        const QString clipped = text->left(0xFFFF);
        Put16(out, quint16(clipped.size()));
        for (QChar c : clipped)
            Put16(out, c.unicode());
    }
    Put32(out, 0); // no extra data blocks
    return out;
}

QString LnkTargetPath(const LnkInfo& info) {
    const QString local = JoinPath(info.localBasePath, info.commonPathSuffix);
    // A local path from Unicode or plain ASCII text is taken first. One decoded from other 8-bit
    // text may have wrong letters, so the item list goes before it, and the guess serves if that
    // list gave no path.
    if (!info.localBasePath.isEmpty() && !info.localPathIsGuess)
        return local;
    if (!info.idListPath.isEmpty())
        return info.idListPath;
    if (!info.localBasePath.isEmpty())
        return local;
    if (!info.netName.isEmpty())
        return JoinPath(info.netName, info.commonPathSuffix);
    // Start-menu links may keep their target only with environment variables,
    // which are another system's: the stored text is returned unexpanded. A link
    // whose item list names something else (a settings page) has no file target.
    constexpr quint32 HasLinkTargetIDList = 0x1;
    if (info.linkFlags & HasLinkTargetIDList)
        return {};
    return info.environmentTarget;
}

} // namespace quillet
