#pragma once
// The operating system's version texts, asked once at start-up.

#include <QString>
#include <QStringList>
#include <functional>

namespace quillet {

// Answers the version text of each operating-system object; throws when the
// system cannot be asked.
using OsVersionQuery = std::function<QStringList()>;

// VERSION_ID of /etc/os-release (or /usr/lib/os-release).
QStringList ReadOsVersions();

// Whether the version texts say version 10: the last one decides, after blanks
// and control characters are trimmed; no text keeps Initial.
bool IsVersion10(const QStringList& versions, bool initial);

} // namespace quillet
