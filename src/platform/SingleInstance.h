#pragma once
// One running instance per user, and the hand-off of a path to it.
//
// The running instance holds a lock file in the user's private runtime folder and
// listens on a Unix-domain socket beside it. A later process finds the lock taken,
// connects, sends its text and waits until the running instance has taken it.
// The lock, the wire and the sending end are plain C++ in instance/, shared with
// the launcher; these are their toolkit-side faces and the listening end.

#include "instance/HandOffClient.h"
#include "platform/UniqueFd.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <memory>

namespace quillet {

// Most peers the server reads from at once; a sender beyond them drops the one that
// has been silent longest.
inline constexpr int MaxHandOffPeers = 64;

// $XDG_RUNTIME_DIR without a trailing delimiter when it is an absolute path to a real
// folder (not a link) owned by this user, usable by the user and closed to everybody
// else; "" otherwise.
QString RuntimeFolder();

// Held for the life of the object, or of the process: the kernel frees it when the
// process dies, however it dies. The file is opened close-on-exec, so programs the
// instance starts do not keep it.
class InstanceLock {
public:
    // nullptr when another live process holds <runtime>/<Name>.lock. Otherwise a lock
    // object; IsHeld() is false when no lock could be taken (no safe runtime folder,
    // the file cannot be made, the file system cannot lock): the process then goes on
    // as the first instance, without the single-instance guarantee; with no safe
    // runtime folder it also goes without hand-off (HandOffServer::Listen refuses).
    static std::unique_ptr<InstanceLock> TryAcquire();
    static std::unique_ptr<InstanceLock> TryAcquire(QStringView name);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool IsHeld() const { return fd_.Valid(); }
    // Why the lock is not held; "" when it is.
    const QString& Problem() const { return problem_; }

private:
    InstanceLock(UniqueFd fd, QString problem);

    UniqueFd fd_;
    QString problem_;
};

// <runtime>/TQuilletMainForm-1000, or "" when there is no safe runtime folder. A
// path too long for a socket address is reached through a descriptor of the folder.
QString HandOffSocketPath();

// The running instance's end of the hand-off. Everything happens on the thread that
// owns the object (the GUI thread); nothing there waits for a peer.
class HandOffServer : public QObject {
public:
    using Receiver = std::function<void(const QString& text)>;

    // A peer that has not sent its whole text within SilenceLimit is dropped.
    explicit HandOffServer(std::chrono::milliseconds silenceLimit = std::chrono::seconds(5),
                           QObject* parent = nullptr);
    ~HandOffServer() override;

    // Listens at HandOffSocketPath(), replacing a socket that nobody listens on any
    // more (left by a dead instance). Call it as the holder of the instance lock.
    // False when there is no safe runtime folder, Receive is empty, another live
    // server listens there, or the socket cannot be made. Receive is called once per
    // text, in order of arrival; the peer is answered and let go just before, so no
    // sender waits for what Receive does with the text (a preview, an error box
    // waiting for a person). A text that arrives while Receive runs an event loop of
    // its own (a message box) is handed to Receive inside that loop, as a window
    // handles a message sent to it inside a modal loop. When
    // accepting fails for want of descriptors or memory, the peer silent longest
    // is dropped, or accepting pauses briefly when there is none.
    bool Listen(Receiver receive);

    // Tokens is given the activation token that came with a text, just before
    // Receive is given the text; texts without one do not call it.
    void OnActivationToken(std::function<void(const QByteArray& token)> tokens);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// HandOffBytes for the text's bytes as the file system knows them (ToNativeName),
// with this process's activation token ($XDG_ACTIVATION_TOKEN) when it has one.
HandOffResult HandOff(const QString& text, QString* why = nullptr,
                      std::chrono::milliseconds answerLimit = HandOffAnswerLimit);

} // namespace quillet
