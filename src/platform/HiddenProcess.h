#pragma once
// Running another program hidden and waiting for it: its standard output goes
// into a file created anew, it reads nothing and shows nothing. The arguments
// are separate entries, never through a shell.

#include <QString>
#include <QStringList>
#include <functional>

namespace quillet {

enum class HiddenRunOutcome {
    Finished,   // the program ran and ended
    NotStarted, // the output file could not be created or the program not run
    TimedOut,   // the program ran past the limit and was killed
};

// Starts Program with Arguments, its standard output into OutputFile, and
// waits for it in steps of StepMs, calling BetweenSteps after every step that
// ends with the program still running. A program still running after
// TimeoutMs is killed and reaped; none outlives this process.
HiddenRunOutcome RunHiddenAndWait(const QString& program, const QStringList& arguments,
                                  const QString& outputFile, int stepMs, int timeoutMs,
                                  const std::function<void()>& betweenSteps);

} // namespace quillet
