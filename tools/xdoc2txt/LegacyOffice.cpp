/*
 * Picks a way to read a compound file from the names of its streams. For documents and workbooks
 * LegacyCommand builds a command line, RunTool starts it, and Drain collects what it prints; slide
 * shows are read in this process. RunTool's order matters: make the pipes, start the tool, close
 * this side's write ends, drain, and only then wait.
 */
#include "LegacyOffice.h"

#include "CompoundFile.h"
#include "EntryName.h"
#include "ReadError.h"
#include "SlideText.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has the program declare this itself; through it the tool gets this process's environment.
extern char** environ;

namespace xdoc2txt {

namespace {

// A tool's text past this is dropped: a preview needs no more.
constexpr qsizetype MaxToolOutput = 64 << 20;

struct Pipe {
    quillet::UniqueFd read;
    quillet::UniqueFd write;
};

void OpenPipe(Pipe& p) {
    int fds[2];
    // Close-on-exec keeps these descriptors out of the tool. The copies that dup2 makes on its
    // standard output and error do not carry the flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ReadError(std::string("cannot make a pipe: ") + std::strerror(errno));
    p.read = quillet::UniqueFd(fds[0]);
    p.write = quillet::UniqueFd(fds[1]);
}

// Ties destroy to scope, so the throw after a failed start releases the actions too.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Reads both pipes to their ends, so neither can fill up and stall the tool.
void Drain(int out, int err, QByteArray& output, QByteArray& errors) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    char buffer[64 * 1024];
    int open = 2;
    while (open > 0) {
        // There is no time limit: this waits as long as the tool keeps a pipe open. A signal only
        // restarts the wait.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                // poll skips negative descriptors, so a finished pipe is out of the set while the
                // other is still read.
                fds[i].fd = -1;
                --open;
                continue;
            }
            QByteArray& sink = i == 0 ? output : errors;
            // Past the limit bytes are still read but dropped, since an unread pipe would block
            // the tool. The test comes before the append, so the limit can be passed by less than
            // one buffer.
            if (sink.size() < MaxToolOutput)
                sink.append(buffer, n);
        }
    }
}

// Trims first, so "\n\nbad file\nmore" gives "bad file"; empty input gives an empty string.
std::string FirstLine(const QByteArray& text) {
    return text.trimmed().split('\n').value(0).trimmed().toStdString();
}

} // namespace

std::vector<std::string> LegacyCommand(const QStringList& streams, const std::string& path) {
    // Asked before the text streams, so a file that has both is refused and not given to a tool.
    if (HasEntryNamed(streams, u"EncryptedPackage") || HasEntryNamed(streams, u"EncryptionInfo") ||
        HasEntryNamed(streams, u"EncryptedSummary"))
        throw ReadError("the document is encrypted");
    // The output charset set here and below must stay UTF-8, which ReadLegacyOffice decodes.
    if (HasEntryNamed(streams, u"WordDocument"))
        return {"catdoc", "-d", "utf-8", "-w", path};
    if (HasEntryNamed(streams, u"Workbook") || HasEntryNamed(streams, u"Book"))
        return {"xls2csv", "-d", "utf-8", "-q", "0", "-c", "\t", "-b", "\n", path};
    return {};
}

// Command must not be empty: its first element is the program, looked up in PATH.
QByteArray RunTool(const std::vector<std::string>& command) {
    Pipe out;
    Pipe err;
    OpenPipe(out);
    OpenPipe(err);
    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), out.write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write.Get(), STDERR_FILENO);
    // Borrows the strings of command, which stays unchanged until the start; the list must end in
    // a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    if (rc != 0)
        throw ReadError(command[0] + " cannot be started (" + std::strerror(rc) +
                        "): install the catdoc package");
    // While this process holds a write end, the pipes never reach their end and Drain would not
    // return.
    out.write.Reset();
    err.write.Reset();
    QByteArray output;
    QByteArray errors;
    Drain(out.read.Get(), err.read.Get(), output, errors);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string reason = FirstLine(errors.isEmpty() ? output : errors);
        throw ReadError(command[0] + " failed" + (reason.empty() ? "" : ": " + reason));
    }
    return output;
}

QString ReadLegacyOffice(const std::string& path) {
    const QStringList streams = CompoundStreamNames(path);
    const std::vector<std::string> command = LegacyCommand(streams, path);
    if (!command.empty())
        return QString::fromUtf8(RunTool(command));
    // The slide shows' tool misses most text; their text records are simple to walk.
    const QString slides = QStringLiteral("PowerPoint Document");
    if (HasEntryNamed(streams, slides))
        return SlideShowText(CompoundStream(path, slides, MaxToolOutput));
    // A compound file with none of these streams gives empty text, not an error.
    return {};
}

} // namespace xdoc2txt
