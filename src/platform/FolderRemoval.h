#pragma once
// Emptying and removing the archive work folder. Symbolic links are removed,
// never followed, so nothing outside the folder is touched.

#include <QString>

namespace quillet {

// Deletes the files (and links) that lie directly in Folder; throws naming the
// first one that cannot be deleted. A Folder that is a link is not followed.
void DeleteFilesDirectlyIn(const QString& folder);

// Deletes Folder with everything below it, however deep; what cannot be
// deleted stays, silently.
void RemoveTreeQuietly(const QString& folder);

} // namespace quillet
