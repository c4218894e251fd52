#pragma once
// What the converter does with one file: tell its format and write its text.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace xdoc2txt {

class Output;

enum class ZipKind { WordDocument, Workbook, Presentation, OpenDocument, Epub, None };
enum class FileKind { Zip, Compound, Mail, PlainText, BrokenDocument };

// The code page of a plain-text input named by the option; an unknown option
// means Shift_JIS.
int OptionCodePage(std::string_view option);
bool OptionWantsUtf16(std::string_view option);

ZipKind KindOfZip(const QStringList& members);
// By content first (Head: the file's first bytes), then by extension.
FileKind KindOfFile(QByteArrayView head, QStringView extension);

// The text of a zip, compound-file or mail document; throws ReadError.
QString ReadDocument(const std::string& path);

// Writes the file's text; throws ReadError when the file cannot be read.
void Convert(const std::string& path, std::string_view option, Output& out);

} // namespace xdoc2txt
