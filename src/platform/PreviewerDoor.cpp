/*
 * Answers file managers' preview calls on the session bus and reports the preview window's state
 * back. A call reaches an adaptor slot, which asks its DoorObject parent whether the caller is the
 * same user and then passes the request to PreviewerDoor, which turns the URI into a path and runs
 * a handler. In the other direction, the event filter on the window notices visibility changes and
 * sends them out as PropertiesChanged. The constructor builds the objects and adaptors; nothing is
 * offered on the bus until Open registers them, and the destructor withdraws them.
 */
#include "platform/PreviewerDoor.h"

#include "platform/UriList.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>
#include <QVariantMap>
#include <QWidget>
#include <unistd.h>
#include <utility>

namespace quillet {

// The object a path serves. Calls reach its adaptors, which ask it who called.
// Qt finds the context of a call through the object's meta-object, so the
// class needs one of its own.
class DoorObject : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    DoorObject(PreviewerDoor* door, QObject* parent) : QObject(parent), door_(door) {}
    PreviewerDoor* Door() const { return door_; }

    // A session bus admits only its user as a rule; a bus set up otherwise must
    // not hand another user's requests to this window.
    bool CallerIsThisUser() const {
        // Outside a bus call there is no message to take a sender from, so a direct call is
        // refused.
        if (!calledFromDBus())
            return false;
        // The bus itself is asked for the user id behind the sender's name, so the caller cannot
        // state its own. A failed reply counts as another user.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        return uid.isValid() && uid.value() == ::getuid();
    }

private:
    PreviewerDoor* door_;
};

namespace {

const QString NautilusName = QStringLiteral("org.gnome.NautilusPreviewer");
const QString NautilusPath = QStringLiteral("/org/gnome/NautilusPreviewer");
const QString Nautilus2Interface = QStringLiteral("org.gnome.NautilusPreviewer2");
const QString NemoName = QStringLiteral("org.nemo.Preview");
const QString NemoPath = QStringLiteral("/org/nemo/Preview");

// The cast is unchecked: it holds because the PreviewerDoor constructor gives each adaptor a
// DoorObject as parent. An adaptor made under any other parent would break it.
DoorObject* Owner(const QDBusAbstractAdaptor* adaptor) {
    return static_cast<DoorObject*>(adaptor->parent());
}

// Brings the numeric window id into the text form that the second interface uses, so that ShowFile
// of the door handles one kind: 255 becomes "x11:ff", and 0, no window, becomes an empty handle.
// The cast to uint keeps an id with the top bit set from being printed as a negative number.
QString XidHandle(int xid) {
    return xid == 0 ? QString() : QStringLiteral("x11:%1").arg(uint(xid), 0, 16);
}

} // namespace

// The first interface, and Nemo's, which has the same methods.
class FirstPreviewerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")
public:
    explicit FirstPreviewerAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
public Q_SLOTS:
    void ShowFile(const QString& uri, int xid, bool closeIfShown) {
        if (Owner(this)->CallerIsThisUser())
            Owner(this)->Door()->ShowFile(uri, XidHandle(xid), closeIfShown);
    }
    void Close() {
        if (Owner(this)->CallerIsThisUser())
            Owner(this)->Door()->Close();
    }
};

// Inherits the slots and their caller check; only the interface name differs.
class NemoPreviewAdaptor : public FirstPreviewerAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.nemo.Preview")
public:
    explicit NemoPreviewAdaptor(QObject* parent) : FirstPreviewerAdaptor(parent) {}
};

class SecondPreviewerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer2")
    Q_PROPERTY(bool Visible READ Visible)
    Q_PROPERTY(QString ParentHandle READ ParentHandle)
public:
    explicit SecondPreviewerAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool Visible() const { return Owner(this)->Door()->Visible(); }
    QString ParentHandle() const { return Owner(this)->Door()->ParentHandle(); }
public Q_SLOTS:
    void ShowFile(const QString& uri, const QString& windowHandle, bool closeIfShown) {
        if (Owner(this)->CallerIsThisUser())
            Owner(this)->Door()->ShowFile(uri, windowHandle, closeIfShown);
    }
    // The activation token only lets a Wayland compositor raise the window; the
    // window raises itself when it shows the preview.
    void ShowFile(const QString& uri, const QString& windowHandle, bool closeIfShown,
                  const QString& /*activationToken*/) {
        // The caller check is made in the overload called here.
        ShowFile(uri, windowHandle, closeIfShown);
    }
    void Close() {
        if (Owner(this)->CallerIsThisUser())
            Owner(this)->Door()->Close();
    }
};

// The window is not owned and may be null, in which case Visible gives false. It is kept as a
// plain pointer, so it must live for as long as Visible can be asked.
PreviewerDoor::PreviewerDoor(Handlers handlers, QWidget* window, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), window_(window),
      nautilusObject_(new DoorObject(this, this)), nemoObject_(new DoorObject(this, this)) {
    // Qt finds adaptors among the children of the registered object, so they must exist before
    // Open; the parent also deletes them.
    new FirstPreviewerAdaptor(nautilusObject_);
    new SecondPreviewerAdaptor(nautilusObject_);
    new NemoPreviewAdaptor(nemoObject_);
    // The starting state is recorded before events are watched, so that only a real change from it
    // is announced.
    lastVisible_ = Visible();
    if (window_)
        window_->installEventFilter(this);
}

PreviewerDoor::~PreviewerDoor() {
    if (!bus_)
        return;
    // The names are given up before the objects go, so that callers are not led by name to a path
    // that is already empty.
    for (const QString& name : owned_)
        bus_->unregisterService(name);
    bus_->unregisterObject(NautilusPath);
    bus_->unregisterObject(NemoPath);
}

bool PreviewerDoor::Open(QDBusConnection bus) {
    // A door serves one bus: once bus_ is set, a further call changes nothing and gives false.
    if (!bus.isConnected() || bus_)
        return false;
    bus_ = bus;
    const struct {
        const QString& name;
        const QString& path;
        QObject* object;
    } doors[] = {{NautilusName, NautilusPath, nautilusObject_}, {NemoName, NemoPath, nemoObject_}};
    for (const auto& door : doors) {
        // The object is in place before its name is requested, so a caller that sees the name
        // appear finds something to call. The two doors are independent: failing to get one does
        // not stop the other.
        if (!bus.registerObject(door.path, door.object, QDBusConnection::ExportAdaptors))
            continue;
        // Never in the queue behind another previewer, never replacing it.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(door.name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        // With DontQueueService, a name that is already held gives ServiceNotRegistered, and the
        // object just registered is taken back.
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
            owned_.append(door.name);
        else
            bus.unregisterObject(door.path);
    }
    return !owned_.isEmpty();
}

void PreviewerDoor::ShowFile(const QString& uri, const QString& parentHandle, bool closeIfShown) {
    const std::optional<QString> path = LocalPathOfUri(uri.toUtf8());
    if (!path || !handlers_.showFile)
        return;
    // The new handle is stored and announced before the handler runs, so listeners learn the
    // parent before any Visible change that the handler causes. Repeated calls from the same
    // window announce nothing.
    if (parentHandle_ != parentHandle) {
        parentHandle_ = parentHandle;
        AnnounceProperty(QStringLiteral("ParentHandle"), parentHandle_);
    }
    handlers_.showFile(*path, closeIfShown);
}

void PreviewerDoor::Close() {
    if (handlers_.close)
        handlers_.close();
}

bool PreviewerDoor::Visible() const {
    // Qt still calls a minimized window visible, so that state is ruled out separately.
    return window_ && window_->isVisible() && !window_->isMinimized();
}

bool PreviewerDoor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // Several of these events can come for one change, and a state change need not alter
        // visibility; AnnounceVisible compares with lastVisible_ and drops the repeats.
        AnnounceVisible();
        break;
    default:
        break;
    }
    // The window's events are only observed; the base class returns false, so the window still
    // receives them.
    return QObject::eventFilter(watched, event);
}

void PreviewerDoor::AnnounceVisible() {
    const bool visible = Visible();
    if (visible == lastVisible_)
        return;
    lastVisible_ = visible;
    AnnounceProperty(QStringLiteral("Visible"), visible);
}

void PreviewerDoor::AnnounceProperty(const QString& name, const QVariant& value) {
    // Only the second interface has these properties, and it lives under the Nautilus name. When
    // Nemo's name alone was won, nothing is sent.
    if (!bus_ || !owned_.contains(NautilusName))
        return;
    QDBusMessage changed =
        QDBusMessage::createSignal(NautilusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The signal carries the interface, the changed values and a list of properties invalidated
    // without a value, which stays empty here. Hiding the window sends {"Visible": false}.
    changed << Nautilus2Interface << QVariantMap{{name, value}} << QStringList();
    bus_->send(changed);
}

} // namespace quillet

#include "PreviewerDoor.moc"
