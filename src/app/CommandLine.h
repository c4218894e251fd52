#pragma once
// The program's command line: a path to preview (only the first argument counts),
// or the snapshot mode that writes the window as a picture and its state as JSON.

#include <QString>
#include <QStringList>

namespace quillet {

struct CommandLine {
    bool snapshotMode = false;
    QString snapshotPng;
    QString stateJson;
    QString firstArgument;
    QString error; // non-empty: the arguments are bad
};

// Args are the arguments without the program name.
CommandLine ParseCommandLine(const QStringList& args);

QString UsageText();

} // namespace quillet
