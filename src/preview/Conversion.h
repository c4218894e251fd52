#pragma once
// Pure decisions of the document-to-text preview.

#include <QByteArrayView>
#include <QString>

namespace quillet {

// The converter's option for the encoding detector's result.
QString ConverterOption(int detectorResult);

// The code page the converter's output is read in: its byte-order mark
// (UTF-16 LE or BE, UTF-8), or without one the system code page, UTF-8 here.
int OutputCodePage(QByteArrayView head);

} // namespace quillet
