#include "platform/TextSource.h"

#include "text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

struct Unit {
    int bytes;
    bool bigEndian;
};

Unit UnitOf(int codePage) {
    switch (codePage) {
    case CP_UTF16LE:
        return {2, false};
    case CP_UTF16BE:
        return {2, true};
    case CP_UTF32LE:
        return {4, false};
    case CP_UTF32BE:
        return {4, true};
    default:
        return {1, false};
    }
}

QByteArrayView ByteOrderMark(int codePage) {
    switch (codePage) {
    case CP_UTF8:
        return "\xEF\xBB\xBF";
    case CP_UTF16LE:
        return "\xFF\xFE";
    case CP_UTF16BE:
        return "\xFE\xFF";
    case CP_UTF32LE:
        return QByteArrayView("\xFF\xFE\0\0", 4);
    case CP_UTF32BE:
        return QByteArrayView("\0\0\xFE\xFF", 4);
    default:
        return {};
    }
}

bool IsContinuationByte(char c) {
    return (uchar(c) & 0xC0) == 0x80;
}

// The length of the character a lead byte starts, in the multi-byte code pages.
int ShiftJisLength(uchar c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
}

int EucJpLength(uchar c) {
    if (c == 0x8F)
        return 3;
    return c == 0x8E || (c >= 0xA1 && c <= 0xFE) ? 2 : 1;
}

QString WithLineFeeds(QString text) {
    if (text.contains(u'\r'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text;
}

} // namespace

TextSource::TextSource() : codePage_(CP_UTF8) {}

TextSource TextSource::Utf8(QByteArray bytes) {
    return InCodePage(FileBytes::FromBytes(std::move(bytes)), CP_UTF8);
}

bool TextSource::DecodesPiecewise(int codePage) {
    switch (codePage) {
    case CP_UTF8:
    case CP_UTF16LE:
    case CP_UTF16BE:
    case CP_UTF32LE:
    case CP_UTF32BE:
    case CP_SHIFT_JIS:
    case CP_EUC_JP:
        return true;
    default:
        return false;
    }
}

TextSource TextSource::InCodePage(std::shared_ptr<const FileBytes> bytes, int codePage) {
    TextSource source;
    source.codePage_ = DecodesPiecewise(codePage) ? codePage : CP_UTF8;
    const Unit unit = UnitOf(source.codePage_);
    source.unit_ = unit.bytes;
    source.bigEndian_ = unit.bigEndian;
    if (bytes) {
        const QByteArrayView mark = ByteOrderMark(source.codePage_);
        const qint64 skip =
            QByteArrayView(bytes->Data(), bytes->Size()).startsWith(mark) ? mark.size() : 0;
        source.data_ = bytes->Data() + skip;
        source.size_ = bytes->Size() - skip;
        source.bytes_ = std::move(bytes);
    }
    return source;
}

bool TextSource::IsUtf8() const {
    return codePage_ == CP_UTF8;
}

QString TextSource::Decode(qint64 begin, qint64 end) const {
    if (IsUtf8())
        return QString::fromUtf8(data_ + begin, end - begin);
    return DecodeCodePage(QByteArrayView(data_ + begin, end - begin), codePage_);
}

QString TextSource::Text(qsizetype max) const {
    if (max < 0)
        return WithLineFeeds(Decode(0, size_));
    // A character takes at most four bytes; with line ends made one, more may be
    // needed. One character more than wanted shows that the last one is whole.
    qint64 take = 4 * qint64(max) + 16;
    for (;;) {
        const qint64 end = take >= size_ ? size_ : CharacterStart(0, take);
        QString text = WithLineFeeds(Decode(0, end));
        if (text.size() > max || end == size_)
            return text.left(max);
        take *= 2;
    }
}

qint64 TextSource::FindUnit(qint64 from, qint64 limit, char c) const {
    // The byte that holds C within its unit; the unit's other bytes are zero.
    const int low = bigEndian_ ? unit_ - 1 : 0;
    limit -= (limit - from) % unit_;
    for (qint64 at = from + low; at < limit;) {
        const void* hit = std::memchr(data_ + at, c, size_t(limit - at));
        if (!hit)
            break;
        at = static_cast<const char*>(hit) - data_;
        const qint64 start = at - low;
        if ((start - from) % unit_ == 0 && IsUnit(start, c))
            return start;
        ++at;
    }
    return limit;
}

bool TextSource::IsUnit(qint64 at, char c) const {
    if (at + unit_ > size_)
        return false;
    const int low = bigEndian_ ? unit_ - 1 : 0;
    for (int i = 0; i < unit_; ++i) {
        if (data_[at + i] != (i == low ? c : '\0'))
            return false;
    }
    return true;
}

qint64 TextSource::NextLineStart(qint64 from) const {
    // Growing windows, so that a text without a single LF is not searched to
    // its end for one.
    for (qint64 window = 4096;; window *= 2) {
        const qint64 limit = std::min(size_, from + window);
        std::vector<qint64> starts;
        const qint64 next = ScanLineStarts(*this, from, limit, starts, 1);
        if (!starts.empty())
            return starts.front();
        if (limit == size_)
            return size_;
        from = next;
    }
}

bool TextSource::CutsLocally() const {
    return codePage_ != CP_SHIFT_JIS && codePage_ != CP_EUC_JP;
}

qint64 TextSource::CharacterStart(qint64 known, qint64 cut) const {
    if (IsUtf8()) {
        // Invalid runs longer than a character are cut anyway.
        for (int i = 0; i < 3 && cut > known && IsContinuationByte(data_[cut]); ++i)
            --cut;
        return cut;
    }
    if (unit_ > 1) {
        cut -= (cut - known) % unit_;
        // The second half of a surrogate pair stays with the first.
        if (unit_ == 2 && cut > known && cut + 2 <= size_) {
            const auto u = uchar(data_[cut + (bigEndian_ ? 0 : 1)]);
            if (u >= 0xDC && u <= 0xDF)
                cut -= 2;
        }
        return cut;
    }
    const bool shiftJis = codePage_ == CP_SHIFT_JIS;
    qint64 at = known;
    for (;;) {
        const auto c = uchar(data_[at]);
        const int length = shiftJis ? ShiftJisLength(c) : EucJpLength(c);
        if (at + length > cut)
            return at;
        at += length;
    }
}

void TextSource::Release(qint64 begin, qint64 end) const {
    if (bytes_) {
        const qint64 skip = data_ - bytes_->Data();
        bytes_->Release(begin + skip, end + skip);
    }
}

qint64 ScanLineStarts(const TextSource& source, qint64 from, qint64 limit,
                      std::vector<qint64>& starts, size_t most) {
    const int unit = source.UnitBytes();
    // The next CR and LF are each searched once per pass over them.
    qint64 cr = source.FindUnit(from, limit, '\r');
    qint64 lf = source.FindUnit(from, limit, '\n');
    // Where the searches stop: the last whole unit of the range.
    const qint64 found = limit - (limit - from) % unit;
    for (;;) {
        const qint64 brk = std::min(cr, lf);
        if (brk >= found) // a part of a unit at the end waits for the rest
            return limit == source.Size() ? limit : found;
        qint64 next = brk + unit;
        if (brk == cr) {
            if (next + unit > limit && limit < source.Size())
                return brk;
            if (source.IsUnit(next, '\n'))
                next += unit;
        }
        starts.push_back(next);
        if (--most == 0)
            return next;
        if (cr < next)
            cr = source.FindUnit(next, limit, '\r');
        if (lf < next)
            lf = source.FindUnit(next, limit, '\n');
    }
}

} // namespace quillet
