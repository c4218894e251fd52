#pragma once
// File names on Linux are bytes; the program's paths are UTF-16 text. A name's
// bytes that are no UTF-8 ride in the text as U+DC80 + byte, lone low surrogates
// that no text decoded from UTF-8 holds, so every name the file system gives
// comes back to the same bytes when the file is opened.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quillet {

// The text of a file name or path as the file system gives it.
QString FromNativeName(QByteArrayView bytes);

// True when every byte is ASCII: such a name reads the same in every encoding,
// so it needs no decoder.
bool IsAsciiName(QByteArrayView bytes);

// The bytes the file system knows Path by.
QByteArray ToNativeName(const QString& path);

// True when Path holds bytes that are no UTF-8 (see FromNativeName).
bool HasRawBytes(const QString& path);

// The text to show for a path or a name: each component that holds raw bytes is
// decoded as CP932 (old Japanese archives) when its bytes are valid CP932, else as
// UTF-8 with U+FFFD for what is not; other components stay as they are.
QString DisplayName(const QString& path);

} // namespace quillet
