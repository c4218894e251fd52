// The real program on a session bus of the test's own, called as file managers
// call a previewer on [Space], under a real window manager.

#include "ProgramHome.h"
#include "WindowManager.h"
#include "Windows.h"
#include "XDisplay.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Calls the running program over D-Bus through the gdbus tool and judges the outcome from outside,
// by window titles and window properties on the X display. SetUp points the bus address of the
// test process at a private bus; Start and the gdbus processes take their environment from there,
// so both sides meet on that bus. A test that calls ShowFile first waits in NameOwned, since a
// call sent before the program owns the name could find nobody to answer it. TearDown ends the
// programs before the window manager and then puts the bus address back.
class PreviewerDoor : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(IsValid());
        ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Has to come before the first Start, which copies the environment of this process at that
        // moment.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->IsManaging()) << wm->Problem().toStdString();
    }
    void TearDown() override {
        // The programs go first, while the window manager and the bus they talk to are still
        // there. For an instance that was never started both calls do nothing.
        for (QProcess* p : {&first, &second, &third}) {
            p->kill();
            p->waitForFinished(5000);
        }
        wm.reset();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    }

    // gdbus with Args on the test's bus; its exit code.
    int Gdbus(const QStringList& args) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"), args);
        // -1 covers a gdbus that could not be started and one still waiting after 10 s. An error
        // reply makes gdbus itself exit with a nonzero code, so comparing with 0 catches every
        // kind of failure.
        if (!gdbus.waitForFinished(10000))
            return -1;
        return gdbus.exitCode();
    }
    // The interface is given apart from the name because one object takes ShowFile under two
    // interfaces, with different arguments. The caller puts the file's URI first in args.
    int ShowFile(const QString& name, const QString& path, const QString& interface,
                 const QStringList& args) {
        QStringList call{QStringLiteral("call"), QStringLiteral("--session"),
                         QStringLiteral("-d"),   name,
                         QStringLiteral("-o"),   path,
                         QStringLiteral("-m"),   interface + QStringLiteral(".ShowFile")};
        return Gdbus(call + args);
    }
    bool NameOwned(const QString& name) {
        // The question goes to the bus daemon and not to the program, so it gets an answer even
        // before the program has connected; gdbus prints the boolean reply as text.
        return WaitFor([&] {
            QProcess gdbus;
            gdbus.start(QStringLiteral("gdbus"),
                        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("-o"),
                         QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("-m"),
                         QStringLiteral("org.freedesktop.DBus.NameHasOwner"), name});
            gdbus.waitForFinished(5000);
            return gdbus.readAllStandardOutput().contains("true");
        });
    }
    QString MakeText(const QString& name) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("asked for by a file manager");
        return path;
    }
    // Adds the prefix without percent-encoding, which is enough for the plain names these tests
    // use.
    QString Uri(const QString& path) { return QStringLiteral("file://") + path; }
    bool WindowShows(const QString& caption, const QString& needle) {
        // The caption has to equal a whole window name, since contains on a string list compares
        // complete entries; needle only goes into the search.
        return WaitFor([&] { return WindowNames(xdotool, needle).contains(caption); });
    }

    QString xdotool;
    PrivateBus bus;
    QByteArray savedBus;
    // Held by pointer so that it is made after the bus address is set and ended in TearDown before
    // the address is put back.
    std::unique_ptr<WindowManager> wm;
};

const QString Nautilus = QStringLiteral("org.gnome.NautilusPreviewer");
const QString NautilusPath = QStringLiteral("/org/gnome/NautilusPreviewer");
const QString Nemo = QStringLiteral("org.nemo.Preview");
const QString NemoPath = QStringLiteral("/org/nemo/Preview");

} // namespace

TEST_F(PreviewerDoor, EveryFormOfShowFilePreviews) {
    Start(first, {});
    ASSERT_TRUE(NameOwned(Nautilus));
    ASSERT_TRUE(NameOwned(Nemo));
    // All four calls go to one running instance, and each has a file name of its own, so a title
    // left from the call before cannot pass for the new one. After the URI come a window handle (a
    // number or a text such as x11:0), the flag for closing a file already shown and, in the third
    // case, a token.
    const struct {
        QString name, path, interface;
        QStringList args;
        QString file;
    } calls[] = {
        {Nautilus,
         NautilusPath,
         Nautilus,
         {QStringLiteral("0"), QStringLiteral("false")},
         QStringLiteral("first-form.txt")},
        {Nautilus,
         NautilusPath,
         QStringLiteral("org.gnome.NautilusPreviewer2"),
         {QStringLiteral("x11:0"), QStringLiteral("false")},
         QStringLiteral("second-form.txt")},
        {Nautilus,
         NautilusPath,
         QStringLiteral("org.gnome.NautilusPreviewer2"),
         {QStringLiteral(""), QStringLiteral("false"), QStringLiteral("token")},
         QStringLiteral("with-token.txt")},
        {Nemo,
         NemoPath,
         Nemo,
         {QStringLiteral("0"), QStringLiteral("false")},
         QStringLiteral("nemo-form.txt")},
    };
    for (const auto& call : calls) {
        const QString file = MakeText(call.file);
        EXPECT_EQ(
            ShowFile(call.name, call.path, call.interface, QStringList{Uri(file)} + call.args), 0)
            << call.file.toStdString();
        // The search word is the first six characters: first-form.txt is looked up as "first-" and
        // with-token.txt as "with-t".
        EXPECT_TRUE(WindowShows(call.file + QStringLiteral("のプレビュー"), call.file.left(6)))
            << call.file.toStdString();
    }
}

// Asked again for the file it shows in front, Quillet goes to the taskbar.
TEST_F(PreviewerDoor, CloseIfShownMinimisesTheFileInFront) {
    Start(first, {});
    ASSERT_TRUE(NameOwned(Nautilus));
    const QString file = MakeText(QStringLiteral("toggled.txt"));
    const QStringList args{Uri(file), QStringLiteral("x11:0"), QStringLiteral("true")};
    const QString second2 = QStringLiteral("org.gnome.NautilusPreviewer2");
    // Same arguments as the second call below: nothing is shown yet, so the closing flag has no
    // effect here and the file is previewed.
    ASSERT_EQ(ShowFile(Nautilus, NautilusPath, second2, args), 0);
    ASSERT_TRUE(WindowShows(QStringLiteral("toggled.txtのプレビュー"), QStringLiteral("toggled")));
    XDisplay x;
    XDisplay::WindowId window = 0;
    ASSERT_TRUE(WaitFor([&] {
        QProcess search;
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--name"),
                               QStringLiteral("toggled")});
        search.waitForFinished(5000);
        // One decimal id stands on each line and the first is taken. Empty output converts to 0,
        // which keeps the wait going.
        window = search.readAllStandardOutput().split('\n').first().trimmed().toULong();
        return window != 0;
    }));
    // In front as the user puts it there: the test is about the second call.
    QProcess::execute(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                QString::number(window)});
    // The window manager's own record on the root window decides, because the second call only
    // counts as a toggle when this window is the active one.
    ASSERT_TRUE(WaitFor([&] {
        const auto active = x.Values(x.Root(), "_NET_ACTIVE_WINDOW");
        return !active.empty() && active.front() == window;
    })) << "Quillet did not come to the front";
    ASSERT_EQ(ShowFile(Nautilus, NautilusPath, second2, args), 0);
    // The window manager sets this state on a minimised window, so the check depends on the one
    // SetUp started.
    EXPECT_TRUE(WaitFor([&] {
        return x.AtomNames(window, "_NET_WM_STATE")
            .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    })) << "not minimised: state "
        << x.AtomNames(window, "_NET_WM_STATE").join(u' ').toStdString() << ", active "
        << x.Values(x.Root(), "_NET_ACTIVE_WINDOW").front() << " vs " << window << ", name "
        << x.Text(window, "_NET_WM_NAME").toStdString();
}

TEST_F(PreviewerDoor, LeavesANameAnotherPreviewerHolds) {
    // Connects by address under a name of its own, apart from the connection Qt shares across the
    // process, and takes the Nautilus name before the program starts.
    QDBusConnection other = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("other"));
    ASSERT_TRUE(other.registerService(Nautilus));
    Start(first, {});
    // The other name shows that the program has reached the bus; before that, an unchanged owner
    // would prove nothing.
    ASSERT_TRUE(NameOwned(Nemo));
    // baseService is the unique name of the test's connection, so equality means that the service
    // name is still held by it.
    EXPECT_EQ(other.interface()->serviceOwner(Nautilus).value(), other.baseService());
    other.unregisterService(Nautilus);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}
