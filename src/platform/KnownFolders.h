#pragma once
// Known folders of the user: desktop, documents, startup, temp and cache, from
// the XDG user directories. An empty result means the folder could not be found.

#include <QString>

namespace quillet {

enum class KnownFolder { Desktop, Documents, Startup, Temp, Cache };

// The folder's path without a trailing delimiter, or "" when it is unknown.
QString KnownFolderPath(KnownFolder folder);

} // namespace quillet
