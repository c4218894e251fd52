#pragma once
// Emptying and removing the archive work folder. Symbolic links are removed,
// never followed, so nothing outside the folder is touched.

#include <QString>

namespace quillet {

// Deletes the files (and links) that lie directly in Folder; throws naming the
// first one that cannot be deleted.
void DeleteFilesDirectlyIn(const QString& folder);

// Deletes Folder with everything below it; what cannot be deleted stays, silently.
void RemoveTreeQuietly(const QString& folder);

} // namespace quillet
