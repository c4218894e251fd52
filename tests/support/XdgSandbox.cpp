/*
 * Points the process environment at a temporary tree, installs shell scripts there as default
 * handlers and reads back what they recorded. The constructor saves the variables and builds the
 * folders before it redirects anything; the destructor puts the values back. AddHandler writes the
 * script, its desktop entry and the list of defaults, then the test starts the handler and calls
 * WaitForRun. Script and test meet only in records/, where each id has its own files. The
 * environment belongs to the whole process, so nested sandboxes must end in reverse order.
 */
#include "support/XdgSandbox.h"

#include "platform/DesktopEntry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillet::test {

namespace {

// Every variable the constructor sets or unsets must be listed here, or its sandbox value would
// outlive the sandbox.
const char* const SandboxedVariables[] = {
    "HOME",          "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
    "XDG_DATA_HOME", "XDG_DATA_DIRS",   "XDG_CURRENT_DESKTOP"};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Single quotes keep the shell from reading the path; the sandbox folder name
// never holds one.
QByteArray ShellQuoted(const QString& path) {
    if (path.contains(u'\''))
        throw std::runtime_error("sandbox path with a single quote");
    return '\'' + path.toUtf8() + '\'';
}

} // namespace

XdgSandbox::XdgSandbox() {
    // Looked up before the variables change: afterwards the search would cover only the sandbox's
    // own folders.
    const QString mime =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                               QStandardPaths::LocateDirectory);
    for (const char* name : SandboxedVariables) {
        // An unset variable is kept as nullopt, apart from one set to "", so that the destructor
        // can unset it again.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                      ? std::optional<QByteArray>(qgetenv(name))
                                      : std::nullopt);
    }
    for (const char* dir :
         {"home", "config", "etc-xdg", "local/applications", "share", "bin", "records"})
        QDir().mkpath(Path(QString::fromLatin1(dir)));
    QFile::link(mime, Path(QStringLiteral("share/mime")));
    // Qt loads the MIME database once, from where XDG_DATA_DIRS points at that
    // moment: load it from the real folders so that it outlives the sandbox.
    QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    qputenv("HOME", Path(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", Path(QStringLiteral("etc-xdg")).toUtf8());
    qputenv("XDG_DATA_HOME", Path(QStringLiteral("local")).toUtf8());
    qputenv("XDG_DATA_DIRS", Path(QStringLiteral("share")).toUtf8());
    // Under the MIME applications standard a list named after the current desktop goes before
    // mimeapps.list, the one AddHandler writes.
    qunsetenv("XDG_CURRENT_DESKTOP");
}

XdgSandbox::~XdgSandbox() {
    // Runs before dir_ is destroyed, so the variables no longer point into the tree when it is
    // removed.
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

QString XdgSandbox::Path(const QString& relative) const {
    return dir_.path() + u'/' + relative;
}

bool XdgSandbox::Write(const QString& relative, const QByteArray& bytes) const {
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Records the arguments NUL-terminated, then the working folder, then a mark
// that the record is complete. Only shell built-ins: PATH is not relied on.
QString XdgSandbox::WriteRecorder(const QString& id) const {
    const QString record = Path(QStringLiteral("records/") + id);
    // The .done file comes last, after the other two are closed. Arguments "a b" and "" are
    // recorded as "a b", NUL, NUL, so blanks and empty arguments survive.
    const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > " +
                              ShellQuoted(record + QStringLiteral(".args")) + "\npwd > " +
                              ShellQuoted(record + QStringLiteral(".cwd")) + "\n: > " +
                              ShellQuoted(record + QStringLiteral(".done")) + "\n";
    const QString rel = QStringLiteral("bin/") + id;
    if (!Write(rel, script))
        throw std::runtime_error("cannot write the recording handler");
    QFile::setPermissions(Path(rel), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return Path(rel);
}

void XdgSandbox::AddHandler(const QString& id, const QString& mimeType,
                            const QString& execArguments, const QString& extraKeys) {
    DesktopEntry entry;
    entry.type = QStringLiteral("Application");
    entry.name = id;
    entry.exec = QuoteExecArgument(WriteRecorder(id)) + u' ' + execArguments;
    QByteArray text = FormatDesktopEntry(entry);
    if (!extraKeys.isEmpty())
        text += extraKeys.toUtf8() + '\n';
    // Earlier handlers stay in defaults_ because each call rewrites mimeapps.list as a whole.
    defaults_.append(mimeType + u'=' + id + QStringLiteral(".desktop"));
    const QString list = QStringLiteral("[Default Applications]\n") + defaults_.join(u'\n') + u'\n';
    if (!Write(QStringLiteral("local/applications/") + id + QStringLiteral(".desktop"), text) ||
        !Write(QStringLiteral("config/mimeapps.list"), list.toUtf8()))
        throw std::runtime_error("cannot register the handler");
}

std::optional<HandlerRun> XdgSandbox::WaitForRun(const QString& id, int timeoutMs) const {
    const QString record = Path(QStringLiteral("records/") + id);
    const QDeadlineTimer deadline(timeoutMs);
    // Waits for .done, not .args, which exists as soon as the shell opens it and may be half
    // written. The file is checked before the deadline, so a timeout of 0 still finds a finished
    // record.
    while (!QFileInfo::exists(record + QStringLiteral(".done"))) {
        if (deadline.hasExpired())
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    HandlerRun run;
    const QByteArray args = ReadAll(record + QStringLiteral(".args"));
    for (const QByteArray& arg : args.split('\0'))
        run.arguments.append(QString::fromUtf8(arg));
    // "x", NUL, "y", NUL splits into "x", "y" and "". A start without arguments leaves an empty
    // file, which splits into one empty part, so there is always one to remove.
    run.arguments.removeLast(); // after the last terminator
    run.workingFolder = QString::fromUtf8(ReadAll(record + QStringLiteral(".cwd"))).trimmed();
    return run;
}

} // namespace quillet::test
