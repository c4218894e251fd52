#pragma once
// Text of the zip-and-XML Office documents: word processing, spreadsheets, slides.

#include <QString>

namespace xdoc2txt {

class ZipMembers;

QString ReadWordDocument(const ZipMembers& zip);
QString ReadWorkbook(const ZipMembers& zip);
QString ReadPresentation(const ZipMembers& zip);

// Zero-based column of a cell reference such as "AB12"; -1 when it has none.
int ColumnOfCell(QStringView reference);

} // namespace xdoc2txt
