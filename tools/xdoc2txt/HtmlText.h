#pragma once
// The text of an HTML mail part: tags dropped, block ends on new lines,
// script and style dropped, the common character references decoded.

#include <QString>

namespace xdoc2txt {

QString HtmlToText(QStringView html);

} // namespace xdoc2txt
