#pragma once
// Guessing the encoding of Japanese text from a sample of its first bytes: a
// byte-order mark, an ISO-2022-JP escape sequence, or the best of four scans.
// Pure functions without state.

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace quillet {

// What the detector answers. Plain ASCII has no code of its own: it is
// EncodingUnknown, and callers decide what that means.
enum EncodingResult : int {
    EncodingUnknown = -1,
    EncodingShiftJis = 0,
    EncodingEucJp = 1,
    EncodingIso2022Jp = 2,
    EncodingUtf16Le = 3,
    EncodingUtf16Be = 4,
    EncodingUtf8 = 5,
    EncodingUtf8Bom = 6,
    EncodingUtf32Le = 7,
    EncodingUtf32Be = 8,
    EncodingUtf7 = 9,
};

// Skip set: each bit switches one test off; a switched-off scan reports an
// ill-formed sample with score 0.
enum EncodingSkip : quint8 {
    SkipNone = 0x00,
    SkipShiftJis = 0x01,
    SkipEucJp = 0x02,
    SkipUtf8 = 0x04,
    SkipIso2022Jp = 0x08,
    SkipByteOrderMark = 0x10,
    SkipUtf7 = 0x20,
};

// The sample size the previews use.
inline constexpr qint32 EncodingSampleLimit = 1024;

// What one scan found: whether the whole sample is well-formed, and how many
// bytes of multi-byte characters (UTF-7: twice the base64 characters) it
// accepted before it ended. A failed scan keeps its partial score. The score
// is 64-bit so that no sample the stream variant can take (up to 2 GiB) overflows it.
struct EncodingScan {
    bool wellFormed = false;
    qint64 score = 0;
    friend bool operator==(const EncodingScan&, const EncodingScan&) = default;
};

EncodingScan ScanShiftJis(QByteArrayView sample);
EncodingScan ScanEucJp(QByteArrayView sample);
EncodingScan ScanUtf8(QByteArrayView sample);
EncodingScan ScanUtf7(QByteArrayView sample);

// The result a byte-order mark at the start gives, or EncodingUnknown.
int DetectByteOrderMark(QByteArrayView sample);

// True when an ISO-2022-JP escape sequence appears before any 8-bit byte.
bool HasIso2022JpEscape(QByteArrayView sample);

// Classifies a sample already in memory.
int DetectBufferEncoding(QByteArrayView sample, quint8 skip = SkipNone);

// Classifies the first sampleLimit bytes of a stream holding a whole file (all
// of it when the limit is 0, negative or larger than the file). An empty stream
// is not read; otherwise the stream is left positioned just after the sample.
int DetectEncoding(QIODevice& stream, qint32 sampleLimit, quint8 skip = SkipNone);

// The code page a detector result is decoded with; undetermined reads as UTF-8.
int CodePageForEncoding(int result);

// Decodes a whole file with the code page of a detector result; a leading
// byte-order mark is not part of the text.
QString DecodeDetectedText(QByteArrayView bytes, int result);

} // namespace quillet
