// The real program started with a path that holds line breaks and bytes that
// are no UTF-8, as a file manager or a shell would give it: the launcher, then
// the window program in its snapshot mode, preview the file the bytes name.

#include "support/ArchiveBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the built program on files whose names are raw bytes and judges it by the JSON state it
// writes. RunBytes takes its arguments as bytes and hands them to execve untouched, so no text
// decoding happens on the test's side. For each name the test creates the file, runs the program,
// checks the state and deletes both files, so one round's result can't pass for the next one's.
extern char** environ;

namespace {

// Runs Program with Arguments (bytes) and XDG_RUNTIME_DIR set to Runtime; its
// exit code, -1 when it did not end within 60 s.
int RunBytes(const QByteArray& program, const std::vector<QByteArray>& arguments,
             const QByteArray& runtime) {
    // The inherited values of both variables are dropped before the new ones are appended, because
    // with a name listed twice it would be unclear which one counts.
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("XDG_RUNTIME_DIR=") &&
            !QByteArray(*e).startsWith("QT_QPA_PLATFORM="))
            env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    // These pointers borrow the buffers of env, so env must be complete before this and stay
    // unchanged until execve.
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The argument and environment arrays are built before the fork, which leaves the child with
    // plain system calls only. If execve fails, _exit gives 127 without running the test process's
    // exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execve(program.constData(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (child < 0)
        return -1;
    int status = 0;
    // 6000 polls of 10 ms make the 60 s. A child ended by a signal also yields -1.
    for (int waited = 0; waited < 6000; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

} // namespace

TEST(HostileCommandLine, APathOfLineBreaksAndOddBytesPreviewsItsFile) {
    const QByteArray program =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/quillet"));
    if (::access(program.constData(), X_OK) != 0)
        GTEST_SKIP() << "the program is not built beside the tests";
    QTemporaryDir dir;
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray& name :
         {QByteArray("two\nlines.txt"), QByteArray("cr\r\nlf.txt"), QByteArray("bad\xFF\xFE.txt"),
          QByteArray("sjis\x93\xFA\x96\x7B.txt"), QByteArray("-starts-like-an-option.txt")}) {
        // In hex, since the raw name would break the trace's lines.
        SCOPED_TRACE(name.toHex().toStdString());
        const QByteArray path = folder + '/' + name;
        // Opened by its bytes, as a QString would not keep those that are no UTF-8.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "content\n", 8), 8);
        ::close(fd);
        const QByteArray state = folder + "/state.json";
        ASSERT_EQ(RunBytes(program, {"--state", state, path}, QFile::encodeName(runtime.path())),
                  0);
        QFile file(QString::fromUtf8(state));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_TRUE(json.value(QStringLiteral("errors")).toArray().isEmpty());
        // A missing key or slot gives an empty value here, so the checks below fail rather than
        // crash.
        const QJsonObject text = json.value(QStringLiteral("slots"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QStringLiteral("ARichEditPreview"))
                                     .toObject();
        EXPECT_TRUE(text.value(QStringLiteral("visible")).toBool());
        EXPECT_EQ(text.value(QStringLiteral("text")).toString(), QStringLiteral("content\n"));
        ::unlink(path.constData());
        file.remove();
    }
}
