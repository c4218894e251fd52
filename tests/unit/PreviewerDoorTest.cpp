// The previewer door on a bus of the test's own: the names it takes and leaves,
// the three forms of ShowFile, Close and the Visible property.

#include "platform/PreviewerDoor.h"
#include "platform/NativeNames.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace quillet;

namespace {

// Runs the door and its caller in one process, on one thread, over two separate connections to a
// private bus. The handlers only record what they are given, so a test reads the outcome from
// shown and closed.
class Door : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
        // Connections are registered by name for the whole process. Two names give two bus peers,
        // so the caller's messages really travel over the bus and the two can compete for a
        // service name.
        doorBus.emplace(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("door")));
        callerBus.emplace(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("caller")));
        ASSERT_TRUE(doorBus->isConnected());
        ASSERT_TRUE(callerBus->isConnected());
        door.emplace(PreviewerDoor::Handlers{[this](const QString& path, bool closeIfShown) {
                                                 shown.emplace_back(path, closeIfShown);
                                             },
                                             [this] { ++closed; }},
                     &window);
    }
    void TearDown() override {
        // The door goes first, while its connection is still open. Then both names are dropped,
        // because connectToBus hands back an existing connection of the same name, and the next
        // test would get one to a bus that is gone.
        door.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("door"));
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    }

    // Calls Method on the door from the caller's connection and serves the door
    // meanwhile (both ends live on this thread).
    QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(args);
        // A blocking call would stop this thread from serving the door, which could then never
        // answer. The call is sent asynchronously and the loop below runs the events for both ends
        // until the reply is in or ten seconds have passed.
        QDBusPendingCall pending = callerBus->asyncCall(call, 10000);
        const QDeadlineTimer deadline(10000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // After a timeout this is a message of another type than ReplyMessage, so the type checks
        // fail instead of the test hanging.
        return pending.reply();
    }
    // The interface is a parameter because one object path serves the older interface, its
    // successor with the 2 and the standard property interface.
    QDBusMessage Nautilus(const char* interface, const char* method, const QVariantList& args) {
        return Call(QStringLiteral("org.gnome.NautilusPreviewer"),
                    QStringLiteral("/org/gnome/NautilusPreviewer"), QString::fromLatin1(interface),
                    QString::fromLatin1(method), args);
    }
    QDBusMessage Nemo(const char* method, const QVariantList& args) {
        return Call(QStringLiteral("org.nemo.Preview"), QStringLiteral("/org/nemo/Preview"),
                    QStringLiteral("org.nemo.Preview"), QString::fromLatin1(method), args);
    }
    bool VisibleProperty() {
        const QDBusMessage reply =
            Nautilus("org.freedesktop.DBus.Properties", "Get",
                     {QStringLiteral("org.gnome.NautilusPreviewer2"), QStringLiteral("Visible")});
        // Properties.Get wraps the value in a D-Bus variant, which has to be unpacked before the
        // boolean can be read.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    // Members are destroyed in reverse order, so the bus outlives the connections, and the window
    // outlives the door that was given its address.
    PrivateBus bus;
    std::optional<QDBusConnection> doorBus, callerBus;
    QWidget window;
    std::optional<PreviewerDoor> door;
    std::vector<std::pair<QString, bool>> shown;
    int closed = 0;
};

} // namespace

TEST_F(Door, EveryFormOfShowFileHandsOverTheLocalPath) {
    ASSERT_TRUE(door->Open(*doorBus));
    EXPECT_EQ(door->OwnedNames(), (QStringList{QStringLiteral("org.gnome.NautilusPreviewer"),
                                               QStringLiteral("org.nemo.Preview")}));
    // The escapes stand for the bytes 93 FA, which are not valid UTF-8. The path handed over must
    // turn back into exactly these bytes, or the file could not be opened.
    const QString uri = QStringLiteral("file:///d/%93%FA.txt");
    // A braced list is evaluated from left to right, so the entries of shown follow the order of
    // these calls. The parent window is a number in the first two forms and a string in the last
    // two; the fourth adds a token.
    for (const QDBusMessage& reply :
         {Nemo("ShowFile", {uri, 0, true}),
          Nautilus("org.gnome.NautilusPreviewer", "ShowFile", {uri, 0x1234, false}),
          Nautilus("org.gnome.NautilusPreviewer2", "ShowFile",
                   {uri, QStringLiteral("x11:1234"), true}),
          Nautilus("org.gnome.NautilusPreviewer2", "ShowFile",
                   {uri, QStringLiteral("wayland:abc"), false, QStringLiteral("token")})})
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(shown.size(), 4u);
    for (const auto& [path, closeIfShown] : shown)
        EXPECT_EQ(ToNativeName(path), QByteArray("/d/\x93\xfa.txt"));
    EXPECT_EQ(shown[0].second, true);
    EXPECT_EQ(shown[1].second, false);
    EXPECT_EQ(shown[2].second, true);
    EXPECT_EQ(shown[3].second, false);
    // The handle kept is the one from the latest call, not x11:1234 from the call before.
    EXPECT_EQ(door->ParentHandle(), QStringLiteral("wayland:abc"));

    Nautilus("org.gnome.NautilusPreviewer", "Close", {});
    Nautilus("org.gnome.NautilusPreviewer2", "Close", {});
    Nemo("Close", {});
    EXPECT_EQ(closed, 3);
}

TEST_F(Door, UrisThatNameNoLocalFileDoNothing) {
    ASSERT_TRUE(door->Open(*doorBus));
    // Other schemes, text that is no URI, a file on another host and a path with an embedded zero
    // byte must all end without reaching the handler; shown is checked once, after the last call.
    for (const char* uri :
         {"sftp://host/a.txt", "trash:///a.txt", "not a uri", "file://h/a", "file:///a%00b", ""})
        Nautilus("org.gnome.NautilusPreviewer2", "ShowFile",
                 {QString::fromLatin1(uri), QString(), false});
    // A call of the wrong shape is refused by the bus layer, not handled.
    const QDBusMessage wrong = Nautilus("org.gnome.NautilusPreviewer2", "ShowFile", {42});
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Door, LeavesANameAnotherPreviewerHolds) {
    ASSERT_TRUE(callerBus->registerService(QStringLiteral("org.gnome.NautilusPreviewer")));
    // One free name is enough for Open to succeed; the name already taken stays with its owner and
    // is not queued for or replaced.
    ASSERT_TRUE(door->Open(*doorBus));
    EXPECT_EQ(door->OwnedNames(), QStringList{QStringLiteral("org.nemo.Preview")});
    EXPECT_EQ(
        doorBus->interface()->serviceOwner(QStringLiteral("org.gnome.NautilusPreviewer")).value(),
        callerBus->baseService());
    // With both names held elsewhere a second door has nothing to open.
    {
        // The caller now holds one name and the first door the other, so nothing is left for this
        // one. The inner scope destroys it before its connection is closed.
        PreviewerDoor second({}, nullptr);
        EXPECT_FALSE(
            second.Open(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("third"))));
        EXPECT_TRUE(second.OwnedNames().isEmpty());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("third"));
}

TEST_F(Door, VisibleFollowsTheWindow) {
    ASSERT_TRUE(door->Open(*doorBus));
    EXPECT_FALSE(VisibleProperty());
    window.show();
    EXPECT_TRUE(VisibleProperty());
    // Qt still counts a minimised window as visible, so the property has to look at the minimised
    // state as well.
    window.showMinimized();
    EXPECT_FALSE(VisibleProperty());
}

TEST(DoorWithoutBus, OpensNothing) {
    PreviewerDoor door({}, nullptr);
    // Looking up a name that was never registered gives a connection that is not connected, which
    // Open must answer with false.
    EXPECT_FALSE(door.Open(QDBusConnection(QStringLiteral("no such connection"))));
    EXPECT_TRUE(door.OwnedNames().isEmpty());
}
