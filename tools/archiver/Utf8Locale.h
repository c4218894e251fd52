#pragma once
// libarchive converts names through the locale's character set: while an entry
// point runs, this thread's locale is C.UTF-8, so names stay whole whatever
// locale the program runs in.

#include <locale.h>

namespace quillet::archiver {

class Utf8Locale {
public:
    Utf8Locale() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
        if (utf8_)
            previous_ = ::uselocale(utf8_);
    }
    ~Utf8Locale() {
        if (utf8_) {
            ::uselocale(previous_);
            ::freelocale(utf8_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = locale_t(0);
};

} // namespace quillet::archiver
