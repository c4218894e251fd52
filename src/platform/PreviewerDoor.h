#pragma once
// The previewer door: the session-bus names that file managers call when the user
// presses [Space] on a file (GNOME Files and Nemo, on X11 and Wayland alike).
//
//   org.gnome.NautilusPreviewer at /org/gnome/NautilusPreviewer
//     interface org.gnome.NautilusPreviewer:  ShowFile(s uri, i xid, b closeIfShown), Close()
//     interface org.gnome.NautilusPreviewer2: ShowFile(s uri, s windowHandle, b closeIfShown),
//       ShowFile(s uri, s windowHandle, b closeIfShown, s activationToken), Close(),
//       properties Visible (b) and ParentHandle (s), with PropertiesChanged
//   org.nemo.Preview at /org/nemo/Preview
//     interface org.nemo.Preview: ShowFile(s uri, i xid, b closeIfShown), Close()
//
// A name another previewer holds is left to it. Calls from another user, URIs
// that name no local file and malformed URIs do nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace quillet {

class PreviewerDoor : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const QString& path, bool closeIfShown)> showFile;
        std::function<void()> close;
    };

    // Window is the window whose visibility the Visible property reports.
    PreviewerDoor(Handlers handlers, QWidget* window, QObject* parent = nullptr);
    ~PreviewerDoor() override;

    // Takes on Bus every name of the door that nobody holds; true when it holds
    // at least one. Without a bus it does nothing and gives false.
    bool Open(QDBusConnection bus = QDBusConnection::sessionBus());
    const QStringList& OwnedNames() const { return owned_; }

    // What the interfaces do, once the caller has been checked.
    void ShowFile(const QString& uri, const QString& parentHandle, bool closeIfShown);
    void Close();
    bool Visible() const;
    QString ParentHandle() const { return parentHandle_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AnnounceVisible();
    // PropertiesChanged of the second interface, for those who listen.
    void AnnounceProperty(const QString& name, const QVariant& value);

    Handlers handlers_;
    QWidget* window_;
    std::optional<QDBusConnection> bus_;
    QStringList owned_;
    QString parentHandle_;
    bool lastVisible_ = false;
    QObject* nautilusObject_;
    QObject* nemoObject_;
};

} // namespace quillet
