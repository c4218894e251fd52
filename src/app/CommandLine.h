#pragma once
// The program's command line: a path to preview (only the first argument counts),
// or the snapshot mode that writes the window as a picture and its state as JSON.

#include <QString>
#include <QStringList>

namespace quillet {

struct CommandLine {
    bool help = false;    // --help alone: print the usage and end
    bool version = false; // --version alone: print the version and end
    bool snapshotMode = false;
    QString snapshotPng;
    QString stateJson;
    QString firstArgument;
    QString error; // non-empty: the arguments are bad
};

// Args are the arguments without the program name.
CommandLine ParseCommandLine(const QStringList& args);

// The language of the usage text.
enum class UsageLanguage { English, Japanese };

// The language that the locale variables choose, read as gettext reads them:
// the first of LC_ALL, LC_MESSAGES and LANG that is not empty decides alone.
// Japanese when its language part (before "_", "." or "@") is "ja".
UsageLanguage UsageLanguageOf(const QString& lcAll, const QString& lcMessages, const QString& lang);

// UsageLanguageOf this process's environment.
UsageLanguage CurrentUsageLanguage();

QString UsageText(UsageLanguage language);

// "quillet VERSION\n".
QString VersionText();

// Argument as an absolute path against Folder (the caller's working folder): the
// rule of AbsolutePath, which the launcher applies to the same bytes.
QString AbsoluteArgument(const QString& argument, const QString& folder);

} // namespace quillet
