#pragma once
// The user's clipboard, kept while another program's copy command is used to
// read what it has selected: every form of the clipboard's content is saved
// first and served again afterwards from an own connection, on the GUI thread.

#include "platform/X11Connection.h"

#include <QByteArray>
#include <QObject>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace quillet {

class TClipboardKeeper : public QObject {
public:
    // The program's keeper; null when its windows are not on an X display.
    static TClipboardKeeper* Instance();

    // Saves every form of the clipboard's content; false when its owner does not
    // answer within TimeoutMs.
    bool Save(int timeoutMs);
    // From now on a new owner of the clipboard is noticed.
    void ExpectNewOwner();
    // Waits up to TimeoutMs for a new owner since ExpectNewOwner.
    bool WaitForNewOwner(int timeoutMs);
    // A copy command may still take the clipboard late: the saved content is put
    // back if another program takes it within TimeoutMs.
    void RestoreIfTakenWithin(int timeoutMs);
    // The clipboard's content as Target ("text/uri-list"); none when the owner
    // refuses it. Failed is set when it did not answer within TimeoutMs.
    std::optional<QByteArray> Read(const char* target, int timeoutMs, bool& failed);
    // Puts the saved content back: served from here until another program
    // takes the clipboard.
    void Restore();

private:
    struct Form {
        unsigned long target, type;
        int format;
        QByteArray data;
    };
    // Content too big for one property, given to a requestor piece by piece.
    struct Transfer {
        unsigned long requestor, property, type;
        int format;
        QByteArray data;
        qsizetype sent = 0;
        bool ended = false; // the closing empty piece is given
        qint64 lastMs = 0;  // when the requestor last took a piece
    };
    struct Conversion {
        bool done = false;
        bool failed = false;
        QByteArray data;
        unsigned long type = 0;
        int format = 8;
    };

    explicit TClipboardKeeper(DisplayPtr display);
    void ReadEvents();
    void Handle(void* event);
    void Serve(const void* request);
    bool ServeIncrementally(const void* request, const Form& form, unsigned long property);
    void GiveNextPiece(unsigned long requestor, unsigned long property);
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
    Conversion Convert(unsigned long target, int timeoutMs);
    bool ReadIncrementally(Conversion& c, int timeoutMs);
    unsigned long Intern(const char* name) const;

    DisplayPtr display_;
    unsigned long window_ = 0;
    unsigned long clipboard_ = 0, property_ = 0;
    int fixesEvent_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Form> saved_;
    std::vector<Transfer> transfers_;
    bool hadOwner_ = false;
    bool serving_ = false;
    bool ownerChanged_ = false;
    qint64 restoreUntilMs_ = 0; // a new owner before this time gets the content back
    // What the pending conversion has brought so far.
    bool notified_ = false, notifyRefused_ = false, propertyNew_ = false;
};

} // namespace quillet
