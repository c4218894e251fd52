#pragma once
// Decoding bytes in the code pages Japanese text comes in. Bytes that the code
// page cannot decode become U+FFFD; decoding never fails.

#include <QByteArrayView>
#include <QString>

namespace quillet {

// Code pages by their platform numbers.
inline constexpr int CP_SHIFT_JIS = 932;
inline constexpr int CP_EUC_JP = 51932;
inline constexpr int CP_ISO_2022_JP = 50220;
inline constexpr int CP_UTF16LE = 1200;
inline constexpr int CP_UTF16BE = 1201;
inline constexpr int CP_UTF8 = 65001;
inline constexpr int CP_UTF32LE = 12000;
inline constexpr int CP_UTF32BE = 12001;
inline constexpr int CP_UTF7 = 65000;

// True when DecodeCodePage knows the code page. Besides the ones above it knows
// the single-byte Windows code pages 874 and 1250 to 1258, which rich text
// documents name for their fonts, and 936, 949 and 950.
bool IsKnownCodePage(int codePage);

// Decodes Bytes; an unknown code page decodes as UTF-8. A UTF-8 byte-order mark
// is dropped; the marks of the other code pages are kept as U+FEFF, and callers
// that show text drop them.
QString DecodeCodePage(QByteArrayView bytes, int codePage);

// Decodes text to be shown: as DecodeCodePage, without a leading byte-order mark.
QString DecodeTextToShow(QByteArrayView bytes, int codePage);

} // namespace quillet
