#pragma once
// The address the about window shows: there is no web site, so it names the
// documentation that came with the program.

#include "platform/FileAccess.h"

#include <QFont>
#include <QString>

namespace quillet {

// The Japanese documentation of the program in ProgramFolder (with a trailing
// delimiter): the installed one (PREFIX/share/doc/quillet/README.ja.md, the
// program folder being PREFIX/lib/quillet), else the copy a build tree keeps
// beside the program. The installed path when neither exists.
QString AboutDocumentPath(const QString& programFolder, const FileProbe& isFile);

// The file address of AboutDocumentPath for the running program.
QString RunningProgramAboutAddress();

// Address as the label shows it: readable (spaces and letters not
// percent-encoded) and, when wider than Width in Font, shortened in the middle
// so that the document's name stays in view.
QString ShownAddress(const QString& address, const QFont& font, int width);

} // namespace quillet
