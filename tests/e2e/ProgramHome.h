#pragma once
// The real program started by an end-to-end test in a home of the test's own,
// so that nothing of the user's desktop, settings or running instance is
// touched, and a deadline-bound wait for what it does.

#include "support/LongFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Polls Condition every PollMs until it holds; false when Ms pass first.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 20000, int pollMs = 50) {
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs); // poll interval, not a wait for the condition
    }
    return true;
}

// Up to three instances of the program, killed when the object goes.
class ProgramHome {
public:
    ProgramHome() {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
    }

    ~ProgramHome() {
        for (QProcess* p : {&first, &second, &third}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    bool IsValid() const { return home.isValid() && runtime.isValid(); }

    // The runtime folder the program is given: Runtime, or a folder nested in it.
    QString RuntimeFolder() const {
        return runtimeFolder.isEmpty() ? runtime.path() : runtimeFolder;
    }
    // The first instance's hand-off socket.
    QString HandOffSocket() const {
        return RuntimeFolder() + QStringLiteral("/TQuilletMainForm-1000");
    }
    // Gives the program a runtime folder whose path is Bytes long; false when it
    // cannot be made.
    bool UseRuntimeFolderOfLength(qsizetype bytes) {
        runtimeFolder = MakeFolderOfLength(runtime.path(), bytes);
        return !runtimeFolder.isEmpty();
    }

    // Starts the program with Args as P, with HOME, the XDG folders and the
    // runtime folder (the single-instance lock and socket) in this home, in the
    // working folder Folder (the home when empty); Program is the command users start
    // unless given.
    void Start(QProcess& p, const QStringList& args, const QString& folder = {},
               const QString& program = QStringLiteral(QUILLET_BIN)) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        env.insert(overrides);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder.isEmpty() ? home.path() : folder);
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted());
    }

    QTemporaryDir home, runtime;
    QProcess first, second, third;
    // Variables Start sets for the program beside the home's own.
    QProcessEnvironment overrides;

private:
    QString runtimeFolder;
};
