/*
 * Converts file names between the system's bytes and UTF-16 text without losing bytes that are not
 * UTF-8. FromNativeName maps each such byte to a lone low surrogate, and ToNativeName turns it
 * back; both have a short path for names without any. DisplayName builds on them to make readable
 * text. Where it has decoded a component anew, its result no longer leads back to the file's
 * bytes, so it must not be used to open the file.
 */
#include "platform/NativeNames.h"

#include "text/CodePage.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace quillet {

namespace {

// Added to the byte itself: 0x83 becomes U+DC83, and bytes 0x80 to 0xFF fill the range IsRawByteAt
// tests.
constexpr char16_t RawByteBase = 0xDC00;

// A low surrogate after a high one is half of a character, not a raw byte.
bool IsRawByteAt(QStringView text, qsizetype i) {
    const char16_t u = text[i].unicode();
    return u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

bool IsContinuation(quint8 b) {
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at Bytes[I], or 0 when there is none:
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
qsizetype SequenceLength(QByteArrayView bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return quint8(bytes[i + k]); };
    const quint8 lead = at(0);
    const qsizetype left = bytes.size() - i;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2)))
            return 0;
        // E0 with a second byte below A0 would encode something under U+0800, which fits in two
        // bytes; ED with one from A0 up would encode a surrogate.
        const bool overlong = lead == 0xE0 && at(1) < 0xA0;
        const bool surrogate = lead == 0xED && at(1) >= 0xA0;
        return overlong || surrogate ? 0 : 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) || !IsContinuation(at(3)))
            return 0;
        const bool overlong = lead == 0xF0 && at(1) < 0x90;
        const bool tooHigh = lead == 0xF4 && at(1) >= 0x90;
        return overlong || tooHigh ? 0 : 4;
    }
    return 0;
}

// The character of the well-formed sequence of N bytes at Bytes[I].
QString DecodeSequence(QByteArrayView bytes, qsizetype i, qsizetype n) {
    static constexpr quint8 LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The mask, picked by length, strips the lead byte's marker bits, and each further byte adds
    // six bits: E3 81 82 gives 3, then 0xC1, then 0x3042.
    char32_t code = quint8(bytes[i]) & LeadMask[n];
    for (qsizetype k = 1; k < n; ++k)
        code = (code << 6) | (quint8(bytes[i + k]) & 0x3F);
    // Not fromUcs4, which would drop a byte order mark.
    if (code < 0x10000)
        return QString(QChar(char16_t(code)));
    const char16_t pair[] = {QChar::highSurrogate(code), QChar::lowSurrogate(code)};
    return QString(reinterpret_cast<const QChar*>(pair), 2);
}

std::optional<QString> StrictUtf8(QByteArrayView bytes) {
    // A leading byte order mark is part of the name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString DisplayComponent(const QString& component) {
    if (!HasRawBytes(component))
        return component;
    // The whole component goes back to bytes first, since a CP932 character may span a raw byte
    // and an ordinary one.
    const QByteArray bytes = ToNativeName(component);
    const QString japanese = DecodeCodePage(bytes, CP_SHIFT_JIS);
    if (!japanese.contains(QChar(QChar::ReplacementCharacter)))
        return japanese;
    return QString::fromUtf8(bytes);
}

} // namespace

bool IsAsciiName(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

QString FromNativeName(QByteArrayView bytes) {
    if (std::optional<QString> text = StrictUtf8(bytes))
        return *text;
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = SequenceLength(bytes, i);
        if (n == 0) {
            // Only one byte is given up at a time, so a valid character right after it is still
            // recognised.
            out += QChar(char16_t(RawByteBase + quint8(bytes[i])));
            ++i;
            continue;
        }
        out += DecodeSequence(bytes, i, n);
        i += n;
    }
    return out;
}

QByteArray ToNativeName(const QString& path) {
    if (!HasRawBytes(path))
        return path.toUtf8();
    QByteArray out;
    // No UTF-16 unit needs more than three bytes of UTF-8.
    out.reserve(path.size() * 3);
    qsizetype runStart = 0;
    // Runs one step past the end to flush the text after the last raw byte. For "a", U+DC83, "b"
    // it writes "a" and 0x83 at i = 1, then "b" at i = 3.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsRawByteAt(path, i))
            continue;
        out += QStringView(path).sliced(runStart, i - runStart).toUtf8();
        if (i < path.size())
            out += char(path[i].unicode() - RawByteBase);
        runStart = i + 1;
    }
    return out;
}

bool HasRawBytes(const QString& path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (IsRawByteAt(path, i))
            return true;
    }
    return false;
}

QString DisplayName(const QString& path) {
    if (!HasRawBytes(path))
        return path;
    // Each folder name is decoded by itself, so one in an old encoding does not garble its
    // neighbours.
    QStringList parts = path.split(u'/');
    for (QString& part : parts)
        part = DisplayComponent(part);
    return parts.join(u'/');
}

} // namespace quillet
