#pragma once
// Text of the legacy binary Office formats in compound files: documents and
// workbooks through Debian's catdoc tools, each started as its own program
// without a shell; slide shows through their text records.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace xdoc2txt {

// The tool and its arguments for a compound file with these streams; empty when
// no tool reads it. Throws ReadError for an encrypted document.
std::vector<std::string> LegacyCommand(const QStringList& streams, const std::string& path);

// Throws ReadError when the tool is missing or fails.
QString ReadLegacyOffice(const std::string& path);

// Runs Command and returns its standard output; throws ReadError with the first
// line of its standard error when it cannot start or exits non-zero.
QByteArray RunTool(const std::vector<std::string>& command);

} // namespace xdoc2txt
