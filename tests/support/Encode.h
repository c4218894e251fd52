#pragma once
// Text as another program would have stored it: encoded with the C library's
// converter, the inverse of the program's own decoding.

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

inline QByteArray Encode(const QString& text, const char* to) {
    iconv_t raw = iconv_open(to, "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter for " << to;
        return {};
    }
    const std::unique_ptr<void, IconvCloser> cd(raw);
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    EXPECT_NE(iconv(raw, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1)) << to;
    iconv(raw, nullptr, nullptr, &dst, &dstLeft); // back to the initial shift state
    out.truncate(dst - out.data());
    return out;
}
