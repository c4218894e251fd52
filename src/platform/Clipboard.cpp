/*
 * Reads the X11 CLIPBOARD selection form by form over a connection of its own, and can later own
 * that selection and serve the stored forms to other programs. The socket notifier and the waiting
 * loop both call ReadEvents; Handle turns the events into flags that Convert and ReadIncrementally
 * wait on, or into replies by Serve and GiveNextPiece. The expected order is Save, ExpectNewOwner,
 * the copy command, WaitForNewOwner, Read, then Restore, with RestoreIfTakenWithin for a late
 * copy. Incoming conversions share one property and one set of flags, so two must not overlap.
 */
#include "platform/Clipboard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <functional>
#include <poll.h>

#include "platform/X11Properties.h"
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace quillet {

namespace {

// Targets that are no content of their own.
constexpr const char* MetaTargets[] = {"TARGETS",         "MULTIPLE",     "TIMESTAMP",
                                       "DELETE",          "SAVE_TARGETS", "INSERT_SELECTION",
                                       "INSERT_PROPERTY", "SAVE_TARGETS"};
// Counts entries from the start of the owner's list, meta targets included; a longer list is cut
// here.
constexpr int MaxTargets = 64;
// Content larger than this is given in pieces of this size.
constexpr qsizetype PieceBytes = 1 << 20;
// A requestor that takes no piece for this long has gone away.
constexpr qint64 TransferTimeoutMs = 10000;

// Milliseconds of a monotonic clock: good for differences and unaffected when the system time is
// set.
qint64 NowMs() {
    return QDeadlineTimer::current().deadline();
}

} // namespace

TClipboardKeeper* TClipboardKeeper::Instance() {
    // The keeper is a child of the application object and dies with it; the QPointer then reads
    // null instead of dangling. After a failed creation the next call tries again.
    static QPointer<TClipboardKeeper> keeper;
    if (!keeper && QCoreApplication::instance()) {
        DisplayPtr display = OpenOwnConnection();
        int event = 0, error = 0;
        if (display && XFixesQueryExtension(display.get(), &event, &error))
            keeper = new TClipboardKeeper(std::move(display));
    }
    return keeper;
}

TClipboardKeeper::TClipboardKeeper(DisplayPtr display)
    : QObject(QCoreApplication::instance()), display_(std::move(display)) {
    Display* d = display_.get();
    int error = 0;
    XFixesQueryExtension(d, &fixesEvent_, &error);
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(d, window_, PropertyChangeMask);
    clipboard_ = Intern("CLIPBOARD");
    property_ = Intern("QUILLET_CLIPBOARD");
    // The core protocol tells only the owner that loses a selection; XFixes also reports changes
    // between other programs.
    XFixesSelectSelectionInput(d, window_, clipboard_, XFixesSetSelectionOwnerNotifyMask);
    XFlush(d);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TClipboardKeeper::ReadEvents);
}

unsigned long TClipboardKeeper::Intern(const char* name) const {
    return XInternAtom(display_.get(), name, False);
}

void TClipboardKeeper::ReadEvents() {
    Display* d = display_.get();
    // Drains the queue completely: events that Xlib has already read from the socket would not
    // make the notifier fire again.
    while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        Handle(&ev);
    }
}

void TClipboardKeeper::Handle(void* event) {
    const XEvent& ev = *static_cast<XEvent*>(event);
    if (ev.type == fixesEvent_ + XFixesSelectionNotify) {
        const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
        // Restore causes this notice too, when it takes or empties the clipboard; the two tests
        // keep that from counting as another program's copy.
        if (n.owner != window_ && n.owner != None) {
            ownerChanged_ = true;
            if (NowMs() < restoreUntilMs_) {
                // Zeroed first, so one late copy is undone and the next new owner keeps the
                // clipboard.
                restoreUntilMs_ = 0;
                Restore();
            }
        }
    } else if (ev.type == SelectionNotify && ev.xselection.requestor == window_) {
        notified_ = true;
        notifyRefused_ = ev.xselection.property == None;
    } else if (ev.type == PropertyNotify && ev.xproperty.window == window_ &&
               ev.xproperty.atom == property_ && ev.xproperty.state == PropertyNewValue) {
        propertyNew_ = true;
    } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
        // Deleting the property is how a requestor asks for the next piece. Deletions that belong
        // to no transfer are ignored there.
        GiveNextPiece(ev.xproperty.window, ev.xproperty.atom);
    } else if (ev.type == SelectionRequest) {
        Serve(&ev.xselectionrequest);
    } else if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard_) {
        // saved_ is kept, so Restore can still take the clipboard back with the same content.
        serving_ = false;
    }
}

// Answers a request for the saved content; what cannot be given is refused.
void TClipboardKeeper::Serve(const void* request) {
    const auto& r = *static_cast<const XSelectionRequestEvent*>(request);
    Display* d = display_.get();
    // Zero-initialised, so reply.property is None, which means refusal, until a branch below has
    // stored the data.
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    // Old clients may name no property; by the selection conventions the target atom then names
    // it.
    const ::Atom property = r.property == None ? r.target : r.property;
    if (serving_ && r.selection == clipboard_) {
        if (r.target == Intern("TARGETS")) {
            // Xlib takes format 32 items as longs, even where a long has 64 bits.
            std::vector<long> targets{long(Intern("TARGETS"))};
            for (const Form& f : saved_)
                targets.push_back(long(f.target));
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets.data()), int(targets.size()));
            reply.property = property;
        }
        for (const Form& f : saved_) {
            if (f.target != r.target || reply.property != None)
                continue;
            if (f.data.size() > PieceBytes) {
                if (ServeIncrementally(&r, f, property))
                    reply.property = property;
                continue;
            }
            // Format 32 items lie in memory as longs: with 8-byte longs, 24 bytes of data are 3
            // items, while in format 8 they are 24.
            const int itemSize = f.format == 32 ? int(sizeof(long)) : f.format / 8;
            XChangeProperty(d, r.requestor, property, f.type, f.format, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(f.data.constData()),
                            int(f.data.size() / itemSize));
            reply.property = property;
        }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

// Announces Form's size with the INCR type; the pieces follow as the requestor
// deletes the property. False when another transfer to that property runs.
bool TClipboardKeeper::ServeIncrementally(const void* request, const Form& form,
                                          unsigned long property) {
    const auto& r = *static_cast<const XSelectionRequestEvent*>(request);
    const qint64 now = NowMs();
    // Abandoned transfers go first; otherwise one would keep its window and property blocked for
    // later requests.
    std::erase_if(transfers_,
                  [&](const Transfer& t) { return now - t.lastMs > TransferTimeoutMs; });
    if (std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
            return t.requestor == r.requestor && t.property == property;
        }))
        return false;
    Display* d = display_.get();
    // Must precede the INCR property: the requestor's deletion of that property starts the pieces,
    // and without this mask it would go unnoticed.
    XSelectInput(d, r.requestor, PropertyChangeMask);
    const long size = long(form.data.size());
    XChangeProperty(d, r.requestor, property, Intern("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    // The transfer holds its own QByteArray, so a later Save that clears saved_ does not disturb
    // it.
    transfers_.push_back({r.requestor, property, form.type, form.format, form.data, 0, false, now});
    return true;
}

void TClipboardKeeper::GiveNextPiece(unsigned long requestor, unsigned long property) {
    const auto t = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == requestor && t.property == property;
    });
    if (t == transfers_.end())
        return;
    Display* d = display_.get();
    // The requestor has now taken the empty closing piece, so the transfer is over.
    if (t->ended) {
        XSelectInput(d, requestor, NoEventMask);
        transfers_.erase(t);
        return;
    }
    const int itemSize = t->format == 32 ? int(sizeof(long)) : t->format / 8;
    // Rounded down to whole items. In format 8, 2.5 MiB goes out as 1, 1 and 0.5 MiB; the next
    // deletion gives 0 bytes, which sets ended, and the one after that removes the transfer.
    const qsizetype bytes = std::min(PieceBytes / itemSize * itemSize, t->data.size() - t->sent);
    XChangeProperty(d, requestor, property, t->type, t->format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t->data.constData() + t->sent),
                    int(bytes / itemSize));
    t->sent += bytes;
    t->ended = bytes == 0;
    t->lastMs = NowMs();
    XFlush(d);
}

// Other handlers run meanwhile: the clipboard's owner may be this program's
// own windows, which answer only from the event loop.
bool TClipboardKeeper::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    Display* d = display_.get();
    for (;;) {
        // The poll below does not send Xlib's buffered requests, so they are flushed before
        // waiting.
        XFlush(d);
        ReadEvents();
        // Tested before the deadline, so an answer that has already arrived counts even when the
        // time is up.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sleeps until the X socket has data, but at most 10 ms, so that this program's other
        // events keep being handled.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<qint64>(10, deadline.remainingTime())));
    }
}

// Asks the owner for Target and waits for its answer. The result is done with data, failed when
// time ran out, or neither when the owner refused or the property is missing. Save skips a form of
// the last kind but gives up on a failed one.
TClipboardKeeper::Conversion TClipboardKeeper::Convert(unsigned long target, int timeoutMs) {
    Display* d = display_.get();
    Conversion c;
    // Leftover data and old flags must be gone before the request, or an earlier answer could pass
    // for the new one.
    XDeleteProperty(d, window_, property_);
    notified_ = notifyRefused_ = propertyNew_ = false;
    XConvertSelection(d, clipboard_, target, property_, window_, CurrentTime);
    if (!WaitUntil([this] { return notified_; }, timeoutMs)) {
        c.failed = true;
        return c;
    }
    if (notifyRefused_)
        return c;
    const XProperty p = ReadXProperty(d, window_, property_);
    c.type = p.type;
    c.format = p.format;
    c.data = p.data;
    if (p.type == Intern("INCR")) {
        // An INCR property holds a size announcement, not content.
        c.data.clear();
        if (!ReadIncrementally(c, timeoutMs))
            return c;
    } else {
        XDeleteProperty(d, window_, property_);
    }
    c.done = p.type != None;
    return c;
}

// Large content comes in pieces, each put into the property once the previous
// one was taken; an empty piece ends it.
bool TClipboardKeeper::ReadIncrementally(Conversion& c, int timeoutMs) {
    Display* d = display_.get();
    // Cleared before the deletion, because the deletion invites the owner to write: a notice that
    // comes after it may be the first piece. TimeoutMs starts anew for each wait, so it limits the
    // pause between pieces, not the whole transfer.
    propertyNew_ = false;
    XDeleteProperty(d, window_, property_);
    for (;;) {
        if (!WaitUntil([this] { return propertyNew_; }, timeoutMs)) {
            c.failed = true;
            return false;
        }
        propertyNew_ = false;
        const XProperty piece = ReadXProperty(d, window_, property_);
        if (piece.type == None)
            continue; // the notice of a piece already taken
        XDeleteProperty(d, window_, property_);
        if (piece.data.isEmpty())
            return true;
        c.type = piece.type;
        c.format = piece.format;
        c.data += piece.data;
    }
}

bool TClipboardKeeper::Save(int timeoutMs) {
    // Disarms a pending late restore, which would otherwise take the clipboard while it is being
    // read or used.
    restoreUntilMs_ = 0;
    Display* d = display_.get();
    const Window owner = XGetSelectionOwner(d, clipboard_);
    if (owner == window_ && serving_)
        return true; // what is served is the user's content already
    saved_.clear();
    // Restore uses this to tell an empty clipboard, which it empties again, from one whose forms
    // it must serve.
    hadOwner_ = owner != None;
    if (!hadOwner_)
        return true;
    // One time budget covers the forms: each gets what is left after TARGETS and the forms before
    // it, but at least 1 ms. On false, saved_ may hold just a part of the content.
    const QDeadlineTimer deadline(timeoutMs);
    const Conversion targets = Convert(Intern("TARGETS"), timeoutMs);
    if (targets.failed)
        return false;
    const auto* atoms = reinterpret_cast<const unsigned long*>(targets.data.constData());
    // Atoms arrive as longs: 40 bytes are 5 targets with 8-byte longs. A refused request leaves
    // the format at 8 and gives 0.
    const int count = targets.format == 32 ? int(targets.data.size() / sizeof(long)) : 0;
    for (int i = 0; i < count && i < MaxTargets; ++i) {
        const std::unique_ptr<char, XFreer> name(XGetAtomName(d, atoms[i]));
        if (!name || std::any_of(std::begin(MetaTargets), std::end(MetaTargets),
                                 [&](const char* m) { return qstrcmp(m, name.get()) == 0; }))
            continue;
        const Conversion form =
            Convert(atoms[i], int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (form.failed)
            return false;
        if (form.done)
            saved_.push_back({atoms[i], form.type, form.format, form.data});
    }
    return true;
}

void TClipboardKeeper::ExpectNewOwner() {
    // Handles events already queued before clearing the flag, so an earlier owner change is not
    // taken for the new one. Call it before the copy command is sent.
    ReadEvents();
    ownerChanged_ = false;
    restoreUntilMs_ = 0;
}

bool TClipboardKeeper::WaitForNewOwner(int timeoutMs) {
    return WaitUntil([this] { return ownerChanged_; }, timeoutMs);
}

void TClipboardKeeper::RestoreIfTakenWithin(int timeoutMs) {
    // Handle compares this time with the clock when a new owner appears; 0 means that nothing is
    // to be put back.
    restoreUntilMs_ = NowMs() + timeoutMs;
}

std::optional<QByteArray> TClipboardKeeper::Read(const char* target, int timeoutMs, bool& failed) {
    const Conversion c = Convert(Intern(target), timeoutMs);
    // With no content returned, false here means that the owner answered but gave nothing, and
    // true that it stayed silent.
    failed = c.failed;
    if (!c.done)
        return std::nullopt;
    return c.data;
}

void TClipboardKeeper::Restore() {
    Display* d = display_.get();
    XSetSelectionOwner(d, clipboard_, window_, CurrentTime);
    // Asked back from the server, since another program may hold the selection; requests are
    // answered only while this is true.
    serving_ = XGetSelectionOwner(d, clipboard_) == window_;
    if (!hadOwner_) {
        // The clipboard was empty: it is emptied again.
        XSetSelectionOwner(d, clipboard_, None, CurrentTime);
        serving_ = false;
    }
    XFlush(d);
}

} // namespace quillet
