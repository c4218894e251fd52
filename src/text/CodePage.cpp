#include "text/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace quillet {

namespace {

struct CodePageName {
    int codePage;
    const char* iconvName;
};

// The platform's code pages and the names the C library's converter knows them by.
constexpr CodePageName CodePageNames[] = {
    {CP_SHIFT_JIS, "CP932"},     {CP_EUC_JP, "EUC-JP-MS"}, {CP_ISO_2022_JP, "ISO-2022-JP-3"},
    {CP_UTF16LE, "UTF-16LE"},    {CP_UTF16BE, "UTF-16BE"}, {CP_UTF8, "UTF-8"},
    {CP_UTF32LE, "UTF-32LE"},    {CP_UTF32BE, "UTF-32BE"}, {CP_UTF7, "UTF-7"},
    {874, "CP874"},              {1250, "CP1250"},         {1251, "CP1251"},
    {1252, "CP1252"},            {1253, "CP1253"},         {1254, "CP1254"},
    {1255, "CP1255"},            {1256, "CP1256"},         {1257, "CP1257"},
    {1258, "CP1258"},            {936, "CP936"},           {949, "CP949"},
    {950, "CP950"},
};

const char* IconvName(int codePage) {
    for (const CodePageName& n : CodePageNames) {
        if (n.codePage == codePage)
            return n.iconvName;
    }
    return nullptr;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvPtr = std::unique_ptr<void, IconvCloser>;

IconvPtr OpenToUtf16(const char* from) {
    iconv_t cd = iconv_open("UTF-16LE", from);
    return IconvPtr(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

// Converts through iconv; an undecodable byte becomes U+FFFD and is skipped, and
// a sequence cut off at the end becomes one U+FFFD.
QString Convert(iconv_t cd, QByteArrayView bytes) {
    QString out;
    out.resize(bytes.size() + 16); // UTF-16 units: never more than one per input byte
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dstLeft = static_cast<size_t>(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = (reinterpret_cast<QChar*>(dst) - out.data());
            out.resize(out.size() * 2 + 16);
            dst = reinterpret_cast<char*>(out.data() + used);
            dstLeft = static_cast<size_t>(out.size() - used) * 2;
            continue;
        }
        if (dstLeft < 2) {
            const qsizetype used = (reinterpret_cast<QChar*>(dst) - out.data());
            out.resize(out.size() + 16);
            dst = reinterpret_cast<char*>(out.data() + used);
            dstLeft = static_cast<size_t>(out.size() - used) * 2;
        }
        *reinterpret_cast<char16_t*>(dst) = u'\uFFFD';
        dst += 2;
        dstLeft -= 2;
        if (errno == EINVAL) // cut off at the end
            break;
        ++in; // EILSEQ: skip the byte that cannot start a character
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a pending shift state (ISO-2022-JP, UTF-7).
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.resize(reinterpret_cast<QChar*>(dst) - out.data());
    return out;
}

// The platform's ISO-2022-JP decodes these JIS characters as their full-width
// forms, as its Shift_JIS and EUC-JP code pages do.
void UseFullWidthForms(QString& text) {
    constexpr struct {
        char16_t jis, platform;
    } Forms[] = {{u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
                 {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'}};
    for (QChar& c : text) {
        for (const auto& f : Forms) {
            if (c == f.jis)
                c = f.platform;
        }
    }
}

} // namespace

bool IsKnownCodePage(int codePage) {
    return IconvName(codePage) != nullptr;
}

QString DecodeCodePage(QByteArrayView bytes, int codePage) {
    if (bytes.isEmpty())
        return {};
    const char* name = IconvName(codePage);
    if (!name || codePage == CP_UTF8)
        return QString::fromUtf8(bytes);
    const IconvPtr cd = OpenToUtf16(name);
    if (!cd)
        return QString::fromUtf8(bytes);
    QString text = Convert(static_cast<iconv_t>(cd.get()), bytes);
    if (codePage == CP_ISO_2022_JP)
        UseFullWidthForms(text);
    return text;
}

QString DecodeTextToShow(QByteArrayView bytes, int codePage) {
    QString text = DecodeCodePage(bytes, codePage);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace quillet
