#include "text/RtfTokenizer.h"

#include <algorithm>
#include <limits>

namespace quillet {

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end a text run: the syntax characters and the control bytes that
// carry no text (a literal tab does).
bool EndsText(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\\' || c == '{' || c == '}' || (u < 0x20 && c != '\t');
}

RtfToken Symbol(char c) {
    RtfToken t;
    t.kind = RtfTokenKind::ControlSymbol;
    t.symbol = c;
    return t;
}

} // namespace

int RtfHexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

RtfToken RtfTokenizer::Next() {
    while (pos < in.size()) {
        const char c = in[pos];
        if (c == '{' || c == '}') {
            ++pos;
            RtfToken t;
            t.kind = c == '{' ? RtfTokenKind::GroupOpen : RtfTokenKind::GroupClose;
            return t;
        }
        if (c == '\\') {
            RtfToken t = ReadEscape();
            if (t.kind != RtfTokenKind::End)
                return t;
            continue; // an escape that could not be read is dropped
        }
        if (EndsText(c)) {
            ++pos;
            continue;
        }
        return ReadText();
    }
    return {};
}

RtfToken RtfTokenizer::ReadEscape() {
    ++pos; // the backslash
    if (pos >= in.size())
        return {}; // cut off at the end
    const char c = in[pos];
    if (IsLetter(c))
        return ReadControlWord();
    ++pos;
    if (c == '\'')
        return ReadHexByte();
    if (c == '\r' || c == '\n')
        return Symbol('\n'); // a backslash before a line end is a paragraph mark
    return Symbol(c);
}

// \'hh; an escape with fewer than two hex digits is dropped with its digit.
RtfToken RtfTokenizer::ReadHexByte() {
    int value = 0;
    int digits = 0;
    for (; digits < 2 && pos < in.size() && RtfHexValue(in[pos]) >= 0; ++digits, ++pos)
        value = value * 16 + RtfHexValue(in[pos]);
    if (digits < 2)
        return {};
    RtfToken t;
    t.kind = RtfTokenKind::HexByte;
    t.symbol = static_cast<char>(value);
    return t;
}

RtfToken RtfTokenizer::ReadControlWord() {
    const qsizetype start = pos;
    while (pos < in.size() && IsLetter(in[pos]))
        ++pos;
    RtfToken t;
    t.kind = RtfTokenKind::ControlWord;
    if (pos - start <= RtfMaxWordLength)
        t.bytes = in.sliced(start, pos - start);
    t.param = ReadParam(t.hasParam);
    if (pos < in.size() && in[pos] == ' ')
        ++pos; // the delimiter belongs to the word
    if (t.bytes == "bin" && t.hasParam) {
        const qsizetype length = std::clamp<qsizetype>(t.param, 0, in.size() - pos);
        t.kind = RtfTokenKind::Binary;
        t.bytes = in.sliced(pos, length);
        pos += length;
    }
    return t;
}

qint32 RtfTokenizer::ReadParam(bool& hasParam) {
    const bool negative = pos + 1 < in.size() && in[pos] == '-' && IsDigit(in[pos + 1]);
    if (negative)
        ++pos;
    hasParam = pos < in.size() && IsDigit(in[pos]);
    // Saturate instead of overflowing; the remaining digits are still consumed.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    while (pos < in.size() && IsDigit(in[pos])) {
        value = qMin(limit, value * 10 + (in[pos] - '0'));
        ++pos;
    }
    if (negative)
        value = -value;
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

RtfToken RtfTokenizer::ReadText() {
    const qsizetype start = pos;
    while (pos < in.size() && !EndsText(in[pos]))
        ++pos;
    RtfToken t;
    t.kind = RtfTokenKind::Text;
    t.bytes = in.sliced(start, pos - start);
    return t;
}

} // namespace quillet
