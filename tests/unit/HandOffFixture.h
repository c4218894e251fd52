#pragma once
// What the hand-off tests share: a private runtime folder per test, a server on this
// thread, clients in other threads, raw peers that speak the wire format by hand,
// and waits with a deadline.

#include "platform/SingleInstance.h"
#include "support/LongFolder.h"
#include "support/RawPeer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace handoff_test {

using namespace quillet;
using namespace std::chrono_literals;

constexpr uid_t Nobody = 65534;

// Runs this thread's events until Done holds or Limit has passed.
inline bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(5);
    if (!done())
        loop.exec();
    return done();
}

// Reads one byte from a pipe, waiting at most 20 s; 0 at end of file, -1 on time-out.
inline ssize_t ReadPipe(int fd, char* byte) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20000) == 1 ? ::read(fd, byte, 1) : -1;
}

// Table rows print as their label.
template <class Row>
requires requires(Row row) {
    row.label;
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.label;
}

// Waits for a forked child with a deadline; kills it when the deadline passes.
inline int WaitForChild(pid_t child, std::chrono::milliseconds limit = 20s) {
    int status = 0;
    pid_t done = 0;
    ServeUntil([&] { return (done = ::waitpid(child, &status, WNOHANG)) != 0; }, limit);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One HandOff call in its own thread. After runs in that thread right after the call.
class Client {
public:
    explicit Client(QString text, std::function<void()> after = {},
                    std::chrono::milliseconds answerLimit = HandOffAnswerLimit)
        : thread_([this, text = std::move(text), after = std::move(after), answerLimit] {
              result_ = HandOff(text, &why_, answerLimit);
              if (after)
                  after();
              done_ = true;
          }) {}
    ~Client() { thread_.join(); }
    bool Done() const { return done_; }
    HandOffResult Result() const { return result_; }
    const QString& Why() const { return why_; }

private:
    std::atomic<bool> done_{false};
    HandOffResult result_ = HandOffResult::Failed;
    QString why_;
    std::thread thread_;
};

// Points XDG_RUNTIME_DIR at a fresh private folder for the test's length.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(tmp_.path()).constData(), 0700), 0);
        UseFolder(tmp_.path());
    }
    void TearDown() override {
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString Folder() const { return folder_; }
    QString SocketPath() const { return Folder() + u"/TQuilletMainForm-1000"_qs; }

    // Makes the runtime folder a private folder whose path is at least Bytes long,
    // nested in the test's own.
    void UseFolderOfLength(qsizetype bytes) {
        const QString folder = MakeFolderOfLength(tmp_.path(), bytes);
        ASSERT_FALSE(folder.isEmpty());
        UseFolder(folder);
    }

private:
    void UseFolder(const QString& folder) {
        folder_ = folder;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }

    QTemporaryDir tmp_;
    QString folder_;
    bool hadRuntime_ = false;
    QByteArray savedRuntime_;
};

class HandOffTest : public RuntimeFolderTest {
protected:
    void StartServer(std::chrono::milliseconds silenceLimit = 5s) {
        lock_ = InstanceLock::TryAcquire();
        ASSERT_TRUE(lock_ && lock_->IsHeld());
        server_ = std::make_unique<HandOffServer>(silenceLimit);
        ASSERT_TRUE(server_->Listen([this](const QString& text) {
            if (onReceive)
                onReceive(text);
            else
                received.push_back(text);
        }));
    }

    // Serves events until the client returns; should it hang, closing the server
    // releases it so the test ends with a failure instead of hanging.
    HandOffResult Finish(Client& client) {
        if (!ServeUntil([&] { return client.Done(); })) {
            ADD_FAILURE() << "the hand-off did not return";
            server_.reset();
            ServeUntil([&] { return client.Done(); });
        }
        return client.Result();
    }

    HandOffResult HandOffBeside(const QString& text) {
        Client client(text);
        return Finish(client);
    }

    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<HandOffServer> server_;
    std::vector<QString> received;
    std::function<void(const QString&)> onReceive;
};

} // namespace handoff_test
