#pragma once
// A private desktop for tests that start programs: HOME and the XDG folders
// point into a temporary tree for the sandbox's lifetime, with the system's
// MIME database still visible. Handlers registered in it are small scripts that
// record how they were started.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace quillet::test {

// How a recording handler was started.
struct HandlerRun {
    QStringList arguments; // without the program itself
    QString workingFolder;
};

class XdgSandbox {
public:
    XdgSandbox();
    ~XdgSandbox();
    XdgSandbox(const XdgSandbox&) = delete;
    XdgSandbox& operator=(const XdgSandbox&) = delete;

    QString Path(const QString& relative) const;

    // Writes Bytes to the file Relative, making its folders; false on failure.
    bool Write(const QString& relative, const QByteArray& bytes) const;

    // Installs the desktop entry Id.desktop whose Exec is the recording script of
    // Id followed by ExecArguments (in Exec quoting), with ExtraKeys ("Key=value"
    // lines) added, and makes it the default application for MimeType.
    void AddHandler(const QString& id, const QString& mimeType, const QString& execArguments,
                    const QString& extraKeys = {});

    // Writes the program bin/Id, a script that records how it was started for
    // WaitForRun, and returns its path.
    QString WriteRecorder(const QString& id) const;

    // How the handler Id was started, once its record is complete; nullopt when
    // it has not been started within TimeoutMs.
    std::optional<HandlerRun> WaitForRun(const QString& id, int timeoutMs = 10000) const;

private:
    QTemporaryDir dir_;
    QStringList defaults_; // lines of [Default Applications]
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace quillet::test
