#include "EncodingChoice.h"

#include "PlainText.h"
#include "text/CodePage.h"

#include <QByteArray>
#include <algorithm>

namespace xdoc2txt {

namespace {

using quillet::CP_EUC_JP;
using quillet::CP_ISO_2022_JP;
using quillet::CP_SHIFT_JIS;
using quillet::CP_UTF16BE;
using quillet::CP_UTF16LE;
using quillet::CP_UTF32BE;
using quillet::CP_UTF32LE;
using quillet::CP_UTF8;

// UTF-32's marks first: FF FE also starts UTF-32LE's.
constexpr struct {
    const char* mark;
    int length;
    int codePage;
} Marks[] = {{"\xEF\xBB\xBF", 3, CP_UTF8},
             {"\xFF\xFE\0\0", 4, CP_UTF32LE},
             {"\0\0\xFE\xFF", 4, CP_UTF32BE},
             {"\xFF\xFE", 2, CP_UTF16LE},
             {"\xFE\xFF", 2, CP_UTF16BE}};

bool IsUnicode(int codePage) {
    return codePage == CP_UTF8 || codePage == CP_UTF16LE || codePage == CP_UTF16BE ||
           codePage == CP_UTF32LE || codePage == CP_UTF32BE;
}

bool HasC1Control(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            return true;
    }
    return false;
}

// A legacy code page that reads bytes as C1 controls reads text that is not its own.
bool ValidIn(QByteArrayView head, int codePage, bool cutOff) {
    if (cutOff)
        head = head.first(CharacterBoundary(head, codePage));
    QString text;
    return DecodesCleanly(head, codePage, &text) && (IsUnicode(codePage) || !HasC1Control(text));
}

bool HasNonAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// Zero bytes at offsets Phase, Phase + Stride, ...
qsizetype ZerosAt(QByteArrayView bytes, int stride, int phase) {
    qsizetype n = 0;
    for (qsizetype i = phase; i < bytes.size(); i += stride) {
        if (bytes[i] == '\0')
            ++n;
    }
    return n;
}

// UTF-32 of real text has a zero in every unit's top byte; UTF-16 of text with
// any ASCII in it has more zeros in the high bytes than in the low ones.
int WideByZeros(QByteArrayView head, bool cutOff) {
    const qsizetype units32 = (cutOff ? head.size() & ~qsizetype(3) : head.size()) / 4;
    if (units32 > 0 && ZerosAt(head.first(units32 * 4), 4, 3) == units32 &&
        ValidIn(head, CP_UTF32LE, cutOff))
        return CP_UTF32LE;
    if (units32 > 0 && ZerosAt(head.first(units32 * 4), 4, 0) == units32 &&
        ValidIn(head, CP_UTF32BE, cutOff))
        return CP_UTF32BE;
    const qsizetype even = ZerosAt(head, 2, 0);
    const qsizetype odd = ZerosAt(head, 2, 1);
    if (odd > even && ValidIn(head, CP_UTF16LE, cutOff))
        return CP_UTF16LE;
    if (even > odd && ValidIn(head, CP_UTF16BE, cutOff))
        return CP_UTF16BE;
    return 0;
}

// Windows text shows itself by its quotes, dashes, ellipsis, bullet, euro and
// trade mark sign, the bytes 0x80-0x9F that other code pages leave to controls.
bool HasWindowsPunctuation(QByteArrayView bytes) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x80 || b == 0x85 || (b >= 0x91 && b <= 0x97) || b == 0x99)
            return true;
    }
    return false;
}

// Names an XML declaration gives, lower case, and the code page they mean.
constexpr struct {
    const char* name;
    int codePage;
} DeclaredNames[] = {
    {"utf-8", CP_UTF8},
    {"us-ascii", CP_UTF8},
    {"shift_jis", CP_SHIFT_JIS},
    {"shift-jis", CP_SHIFT_JIS},
    {"sjis", CP_SHIFT_JIS},
    {"x-sjis", CP_SHIFT_JIS},
    {"windows-31j", CP_SHIFT_JIS},
    {"cp932", CP_SHIFT_JIS},
    {"euc-jp", CP_EUC_JP},
    {"iso-2022-jp", CP_ISO_2022_JP},
    {"iso-8859-1", CP_WINDOWS_1252},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
};

// The value of the declaration's encoding pseudo-attribute, lower case.
QByteArray DeclaredName(QByteArrayView head) {
    if (!head.startsWith("<?xml"))
        return {};
    const QByteArrayView declaration = head.first(std::min<qsizetype>(head.size(), 256));
    const qsizetype end = declaration.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView inside = declaration.first(end);
    qsizetype at = inside.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    while (at < inside.size() && (inside[at] == ' ' || inside[at] == '=' || inside[at] == '\t'))
        ++at;
    if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\''))
        return {};
    const qsizetype close = inside.indexOf(inside[at], at + 1);
    if (close < 0)
        return {};
    return inside.sliced(at + 1, close - at - 1).toByteArray().toLower();
}

} // namespace

int DeclaredXmlCodePage(QByteArrayView head) {
    const QByteArray name = DeclaredName(head);
    for (const auto& n : DeclaredNames) {
        if (!name.isEmpty() && name == n.name)
            return n.codePage;
    }
    return 0;
}

TextEncoding ChooseEncoding(QByteArrayView head, int hintCodePage, bool cutOff) {
    for (const auto& m : Marks) {
        if (head.startsWith(QByteArrayView(m.mark, m.length)))
            return {m.codePage, m.length};
    }
    const int declared = DeclaredXmlCodePage(head);
    if (declared != 0 && ValidIn(head, declared, cutOff))
        return {declared, 0};
    // Shift_JIS takes most byte pairs, UTF-8's among them ("ë" is two
    // half-width katakana); UTF-8 that is valid and not plain ASCII is meant.
    const bool utf8 = ValidIn(head, CP_UTF8, cutOff);
    if (hintCodePage == CP_SHIFT_JIS && utf8 && HasNonAscii(head))
        return {CP_UTF8, 0};
    if (ValidIn(head, hintCodePage, cutOff))
        return {hintCodePage, 0};
    if (utf8)
        return {CP_UTF8, 0};
    if (const int wide = WideByZeros(head, cutOff); wide != 0)
        return {wide, 0};
    // A UTF-8 hint that the bytes break is broken UTF-8, not Windows text.
    if (hintCodePage != CP_UTF8 && HasWindowsPunctuation(head) &&
        ValidIn(head, CP_WINDOWS_1252, cutOff))
        return {CP_WINDOWS_1252, 0};
    return {hintCodePage, 0};
}

} // namespace xdoc2txt
