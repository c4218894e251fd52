/*
 * Reads a file in blocks, decodes it and stops at the first block that is not clean text.
 * StreamPlainText settles the encoding from the first block, cuts later reads at a character
 * boundary and carries the rest over. Text reaches the sink block by block, so a false result can
 * come after earlier blocks were already delivered.
 */
#include "PlainText.h"

#include "EncodingChoice.h"
#include "ReadError.h"
#include "text/CodePage.h"

#include <QStringDecoder>
#include <fstream>
#include <vector>

namespace xdoc2txt {

namespace {

constexpr qsizetype BlockSize = 1 << 20;

using quillet::CP_ISO_2022_JP;
using quillet::CP_UTF16BE;
using quillet::CP_UTF16LE;
using quillet::CP_UTF32BE;
using quillet::CP_UTF32LE;
using quillet::CP_UTF8;

// Rounds down to whole two-byte units, then looks at the high byte of the last one, which comes
// first in big-endian order and second in little-endian. Five bytes round to 4, and then to 2 if
// the last unit is 0xD83D.
qsizetype Utf16Boundary(QByteArrayView block, bool bigEndian) {
    qsizetype n = block.size() & ~qsizetype(1);
    if (n >= 2) {
        const auto high = static_cast<unsigned char>(block[n - (bigEndian ? 2 : 1)]);
        if (high >= 0xD8 && high <= 0xDB) // a pair's first half: keep it for the next block
            n -= 2;
    }
    return n;
}

} // namespace

qsizetype CharacterBoundary(QByteArrayView block, int codePage) {
    if (codePage == CP_UTF16LE || codePage == CP_UTF16BE)
        return Utf16Boundary(block, codePage == CP_UTF16BE);
    if (codePage == CP_UTF32LE || codePage == CP_UTF32BE)
        return block.size() & ~qsizetype(3);
    if (codePage == CP_ISO_2022_JP) {
        // Lines end in ASCII; failing that, a switch back to ASCII does.
        const qsizetype lf = block.lastIndexOf('\n');
        if (lf >= 0)
            return lf + 1;
        const qsizetype ascii = block.lastIndexOf("\x1B(B");
        return ascii >= 0 ? ascii + 3 : block.size();
    }
    if (codePage == CP_UTF8) {
        // Before the first byte of the last character, which may be cut off.
        for (qsizetype i = block.size(); i > 0; --i) {
            // Bytes of the form 10xxxxxx continue a character. For 61 E3 81 the scan stops at E3
            // and returns 1, so two bytes are carried over. A complete last character is carried
            // too, which does no harm.
            if ((static_cast<unsigned char>(block[i - 1]) & 0xC0) != 0x80)
                return i - 1;
        }
        return block.size();
    }
    // A byte below 0x40 is a character of its own in Shift_JIS and EUC-JP.
    for (qsizetype i = block.size(); i > 0; --i) {
        // Bytes from 0x40 up may be the second half of a pair, so the cut falls just after the
        // last lower byte, such as a newline, space or digit.
        if (static_cast<unsigned char>(block[i - 1]) < 0x40)
            return i;
    }
    return block.size();
}

bool DecodesCleanly(QByteArrayView bytes, int codePage, QString* text) {
    QString decoded;
    if (codePage == CP_UTF8) {
        // A replacement character may be real text in UTF-8; only errors count.
        QStringDecoder decoder(QStringDecoder::Utf8);
        decoded = decoder(bytes);
        if (decoder.hasError())
            return false;
    } else {
        // This call returns text and no error flag, so a replacement character in the result is
        // taken as the sign of a bad byte.
        decoded = quillet::DecodeCodePage(bytes, codePage);
        if (decoded.contains(QChar::ReplacementCharacter))
            return false;
    }
    if (decoded.contains(QChar(u'\0')))
        return false;
    if (text)
        *text = std::move(decoded);
    return true;
}

bool StreamPlainText(const std::string& path, int optionCodePage,
                     const std::function<void(const QString&)>& sink) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ReadError("cannot open the file");
    std::vector<char> buffer(BlockSize);
    QByteArray carry;
    TextEncoding encoding{optionCodePage, 0};
    bool first = true;
    for (;;) {
        in.read(buffer.data(), BlockSize);
        const auto got = static_cast<qsizetype>(in.gcount());
        if (got == 0 && in.bad())
            throw ReadError("cannot read the file");
        QByteArray block = carry;
        block.append(buffer.data(), got);
        // A short read marks the end. A file of exactly 1048576 bytes takes a second read of 0
        // bytes, which flushes the carry.
        const bool last = got < BlockSize;
        if (first) {
            encoding = ChooseEncoding(block, optionCodePage, !last);
            block.remove(0, encoding.markLength);
            first = false;
        }
        const qsizetype cut = last ? block.size() : CharacterBoundary(block, encoding.codePage);
        carry = block.mid(cut);
        QString text;
        if (!DecodesCleanly(QByteArrayView(block).first(cut), encoding.codePage, &text))
            return false;
        if (sink && !text.isEmpty())
            sink(text);
        if (last)
            return true;
    }
}

} // namespace xdoc2txt
