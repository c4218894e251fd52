#pragma once
// Plain text: a file that decodes cleanly in its encoding and holds no NUL.
// The file is read in blocks, so a huge binary file is never read whole.

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <string>

namespace xdoc2txt {

// The length of the longest prefix of Block that ends between two characters
// in the code page, so blocks decode on their own. Block itself when it has none.
qsizetype CharacterBoundary(QByteArrayView block, int codePage);

// True when Bytes decode in the code page without error and without NUL.
bool DecodesCleanly(QByteArrayView bytes, int codePage, QString* text = nullptr);

// Streams the file's text to Sink (which may be empty, to check only), in the
// encoding ChooseEncoding picks for its first block; false as soon as a block is
// not clean text. Throws ReadError when the file cannot be read.
bool StreamPlainText(const std::string& path, int optionCodePage,
                     const std::function<void(const QString&)>& sink);

} // namespace xdoc2txt
