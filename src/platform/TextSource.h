#pragma once
// The bytes of a text and the encoding they are shown in: where its lines break
// and how a piece of it becomes characters. Pieces are decoded when they are
// shown, so a big file in any of these encodings costs nothing up front. A copy
// shares the bytes and may be read from another thread.

#include "platform/FileBytes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillet {

class TextSource {
public:
    TextSource();
    // A UTF-8 text in memory, as it is.
    static TextSource Utf8(QByteArray bytes);
    // Bytes in CodePage, one that DecodesPiecewise accepts, without the code
    // page's byte-order mark.
    static TextSource InCodePage(std::shared_ptr<const FileBytes> bytes, int codePage);
    // Whether a piece of text in CodePage decodes on its own: UTF-8, UTF-16,
    // UTF-32, Shift_JIS and EUC-JP. The shift states of ISO-2022-JP and UTF-7
    // carry across lines.
    static bool DecodesPiecewise(int codePage);

    const char* Data() const { return data_; }
    qint64 Size() const { return size_; }
    bool IsUtf8() const;

    QString Decode(qint64 begin, qint64 end) const;
    // The whole text with "\n" line ends, at most Max characters (all when negative).
    QString Text(qsizetype max = -1) const;

    // Bytes per character unit: 1, 2 (UTF-16) or 4 (UTF-32).
    int UnitBytes() const { return unit_; }
    // The first unit at or after From and before Limit that is the character C
    // (a line break: '\n' or '\r'); Limit when there is none.
    qint64 FindUnit(qint64 from, qint64 limit, char c) const;
    bool IsUnit(qint64 at, char c) const;
    // The start of the line after the one From is in; Size() in the last line.
    qint64 NextLineStart(qint64 from) const;

    // Cut moved back to the start of a character; Known is a character start at
    // or before Cut. When CutsLocally, only the bytes just before Cut count;
    // otherwise the characters are stepped through from Known.
    qint64 CharacterStart(qint64 known, qint64 cut) const;
    bool CutsLocally() const;

    // Lets memory go behind a reader that has passed over [Begin, End).
    void Release(qint64 begin, qint64 end) const;

private:
    std::shared_ptr<const FileBytes> bytes_;
    const char* data_ = "";
    qint64 size_ = 0;
    int codePage_;
    int unit_ = 1;
    bool bigEndian_ = false;
};

// Scans [From, Limit) for line breaks ("\n", "\r\n", a lone "\r") and appends the
// start of the line after each. Returns where the next scan goes on: Limit, the
// start of a unit cut by Limit, or a "\r" at the end of the range, which may be
// the start of a "\r\n"; or the last start appended when it is the Most-th. A
// range that is not the end of the text must hold at least two units for the
// scan to get on.
qint64 ScanLineStarts(const TextSource& source, qint64 from, qint64 limit,
                      std::vector<qint64>& starts, size_t most = SIZE_MAX);

} // namespace quillet
