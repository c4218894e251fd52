#pragma once
// Text of OpenDocument files (text, spreadsheet, presentation) and EPUB books.

#include <QString>

namespace xdoc2txt {

class ZipMembers;

// Throws ReadError for an encrypted document.
QString ReadOpenDocument(const ZipMembers& zip);
QString ReadEpub(const ZipMembers& zip);

} // namespace xdoc2txt
