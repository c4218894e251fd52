#pragma once
// Second thoughts on the detector's answer where it is plainly wrong: text of
// half-width katakana only, which no scan scores, and UTF-16 without a
// byte-order mark, which no scan knows. Pure functions without state.

#include <QByteArrayView>

namespace quillet {

// True when the sample is well-formed Shift_JIS holding half-width katakana
// and is not valid UTF-8 (a character cut off by the sample's end aside).
bool IsHalfWidthShiftJis(QByteArrayView sample);

// EncodingUtf16Le or EncodingUtf16Be when the sample is clearly UTF-16 text
// without a mark, otherwise EncodingUnknown.
int Utf16WithoutMark(QByteArrayView sample);

// The detector's result for the sample, corrected by the two tests above; a
// result from a byte-order mark or an escape sequence stays.
int SettleDetectedEncoding(QByteArrayView sample, int result);

} // namespace quillet
