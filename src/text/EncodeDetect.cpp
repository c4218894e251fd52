#include "text/EncodeDetect.h"

#include "text/CodePage.h"

#include <QByteArray>
#include <QIODevice>
#include <limits>

namespace quillet {

namespace {

// How a scan classifies a byte at a character start: 0 for a byte that cannot
// start a character, otherwise the length of the character it starts.
using LeadLength = int (*)(uchar lead);
// Whether a byte may follow the given lead inside one character.
using TrailAccepted = bool (*)(uchar lead, uchar trail);

constexpr bool InRange(uchar b, uchar low, uchar high) {
    return b >= low && b <= high;
}

int ShiftJisLead(uchar b) {
    if (b <= 0x7F || InRange(b, 0xA1, 0xDF))
        return 1;
    if (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC))
        return 2;
    return 0; // 0x80, 0xA0, 0xFD to 0xFF
}

bool ShiftJisTrail(uchar, uchar b) {
    return InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFC);
}

int EucJpLead(uchar b) {
    if (b <= 0x7F)
        return 1;
    if (InRange(b, 0xA1, 0xFE) || b == 0x8E)
        return 2;
    if (b == 0x8F)
        return 3;
    return 0;
}

bool EucJpTrail(uchar lead, uchar b) {
    // After single shift 2 only half-width katakana follow.
    return lead == 0x8E ? InRange(b, 0xA1, 0xDF) : InRange(b, 0xA1, 0xFE);
}

int Utf8Lead(uchar b) {
    if (b <= 0x7F)
        return 1;
    if (InRange(b, 0xC0, 0xDF))
        return 2;
    if (InRange(b, 0xE0, 0xEF))
        return 3;
    if (InRange(b, 0xF0, 0xF7))
        return 4;
    return 0; // continuation bytes and 0xF8 to 0xFF
}

bool Utf8Trail(uchar, uchar b) {
    return InRange(b, 0x80, 0xBF);
}

// The walk the three multi-byte scans share. A character cut off by the end of
// the sample does not make it ill-formed by itself: its lead is accepted
// without score and the walk goes on at the byte after the lead.
EncodingScan ScanMultiByte(QByteArrayView sample, LeadLength leadLength, TrailAccepted trailOk) {
    EncodingScan scan;
    const qsizetype size = sample.size();
    qsizetype i = 0;
    while (i < size) {
        const uchar lead = static_cast<uchar>(sample[i]);
        const int length = leadLength(lead);
        if (length == 0)
            return scan;
        const qsizetype present = qMin<qsizetype>(length - 1, size - 1 - i);
        for (qsizetype k = 1; k <= present; ++k) {
            if (!trailOk(lead, static_cast<uchar>(sample[i + k])))
                return scan;
        }
        if (length > 1 && present == length - 1) {
            scan.score += length;
            i += length;
        } else {
            ++i;
        }
    }
    scan.wellFormed = true;
    return scan;
}

// RFC 2152's optional direct characters with backslash and tilde: text that
// holds them is taken for something other than UTF-7.
bool IsUtf7DirectOptional(uchar b) {
    return InRange(b, 0x21, 0x26) || b == 0x2A || InRange(b, 0x3B, 0x3E) || b == 0x40 ||
           InRange(b, 0x5B, 0x60) || InRange(b, 0x7B, 0x7E);
}

bool IsBase64(uchar b) {
    return InRange(b, 'A', 'Z') || InRange(b, 'a', 'z') || InRange(b, '0', '9') || b == '+' ||
           b == '/';
}

struct EscapeSequence {
    const char* bytes;
    qsizetype length;
};

// The escape sequences that announce ISO-2022-JP.
constexpr EscapeSequence Iso2022JpEscapes[] = {
    {"\x1B(B", 3}, {"\x1B(J", 3},  {"\x1B(I", 3},       {"\x1B$@", 3},
    {"\x1B$B", 3}, {"\x1B$(D", 4}, {"\x1B&@\x1B$B", 6},
};

bool EscapeAt(QByteArrayView sample, qsizetype i) {
    for (const EscapeSequence& e : Iso2022JpEscapes) {
        if (sample.size() - i >= e.length &&
            sample.sliced(i, e.length) == QByteArrayView(e.bytes, e.length))
            return true;
    }
    return false;
}

bool StartsWith(QByteArrayView sample, QByteArrayView mark) {
    return sample.size() >= mark.size() && sample.first(mark.size()) == mark;
}

// The winning scan's result: well-formed, and a score strictly above every other
// scan's, failed or not.
int DecideByScores(const EncodingScan (&scans)[4]) {
    constexpr int results[4] = {EncodingShiftJis, EncodingEucJp, EncodingUtf8, EncodingUtf7};
    for (int i = 0; i < 4; ++i) {
        bool above = scans[i].wellFormed;
        for (int j = 0; j < 4 && above; ++j)
            above = j == i || scans[i].score > scans[j].score;
        if (above)
            return results[i];
    }
    return EncodingUnknown;
}

EncodingScan RunScan(bool skipped, EncodingScan (*scan)(QByteArrayView), QByteArrayView sample) {
    return skipped ? EncodingScan{} : scan(sample);
}

} // namespace

EncodingScan ScanShiftJis(QByteArrayView sample) {
    return ScanMultiByte(sample, ShiftJisLead, ShiftJisTrail);
}

EncodingScan ScanEucJp(QByteArrayView sample) {
    return ScanMultiByte(sample, EucJpLead, EucJpTrail);
}

EncodingScan ScanUtf8(QByteArrayView sample) {
    return ScanMultiByte(sample, Utf8Lead, Utf8Trail);
}

EncodingScan ScanUtf7(QByteArrayView sample) {
    EncodingScan scan;
    bool shifted = false;
    for (const char c : sample) {
        const uchar b = static_cast<uchar>(c);
        if (b >= 0x80 || IsUtf7DirectOptional(b))
            return scan;
        if (b == '+' && !shifted)
            shifted = true;
        else if (b == '-' && shifted)
            shifted = false;
        if (shifted) {
            if (!IsBase64(b))
                return scan;
            scan.score += 2;
        }
    }
    scan.wellFormed = true;
    return scan;
}

int DetectByteOrderMark(QByteArrayView sample) {
    // The four-byte marks first: FF FE 00 00 also starts with the UTF-16LE mark.
    if (StartsWith(sample, QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return EncodingUtf32Le;
    if (StartsWith(sample, QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return EncodingUtf32Be;
    if (StartsWith(sample, QByteArrayView("\xFF\xFE", 2)))
        return EncodingUtf16Le;
    if (StartsWith(sample, QByteArrayView("\xFE\xFF", 2)))
        return EncodingUtf16Be;
    if (StartsWith(sample, QByteArrayView("\xEF\xBB\xBF", 3)))
        return EncodingUtf8Bom;
    return EncodingUnknown;
}

bool HasIso2022JpEscape(QByteArrayView sample) {
    for (qsizetype i = 0; i < sample.size(); ++i) {
        const uchar c = static_cast<uchar>(sample[i]);
        if (c >= 0x80)
            return false;
        // Every escape sequence begins with ESC: plain ASCII is passed at once.
        if (c == 0x1B && EscapeAt(sample, i))
            return true;
    }
    return false;
}

int DetectBufferEncoding(QByteArrayView sample, quint8 skip) {
    if (sample.isEmpty())
        return EncodingUnknown;
    if (!(skip & SkipByteOrderMark)) {
        const int mark = DetectByteOrderMark(sample);
        if (mark != EncodingUnknown)
            return mark;
    }
    if (!(skip & SkipIso2022Jp) && HasIso2022JpEscape(sample))
        return EncodingIso2022Jp;
    const EncodingScan scans[4] = {
        RunScan(skip & SkipShiftJis, ScanShiftJis, sample),
        RunScan(skip & SkipEucJp, ScanEucJp, sample),
        RunScan(skip & SkipUtf8, ScanUtf8, sample),
        RunScan(skip & SkipUtf7, ScanUtf7, sample),
    };
    return DecideByScores(scans);
}

int DetectEncoding(QIODevice& stream, qint32 sampleLimit, quint8 skip) {
    const qint64 size = stream.size();
    if (size <= 0)
        return EncodingUnknown;
    stream.seek(0);
    const qint64 length = sampleLimit > 0 && sampleLimit <= size
                              ? sampleLimit
                              : qMin<qint64>(size, std::numeric_limits<qint32>::max());
    const QByteArray sample = stream.read(length);
    return DetectBufferEncoding(sample, skip);
}

int CodePageForEncoding(int result) {
    switch (result) {
    case EncodingShiftJis:
        return CP_SHIFT_JIS;
    case EncodingEucJp:
        return CP_EUC_JP;
    case EncodingIso2022Jp:
        return CP_ISO_2022_JP;
    case EncodingUtf16Le:
        return CP_UTF16LE;
    case EncodingUtf16Be:
        return CP_UTF16BE;
    case EncodingUtf32Le:
        return CP_UTF32LE;
    case EncodingUtf32Be:
        return CP_UTF32BE;
    case EncodingUtf7:
        return CP_UTF7;
    default: // UTF-8 with or without mark, undetermined, anything else
        return CP_UTF8;
    }
}

QString DecodeDetectedText(QByteArrayView bytes, int result) {
    return DecodeTextToShow(bytes, CodePageForEncoding(result));
}

} // namespace quillet
