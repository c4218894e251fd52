/*
 * Assembles 16-bit and enhanced metafiles in memory from single records. A test chains rec()
 * calls, which append to one byte array, and then asks for the finished file, where a header with
 * matching sizes is put in front and an end record behind.
 */
#pragma once
// Metafiles built record by record for the tests.

#include <QByteArray>
#include <QImage>
#include <initializer_list>

namespace quillet::test {

// Low byte first. Masking stores negative numbers in two's complement, so -30 becomes E2 FF, and
// drops anything above 16 bits.
inline void Put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

// Takes 64 bits so that both INT_MIN and unsigned values such as 0x80000008 can be passed; the
// upper half is dropped.
inline void Put32(QByteArray& out, qint64 v) {
    Put16(out, int(v & 0xFFFF));
    Put16(out, int((v >> 16) & 0xFFFF));
}

inline QByteArray Words(std::initializer_list<int> words) {
    QByteArray out;
    for (int w : words)
        Put16(out, w);
    return out;
}

inline QByteArray Dwords(std::initializer_list<qint64> dwords) {
    QByteArray out;
    for (qint64 d : dwords)
        Put32(out, d);
    return out;
}

// A 16-bit metafile built record by record; parameters are given as stored.
struct WmfBuilder {
    QByteArray records;
    // The size counts 16-bit words, including three for size and function: two parameters give 5.
    // The parameters need an even number of bytes, or the next record is found in the wrong place.
    WmfBuilder& rec(int function, const QByteArray& params) {
        Put32(records, 3 + params.size() / 2);
        Put16(records, function);
        records += params;
        return *this;
    }
    WmfBuilder& rec(int function, std::initializer_list<int> words) {
        return rec(function, Words(words));
    }
    // The header takes 9 words and the end record 3, so a file without records states 12. Tests
    // cut the last 6 bytes to remove the end record.
    QByteArray plain() const {
        QByteArray out = Words({1, 9, 0x0300});
        Put32(out, 9 + (records.size() + 6) / 2);
        out += Words({16});
        Put32(out, 0);
        out += Words({0});
        return out + records + Words({3, 0, 0});
    }
    // The checksum, the last word, is left at 0. Size is right / inch in inches.
    QByteArray placeable(int right, int bottom, int inch) const {
        QByteArray out = Dwords({0x9AC6CDD7});
        out += Words({0, 0, 0, right, bottom, inch, 0, 0, 0});
        return out + plain();
    }
};

// A 32-bit metafile of Width x Height reference pixels at 96 dpi, MM_TEXT.
struct EmfBuilder {
    QByteArray records;
    // Starts at 1 for the header, which is itself a record.
    int count = 1;
    EmfBuilder& rec(quint32 type, const QByteArray& data) {
        Put32(records, type);
        Put32(records, 8 + data.size());
        records += data;
        ++count;
        return *this;
    }
    EmfBuilder& rec(quint32 type, std::initializer_list<qint64> dwords) {
        return rec(type, Dwords(dwords));
    }
    // Call it once per builder, since it appends the end record to the records kept here. That
    // must happen before the header is built, which states the final size and count. The frame is
    // in hundredths of a millimetre: 120 pixels give 3175.
    QByteArray bytes(int width, int height) {
        rec(14, {0, 0x10, 20});
        QByteArray header = Dwords({1,
                                    88,
                                    0,
                                    0,
                                    width - 1,
                                    height - 1,
                                    0,
                                    0,
                                    width * 2540 / 96,
                                    height * 2540 / 96,
                                    0x464D4520,
                                    0x10000,
                                    88 + records.size(),
                                    count,
                                    8,
                                    0,
                                    0,
                                    0,
                                    960,
                                    960,
                                    254,
                                    254});
        return header + records;
    }
};

// How many pixels a drawing covered.
inline int OpaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) != 0;
    return n;
}

} // namespace quillet::test
