#include "text/EncodingFallback.h"

#include "text/EncodeDetect.h"

#include <QStringDecoder>
#include <QtGlobal>
#include <algorithm>

namespace quillet {

namespace {

// One NUL is a stray byte in any file; two on the same side of their units
// begin a pattern, which every unit then has to confirm.
constexpr qsizetype MinimumZeroHalves = 2;

constexpr bool InRange(uint v, uint low, uint high) {
    return v >= low && v <= high;
}

bool IsValidUtf8(QByteArrayView sample) {
    // Stateful: a character cut off at the end stays pending and is no error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(sample);
    return !decoder.hasError();
}

// The characters Japanese text is made of: ASCII with its line breaks,
// Latin-1, what the JIS character set holds beyond them, kana, kanji and the
// full-width forms. Anything else (controls, U+0000, most of the plane) is
// what a binary file or a misread byte text looks like.
bool IsTextUnit(uint u) {
    if (u < 0x80)
        return u == 0x09 || u == 0x0A || u == 0x0D || InRange(u, 0x20, 0x7E);
    return InRange(u, 0xA0, 0xFF) || InRange(u, 0x0391, 0x03C9) || InRange(u, 0x0401, 0x0451) ||
           InRange(u, 0x2010, 0x203B) || InRange(u, 0x2100, 0x22FF) || InRange(u, 0x2460, 0x27BF) ||
           InRange(u, 0x3000, 0x30FF) || InRange(u, 0x3200, 0x33FF) || InRange(u, 0x3400, 0x9FFF) ||
           InRange(u, 0xF900, 0xFAFF) || InRange(u, 0xFF00, 0xFFEF);
}

uint UnitAt(QByteArrayView sample, qsizetype i, bool bigEndian) {
    const uint first = static_cast<uchar>(sample[i]);
    const uint second = static_cast<uchar>(sample[i + 1]);
    return bigEndian ? first << 8 | second : second << 8 | first;
}

// Every whole unit is a text character or half of a surrogate pair; a high
// surrogate may end the sample, cut off there. A trailing odd byte is ignored.
bool IsUtf16Text(QByteArrayView sample, bool bigEndian) {
    const qsizetype end = sample.size() & ~qsizetype(1);
    for (qsizetype i = 0; i < end; i += 2) {
        const uint u = UnitAt(sample, i, bigEndian);
        if (InRange(u, 0xD800, 0xDBFF)) {
            if (i + 2 == end)
                return true;
            if (!InRange(UnitAt(sample, i + 2, bigEndian), 0xDC00, 0xDFFF))
                return false;
            i += 2;
        } else if (!IsTextUnit(u)) {
            return false;
        }
    }
    return true;
}

qsizetype ZerosAt(QByteArrayView sample, qsizetype parity) {
    const qsizetype end = sample.size() & ~qsizetype(1);
    qsizetype zeros = 0;
    for (qsizetype i = parity; i < end; i += 2)
        zeros += sample[i] == '\0';
    return zeros;
}

bool DecidedByMarkOrEscape(int result) {
    return result != EncodingUnknown && result != EncodingShiftJis && result != EncodingEucJp &&
           result != EncodingUtf8 && result != EncodingUtf7;
}

} // namespace

bool IsHalfWidthShiftJis(QByteArrayView sample) {
    const bool kana = std::any_of(sample.begin(), sample.end(), [](char c) {
        return InRange(static_cast<uchar>(c), 0xA1, 0xDF);
    });
    return kana && ScanShiftJis(sample).wellFormed && !IsValidUtf8(sample);
}

int Utf16WithoutMark(QByteArrayView sample) {
    // The zero half of an ASCII unit is its high byte: odd offsets in
    // little-endian, even ones in big-endian.
    const qsizetype odd = ZerosAt(sample, 1);
    const qsizetype even = ZerosAt(sample, 0);
    if (odd == even || std::max(odd, even) < MinimumZeroHalves)
        return EncodingUnknown;
    const bool bigEndian = even > odd;
    if (!IsUtf16Text(sample, bigEndian))
        return EncodingUnknown;
    return bigEndian ? EncodingUtf16Be : EncodingUtf16Le;
}

int SettleDetectedEncoding(QByteArrayView sample, int result) {
    if (DecidedByMarkOrEscape(result))
        return result;
    const int utf16 = Utf16WithoutMark(sample);
    if (utf16 != EncodingUnknown)
        return utf16;
    if ((result == EncodingUnknown || result == EncodingUtf8) && IsHalfWidthShiftJis(sample))
        return EncodingShiftJis;
    return result;
}

} // namespace quillet
