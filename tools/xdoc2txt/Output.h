#pragma once
// The converter's output: UTF-8 with a byte-order mark, or UTF-16LE with one.
// Nothing at all, not even the mark, for a file without text.

#include <QByteArrayView>
#include <QStringView>
#include <functional>

namespace xdoc2txt {

class Output {
public:
    // Sink returns false when it cannot write.
    using Sink = std::function<bool(QByteArrayView)>;

    Output(bool utf16, Sink sink) : utf16_(utf16), sink_(std::move(sink)) {}

    // Throws ReadError when the sink cannot write.
    void write(QStringView text);
    bool started() const { return started_; }

private:
    void put(QByteArrayView bytes);

    bool utf16_;
    Sink sink_;
    bool started_ = false;
};

} // namespace xdoc2txt
