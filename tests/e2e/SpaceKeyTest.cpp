// [Space] pressed in a real file manager (pcmanfm, in its own session bus)
// under a real window manager: the one selected item is previewed, nothing else
// is, [Space] again sends the program to the taskbar, and the user's clipboard
// is the same afterwards.

#include "FakeFileManager.h"
#include "ProgramHome.h"
#include "WindowManager.h"
#include "XDisplay.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QByteArray UserText = "the user's own text";

class SpaceKeyInFileManager : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        for (const char* tool : {"xdotool", "xclip", "pcmanfm", "dbus-daemon"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool;
        ASSERT_TRUE(x.IsOpen());
        ASSERT_TRUE(IsValid());
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->IsManaging()) << wm->Problem().toStdString();
        PrepareHome();
        StartBus();
        Start(first, {});
        quillet = WindowOf(first, QStringLiteral("^Quillet$"));
        ASSERT_NE(quillet, 0u) << "no main window";
    }

    void TearDown() override {
        for (QProcess* p : {&first, &fileManager, &clipboardOwner, &bus}) {
            p->kill();
            p->waitForFinished(5000);
        }
        wm.reset();
    }

    // Text files open in a stand-in program that leaves a mark; pcmanfm gets the
    // key bindings that keep [Space] from opening files.
    void PrepareHome() {
        const QDir h(home.path());
        h.mkpath(QStringLiteral(".local/share/applications"));
        h.mkpath(QStringLiteral(".config"));
        h.mkpath(QStringLiteral("folder"));
        Write(QStringLiteral(".local/share/applications/marker.desktop"),
              "[Desktop Entry]\nType=Application\nName=Marker\nExec=touch " +
                  home.filePath(QStringLiteral("opened")).toUtf8() + "\nMimeType=text/plain;\n");
        Write(QStringLiteral(".config/mimeapps.list"),
              "[Default Applications]\ntext/plain=marker.desktop\n");
        Write(QStringLiteral(".gtkrc-2.0"),
              "include \"" QUILLET_RESOURCES "/quillet-space.gtkrc\"\n");
    }

    void Write(const QString& relative, const QByteArray& content) {
        QFile f(home.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void StartBus() {
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return bus.canReadLine() || bus.waitForReadyRead(100); }));
        busAddress = QString::fromUtf8(bus.readLine().trimmed());
    }

    // pcmanfm with Args, in this home and on the private bus.
    void StartFileManager(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        // Local files only: with a virtual file system service installed, the
        // desktop would show the trash and the mounts as icons of its own.
        env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        fileManager.setProcessEnvironment(env);
        fileManager.start(QStringLiteral("pcmanfm"), args);
        ASSERT_TRUE(fileManager.waitForStarted());
    }

    // The visible windows of Process, whose name matches Pattern, that the
    // window manager manages.
    QList<XDisplay::WindowId> WindowsOf(const QProcess& process, const QString& pattern) {
        const QStringList ids =
            Xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(process.processId()), QStringLiteral("--name"), pattern})
                .split(u'\n', Qt::SkipEmptyParts);
        QList<XDisplay::WindowId> managed;
        for (const QString& id : ids) {
            const XDisplay::WindowId w = id.toULong();
            if (w != 0 && !x.Values(w, "_NET_WM_ALLOWED_ACTIONS").empty())
                managed << w;
        }
        return managed;
    }

    // The visible window of Process whose name matches Pattern, once managed.
    XDisplay::WindowId WindowOf(const QProcess& process, const QString& pattern) {
        XDisplay::WindowId found = 0;
        WaitFor([&] {
            const QList<XDisplay::WindowId> windows = WindowsOf(process, pattern);
            found = windows.isEmpty() ? 0 : windows.first();
            return found != 0;
        });
        return found;
    }

    QString Xdotool(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput().trimmed());
    }

    // A folder window with Files in it, in front, its view focused and nothing selected.
    XDisplay::WindowId OpenFolder(const QStringList& files) {
        for (const QString& f : files)
            Write(QStringLiteral("folder/") + f, "hello\n");
        StartFileManager({home.filePath(QStringLiteral("folder"))});
        const XDisplay::WindowId w = WindowOf(fileManager, QStringLiteral("^folder$"));
        if (w == 0)
            return 0;
        EXPECT_TRUE(Activate(w));
        ClickEmptySpot(w, 6);
        return w;
    }

    // Puts Window in front with the keyboard focus; false when it does not come.
    bool Activate(XDisplay::WindowId window) {
        Xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        return WaitFor([&] { return Active() == window; });
    }

    // Focuses the view of Folder and selects nothing: a click below the icons,
    // Eighths of the window's height down.
    void ClickEmptySpot(XDisplay::WindowId folder, int eighths) {
        const QSize size = x.Size(folder);
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(folder),
                 QString::number(size.width() * 3 / 4),
                 QString::number(size.height() * eighths / 8), QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    // Presses Keys and [Space] until Done holds. A file manager shows its icons
    // a while after its window, and a [Space] that comes while the one before
    // is still being read is not handled; neither is pressed again once the
    // program is in front, where [Space] would minimise it.
    bool SelectAndSpaceUntil(const char* keys, const std::function<bool()>& done) {
        return WaitFor([&] {
            if (Active() != quillet) {
                Key(keys);
                Key("space");
            }
            return WaitFor(done, 3000);
        });
    }

    QString Caption() { return x.Text(quillet, "_NET_WM_NAME"); }

    // The user's Text is served again by another owner than UserOwner: the
    // copy command took the clipboard and it was given back.
    bool ClipboardGivenBack(XDisplay::WindowId userOwner, const QByteArray& text = UserText) {
        const XDisplay::WindowId owner = x.SelectionOwner("CLIPBOARD");
        return owner != 0 && owner != userOwner && Clipboard() == text;
    }

    // No preview and no box: the caption is the program's name, its main
    // window is its only one and Other is still in front.
    void ExpectNothingShown(XDisplay::WindowId other) {
        EXPECT_EQ(Caption(), QStringLiteral("Quillet"));
        EXPECT_EQ(WindowsOf(first, QString()), QList<XDisplay::WindowId>{quillet});
        EXPECT_EQ(Active(), other);
    }

    XDisplay::WindowId Active() {
        const auto v = x.Values(x.Root(), "_NET_ACTIVE_WINDOW");
        return v.empty() ? 0 : v[0];
    }

    void SetClipboard(const QByteArray& text) {
        clipboardOwner.start(
            QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(clipboardOwner.waitForStarted());
        clipboardOwner.write(text);
        while (clipboardOwner.bytesToWrite() > 0 && clipboardOwner.waitForBytesWritten(5000)) {
        }
        clipboardOwner.closeWriteChannel();
        ASSERT_TRUE(WaitFor([&] { return Clipboard() == text; }));
    }

    QByteArray Clipboard() {
        QProcess p;
        p.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }

    void Key(const char* key) { Xdotool({QStringLiteral("key"), QString::fromLatin1(key)}); }

    // Closes the program's windows other than its main window (message boxes)
    // as their close buttons would.
    bool CloseBoxes() {
        return WaitFor([&] {
            const QList<XDisplay::WindowId> windows = WindowsOf(first, QString());
            for (const XDisplay::WindowId w : windows) {
                if (w != quillet)
                    x.RequestClose(w);
            }
            return windows == QList<XDisplay::WindowId>{quillet};
        });
    }

    bool Minimised() {
        return x.AtomNames(quillet, "_NET_WM_STATE")
            .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    }

    XDisplay x;
    std::unique_ptr<WindowManager> wm;
    QProcess bus, fileManager, clipboardOwner;
    QString busAddress;
    XDisplay::WindowId quillet = 0;
};

} // namespace

TEST_F(SpaceKeyInFileManager, OneSelectedFileIsPreviewedAndSpaceAgainMinimises) {
    SetClipboard(UserText);
    const XDisplay::WindowId folder = OpenFolder({QStringLiteral("a.txt")});
    ASSERT_NE(folder, 0u) << "no folder window";
    ASSERT_TRUE(SelectAndSpaceUntil("Home", [&] {
        return Caption() == QStringLiteral("a.txtのプレビュー");
    })) << Caption().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Active() == quillet; })) << "not in front";
    EXPECT_EQ(Clipboard(), UserText);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("opened"))))
        << "the file was opened in its own program too";

    Key("space");
    EXPECT_TRUE(WaitFor([&] { return Minimised(); })) << "not minimised";
}

TEST_F(SpaceKeyInFileManager, OptionStopsIt) {
    // The option holds only with a desktop shortcut to the program.
    Write(QStringLiteral("Desktop/Quillet.desktop"),
          "[Desktop Entry]\nType=Application\nName=Quillet\nExec=" QUILLET_BIN "\n");
    QDir(home.path()).mkpath(QStringLiteral("Documents/Vantreel/QuilletData"));
    Write(QStringLiteral("Documents/Vantreel/QuilletData/config.ini"),
          "[NoPreviewByKey]\r\nValue=1\r\n");
    first.kill();
    first.waitForFinished(5000);
    Start(first, {});
    quillet = WindowOf(first, QStringLiteral("^Quillet$"));
    ASSERT_NE(quillet, 0u);
    ASSERT_NE(OpenFolder({QStringLiteral("a.txt")}), 0u);
    Key("Home");
    Key("space");
    // A file manager's own copy would have changed the clipboard's owner.
    SetClipboard(UserText);
    Key("space");
    EXPECT_FALSE(WaitFor(
        [&] { return x.Text(quillet, "_NET_WM_NAME") != QStringLiteral("Quillet"); }, 1500));
}

// Each [Space] is known to be handled by what comes after it: the user's
// content served again after the copy of two files; a later [Space] that
// previews the one file then selected.
TEST_F(SpaceKeyInFileManager, TwoOrNoneSelectedPreviewNothing) {
    SetClipboard(UserText);
    const XDisplay::WindowId userOwner = x.SelectionOwner("CLIPBOARD");
    const XDisplay::WindowId folder =
        OpenFolder({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    ASSERT_NE(folder, 0u) << "no folder window";

    ASSERT_TRUE(SelectAndSpaceUntil("ctrl+a", [&] { return ClipboardGivenBack(userOwner); }))
        << "the two files were never copied";
    ExpectNothingShown(folder);

    ClickEmptySpot(folder, 5);
    Key("space");
    // Had that [Space] shown anything, the program would be in front and the
    // next would not be pressed.
    ASSERT_TRUE(SelectAndSpaceUntil("End", [&] {
        return Caption() == QStringLiteral("b.txtのプレビュー");
    })) << Caption().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == UserText; }));
}

TEST_F(SpaceKeyInFileManager, OneIconSelectedOnTheDesktopIsPreviewed) {
    Write(QStringLiteral("Desktop/d.txt"), "hello\n");
    Write(QStringLiteral(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    SetClipboard(UserText);
    StartFileManager({QStringLiteral("--desktop")});
    // The window manager allows no actions on a desktop window.
    XDisplay::WindowId desktop = 0;
    ASSERT_TRUE(WaitFor([&] {
        const QStringList ids =
            Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(fileManager.processId())})
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            desktop = id.toULong();
            if (x.AtomNames(desktop, "_NET_WM_WINDOW_TYPE")
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DESKTOP")))
                return true;
        }
        return false;
    })) << "no desktop window";
    Xdotool({QStringLiteral("windowactivate"), QString::number(desktop)});
    ASSERT_TRUE(WaitFor([&] { return Active() == desktop; })) << "the desktop has no focus";

    // Its only icon.
    ASSERT_TRUE(SelectAndSpaceUntil("ctrl+a", [&] {
        return Caption() == QStringLiteral("d.txtのプレビュー");
    })) << Caption().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Active() == quillet; })) << "not in front";
    EXPECT_EQ(Clipboard(), UserText);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("opened"))))
        << "the file was opened in its own program too";
}

// A file manager that quits during the copy, one with 10,000 files selected,
// one too slow to tell what is selected, and one that takes the clipboard and
// never answers: no hang, no preview, and the user's content is back each time;
// the one that never answers gets the failure box.
TEST_F(SpaceKeyInFileManager, BadFileManagersNeitherHangNorLoseTheClipboard) {
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += "file:///tmp/many/" + QByteArray::number(i) + ".txt\r\n";
    const struct {
        const char* name;
        FakeFileManager::OnCopy onCopy;
        QByteArray list;
    } rows[] = {
        {"quits", FakeFileManager::OnCopy::Quit, {}},
        {"10,000 files", FakeFileManager::OnCopy::Serve, many},
        {"a second late", FakeFileManager::OnCopy::ServeLate, "file:///tmp/late.txt\r\n"},
        {"never answers", FakeFileManager::OnCopy::NeverAnswer, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clipboardOwner.kill();
        clipboardOwner.waitForFinished(5000);
        // Text of its own: the content given back after the row before is
        // another owner's.
        const QByteArray text = UserText + ' ' + row.name;
        SetClipboard(text);
        const XDisplay::WindowId userOwner = x.SelectionOwner("CLIPBOARD");
        FakeFileManager fake(row.onCopy, row.list);
        ASSERT_NE(fake.Window(), 0u);
        ASSERT_TRUE(Activate(fake.Window())) << "not in front";
        Key("space");
        ASSERT_TRUE(WaitFor([&] { return fake.Copied(); })) << "no copy command";
        EXPECT_TRUE(WaitFor([&] { return ClipboardGivenBack(userOwner, text); }));
        EXPECT_EQ(Caption(), QStringLiteral("Quillet"));
        if (row.onCopy == FakeFileManager::OnCopy::NeverAnswer) {
            EXPECT_TRUE(WaitFor([&] { return WindowsOf(first, QString()).size() == 2; }))
                << "no failure box";
        } else if (row.onCopy != FakeFileManager::OnCopy::Quit) {
            EXPECT_EQ(WindowsOf(first, QString()), QList<XDisplay::WindowId>{quillet});
        }
        EXPECT_TRUE(CloseBoxes());
    }
}

// Content bigger than one request can carry is taken from its owner in pieces and given
// back in pieces, byte for byte.
TEST_F(SpaceKeyInFileManager, ALargeClipboardComesBackWhole) {
    QByteArray large;
    for (int i = 0; large.size() < 20 * 1024 * 1024; ++i)
        large += QByteArray::number(i) + ' ';
    SetClipboard(large);
    const XDisplay::WindowId userOwner = x.SelectionOwner("CLIPBOARD");
    Write(QStringLiteral("a.txt"), "hello\n");
    FakeFileManager fake(FakeFileManager::OnCopy::Serve,
                         "file://" + home.filePath(QStringLiteral("a.txt")).toUtf8() + "\r\n");
    ASSERT_NE(fake.Window(), 0u);
    ASSERT_TRUE(Activate(fake.Window())) << "not in front";
    Key("space");
    ASSERT_TRUE(WaitFor([&] { return Caption() == QStringLiteral("a.txtのプレビュー"); }))
        << Caption().toStdString();
    const XDisplay::WindowId owner = x.SelectionOwner("CLIPBOARD");
    EXPECT_NE(owner, userOwner);
    EXPECT_NE(owner, fake.Window());
    EXPECT_TRUE(Clipboard() == large) << "not the same content";
}
