#pragma once
// Shared by the converter tests: fixture paths, zip documents written at test
// time, and a run of the converter program itself.

#include "support/ArchiveBuilder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::test {

inline std::string OfficeFixture(const char* name) {
    return std::string(QUILLET_FIXTURES) + "/documents-office/" + name;
}

struct ConverterRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs build/bin/xdoc2txt, which is built beside the test program.
inline ConverterRun RunConverter(const QString& option, const QString& path) {
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/xdoc2txt"), {option, path});
    ConverterRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// The peak resident memory of one run of the converter, in KiB; -1 when it
// cannot be started. Its output goes nowhere.
inline long PeakKiBOfRun(const char* option, const QString& path) {
    const std::string program =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/xdoc2txt")).toStdString();
    const std::string file = path.toStdString();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execl(program.c_str(), program.c_str(), option, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? usage.ru_maxrss : -1;
}

inline QByteArray Bom8() {
    return QByteArray("\xEF\xBB\xBF");
}

} // namespace quillet::test
