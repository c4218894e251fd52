#pragma once
// The files of a folder tree and the list lines that name them.

#include <QString>
#include <QStringList>
#include <vector>

namespace quillet {

struct FolderFile {
    QString path;     // the folder, a delimiter, then the relative path
    QString relative; // the path below the folder, with delimiters
};

// How deep the walk goes below the folder: every level holds a descriptor open.
constexpr size_t MaxFolderDepth = 256;

// What the walk left out on purpose.
struct FolderWalkCut {
    bool deepFolders = false; // folders more than MaxFolderDepth levels down
    bool longPaths = false;   // files whose path is too long for the system to open
};

// Every file below Folder, depth first: the entries of a folder in the order the
// file system gives them, each sub-folder walked where it is met. Hidden files
// are included; folders that cannot be read add nothing. Symbolic links to
// files count as files; links to folders are neither entered nor listed, so
// the walk stays inside the folder's own tree and always ends. What was left
// out goes to Cut.
std::vector<FolderFile> CollectFolderFiles(const QString& folder, FolderWalkCut* cut = nullptr);

// The line that tells what the list leaves out; "" when nothing is.
QString FolderWalkNote(const FolderWalkCut& cut);

// The list: "N.relative" for every file with an extension, N counting the lines
// written from 0, the name as it is shown (DisplayName). Characters that would
// break a line (control characters, line and paragraph separators) show as U+FFFD.
// Paths, when given, receives the path of each listed file, line by line.
QStringList FolderListLines(const std::vector<FolderFile>& files,
                            std::vector<QString>* paths = nullptr);

// True when the last component of Path has a "." (an extension, maybe empty).
bool HasExtension(QStringView path);

// One list line: Number, ".", and Name as it is shown.
QString ListLine(qsizetype number, const QString& name);

// Text with every character that would break a line (control characters, line
// and paragraph separators) shown as U+FFFD: a name on one line of its own.
QString OneLine(const QString& text);

// The name a list line holds: the text after its first "."; "" without one.
QString NameOfListLine(const QString& line);

} // namespace quillet
