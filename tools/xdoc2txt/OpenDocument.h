#pragma once
// Text of OpenDocument files: text, spreadsheets (sheet names as headings), presentations.

#include <QString>

namespace xdoc2txt {

class ZipMembers;

// Throws ReadError for an encrypted document.
QString ReadOpenDocument(const ZipMembers& zip);

} // namespace xdoc2txt
