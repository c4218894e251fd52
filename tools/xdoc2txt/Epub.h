#pragma once
// Text of EPUB books: the spine's XHTML documents in spine order, block
// elements on lines, script and style left out.

#include <QString>

namespace xdoc2txt {

class ZipMembers;

QString ReadEpub(const ZipMembers& zip);

} // namespace xdoc2txt
