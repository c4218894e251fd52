#pragma once
// Starting another program, detached or tied to this process, with its arguments as separate
// entries (never through a shell) and each one as the file system's bytes: a file name that is no
// UTF-8 reaches the program as it is (see NativeNames.h).

#include <QString>
#include <QStringList>
#include <vector>

namespace quillet {

// A program and its arguments as the file system's bytes, with the argv array
// that exec and spawn take (ended by a null pointer).
class NativeArgv {
public:
    NativeArgv(const QString& program, const QStringList& arguments);
    NativeArgv(const NativeArgv&) = delete;
    NativeArgv& operator=(const NativeArgv&) = delete;
    char* const* Get() { return pointers_.data(); }
    const char* Program() const { return bytes_.front().constData(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> pointers_;
};

// Starts Program (an absolute path) with Arguments in Folder (ours when empty).
// The program runs detached: it outlives this process and leaves nothing to
// reap. False when the folder cannot be entered or the program cannot be run.
bool StartDetachedProcess(const QString& program, const QStringList& arguments,
                          const QString& folder = {});

// The same, giving the started program's process id; 0 when it could not be
// started.
qint64 StartDetachedProcessId(const QString& program, const QStringList& arguments,
                              const QString& folder = {});

// Starts Program as a child of this process with its standard input, output and
// error on In, Out and Err, that the system kills when this process ends, however
// it ends: what it was started for goes with this process. Its process id, for
// the caller to wait for; 0 when it could not be started.
qint64 StartTiedProcess(NativeArgv& argv, int in, int out, int err);

} // namespace quillet
