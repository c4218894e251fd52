#pragma once
// Which encoding a plain-text file is read in. The option is the caller's hint,
// taken from a sample of the file; the bytes themselves have the last word.

#include <QByteArrayView>

namespace xdoc2txt {

inline constexpr int CP_WINDOWS_1252 = 1252;

struct TextEncoding {
    int codePage;
    int markLength; // bytes of the byte-order mark to skip
};

// In this order: a byte-order mark; the encoding an XML declaration names; the
// hint, except that valid UTF-8 with non-ASCII characters wins over a Shift_JIS
// hint; valid UTF-8; UTF-32 or UTF-16 by where their zero bytes lie; Windows-1252
// for typographic punctuation in 0x80-0x9F; else the hint, which the bytes then
// fail. CutOff: Head is only the file's start and may end inside a character.
TextEncoding ChooseEncoding(QByteArrayView head, int hintCodePage, bool cutOff = false);

// The code page an XML declaration at the start of Head names; 0 for none or
// one that is not known.
int DeclaredXmlCodePage(QByteArrayView head);

} // namespace xdoc2txt
