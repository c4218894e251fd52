// Time from a file manager's request to the preview on the real program's
// screen (ScreenWatch.h says how it is timed), for a 100 KB text and a 1920x1080
// JPEG:
//   door   a D-Bus ShowFile call on an open connection (GNOME Files, Nemo)
//   space  [Space] pressed in pcmanfm with the file selected, the copy round trip
//          through the clipboard included
// Run on an X server and a session bus of its own, [Space] under a window
// manager that says which window is in front (bench/run-previewer):
//   quillet_bench_previewer door|space [RUNS] [FILE...]
// Door runs time the FILEs (absolute paths) as well.
// Between runs a blank card is shown through the door, so every run paints.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// Xlib last: its macros would break the toolkit's headers.
#include "ScreenWatch.h"
#include <X11/extensions/XTest.h>

namespace {

void ShowFile(QDBusConnection& bus, const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.NautilusPreviewer"),
        QStringLiteral("/org/gnome/NautilusPreviewer"),
        QStringLiteral("org.gnome.NautilusPreviewer2"), QStringLiteral("ShowFile"));
    call << QStringLiteral("file://") + path << QString() << false;
    bus.call(call);
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// The two files in Home/files (the photo first in name order), the blank
// card's file beside them, and pcmanfm's settings: [Space] does not open files,
// and a file that opened anyway would open in nothing that takes the screen.
void WriteFiles(const QTemporaryDir& home) {
    Write(home.filePath(QStringLiteral("files/text100k.txt")),
          Repeat("日本語の文章と English words が混ざった行です。番号 12345\n", 100 * 1024));
    QImage photo(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 255 / 1920 + rng.bounded(24)) & 0xFF,
                           (y * 255 / 1080 + rng.bounded(24)) & 0xFF, (x ^ y) & 0xFF);
    }
    photo.save(home.filePath(QStringLiteral("files/photo1080p.jpg")), "JPEG", 90);
    Write(home.filePath(QStringLiteral("blank.xyz")), {});
    Write(home.filePath(QStringLiteral(".gtkrc-2.0")),
          "include \"" + QCoreApplication::applicationDirPath().toUtf8() +
              "/quillet-space.gtkrc\"\n");
    Write(home.filePath(QStringLiteral(".local/share/applications/none.desktop")),
          "[Desktop Entry]\nType=Application\nName=None\nExec=true\n"
          "MimeType=text/plain;image/jpeg;\n");
    Write(home.filePath(QStringLiteral(".config/mimeapps.list")),
          "[Default Applications]\ntext/plain=none.desktop\nimage/jpeg=none.desktop\n");
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment EnvironmentOf(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    return env;
}

// The process's window, once it is there and Ready holds; 0 after 20 s.
Window AwaitWindow(Display* d, const QProcess& p, const std::function<bool()>& ready) {
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const Window w = WindowOf(d, p.processId());
        if (w != 0 && ready())
            return w;
        QThread::msleep(20);
    }
    return 0;
}

void Press(Display* d, const char* key) {
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key));
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

void Xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

// The folder window in front, its view focused, Key selecting the file.
void SelectInFolder(Display* d, Window folder, const char* key) {
    const QString id = QString::number(folder);
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    XWindowAttributes a{};
    XGetWindowAttributes(d, folder, &a);
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id,
             QString::number(a.width * 3 / 4), QString::number(a.height * 3 / 4),
             QStringLiteral("click"), QStringLiteral("1")});
    Press(d, key);
}

// The window's caption (_NET_WM_NAME, UTF-8).
QString Caption(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString caption;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data)
        caption = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(items));
    if (data)
        XFree(data);
    return caption;
}

struct Figures {
    std::vector<double> contents, finals;
    int missed = 0; // runs that did not end on the file's preview
};

void Print(const char* how, const char* name, const Figures& f, int runs) {
    std::printf(
        "%s %s: content median %.1f ms (min %.1f, max %.1f), final median %.1f ms, "
        "%d runs, %d of them not ending on the file\n",
        how, name, Median(f.contents), *std::min_element(f.contents.begin(), f.contents.end()),
        *std::max_element(f.contents.begin(), f.contents.end()), Median(f.finals), runs, f.missed);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool space = argc > 1 && std::strcmp(argv[1], "space") == 0;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    QTemporaryDir home;
    WriteFiles(home);
    const QString files = home.filePath(QStringLiteral("files"));
    QProcess quillet, fileManager;
    quillet.setProcessEnvironment(EnvironmentOf(home));
    quillet.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quillet"), {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display || !bus.isConnected() || !quillet.waitForStarted()) {
        std::fputs("needs an X display, a session bus and the program\n", stderr);
        return 1;
    }
    Display* d = display.get();
    // A window that is away for a moment grabs as nothing, not as the end.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window window = AwaitWindow(d, quillet, [&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.NautilusPreviewer"));
    });
    Window folder = 0;
    if (space) {
        fileManager.setProcessEnvironment(EnvironmentOf(home));
        fileManager.start(QStringLiteral("pcmanfm"), {files});
        folder = AwaitWindow(d, fileManager, [] { return true; });
    }
    if (window == 0 || (space && folder == 0)) {
        std::fputs("the program's window, its door or the file manager did not come\n", stderr);
        return 1;
    }
    // Door runs take further files from the command line, by absolute path.
    std::vector<QString> paths{files + QStringLiteral("/text100k.txt"),
                               files + QStringLiteral("/photo1080p.jpg")};
    for (int i = 3; !space && i < argc; ++i)
        paths.push_back(QString::fromLocal8Bit(argv[i]));
    for (const QString& path : paths) {
        const QByteArray nameBytes = path.mid(path.lastIndexOf(u'/') + 1).toUtf8();
        const char* name = nameBytes.constData();
        Figures figures;
        for (int run = 0; run <= runs; ++run) { // run 0 warms up
            QElapsedTimer clock;
            clock.start();
            ShowFile(bus, home.filePath(QStringLiteral("blank.xyz")));
            Watch(d, window, Grab(d, window), clock, 300);
            if (space)
                SelectInFolder(d, folder,
                               std::strcmp(name, "photo1080p.jpg") == 0 ? "Home" : "End");
            Watch(d, window, Grab(d, window), clock, 300);
            const QByteArray before = Grab(d, window);
            clock.restart();
            if (space)
                Press(d, "space");
            else
                ShowFile(bus, path);
            const auto [content, final] = Times(Watch(d, window, before, clock, 1000), 0);
            if (run > 0) {
                figures.contents.push_back(content);
                figures.finals.push_back(final);
                figures.missed += !Caption(d, window).startsWith(QString::fromUtf8(name));
            }
        }
        Print(space ? "[Space] in pcmanfm" : "ShowFile", name, figures, runs);
    }
    for (QProcess* p : {&fileManager, &quillet}) {
        p->kill();
        p->waitForFinished(5000);
    }
    return 0;
}
