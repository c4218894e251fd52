// Time from a file manager's ShowFile call to the preview on screen, measured on
// the real program's pixels. Run under its own X server and session bus:
//   xvfb-run -s "-screen 0 1920x1080x24" dbus-run-session quillet_bench_door [RUNS]
// For each file: the call is sent on an open connection, the window is grabbed
// every few milliseconds and every frame that differs is kept until nothing has
// changed for a second. "content" is the first frame in which at least 90% of the
// pixels that change on the way to the last frame hold their final value; "final"
// is the frame after which the window stays within 64 pixels of its last state.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Frame {
    qint64 atUs;
    QByteArray pixels;
};

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The viewable top-level window of process Pid that is at least the design's width.
Window WindowOf(Display* d, qint64 pid) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid &&
            XGetWindowAttributes(d, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width >= 300)
            found = children[i];
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

QByteArray Grab(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return {};
    XImage* image =
        XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QByteArray bytes(image->data, qsizetype(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return bytes;
}

// Before, then every frame that differs until nothing has changed for Quiet ms.
std::vector<Frame> Watch(Display* d, Window w, QByteArray before, const QElapsedTimer& clock,
                         int quietMs) {
    std::vector<Frame> frames{{0, std::move(before)}};
    qint64 lastChange = clock.elapsed();
    while (clock.elapsed() - lastChange < quietMs) {
        QCoreApplication::processEvents();
        QByteArray now = Grab(d, w);
        if (now != frames.back().pixels) {
            frames.push_back({clock.nsecsElapsed() / 1000, std::move(now)});
            lastChange = clock.elapsed();
        }
        QThread::usleep(2000);
    }
    return frames;
}

qint64 Differing(const QByteArray& a, const QByteArray& b) {
    const auto* pa = reinterpret_cast<const quint32*>(a.constData());
    const auto* pb = reinterpret_cast<const quint32*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size()) / 4;
    qint64 count = 0;
    for (qsizetype i = 0; i < n; ++i)
        count += (pa[i] & 0xFFFFFF) != (pb[i] & 0xFFFFFF);
    return count;
}

// Content and final times in ms after the call, as the header says.
std::pair<double, double> Times(const std::vector<Frame>& frames, qint64 startUs) {
    const QByteArray& first = frames.front().pixels;
    const QByteArray& last = frames.back().pixels;
    const qint64 changing = std::max<qint64>(1, Differing(first, last));
    double content = -1, final = -1;
    for (const Frame& f : frames) {
        if (content < 0 && Differing(f.pixels, last) <= changing / 10)
            content = (f.atUs - startUs) / 1000.0;
        if (final < 0 && Differing(f.pixels, last) <= 64)
            final = (f.atUs - startUs) / 1000.0;
    }
    return {content, final};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void ShowFile(QDBusConnection& bus, const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.NautilusPreviewer"),
        QStringLiteral("/org/gnome/NautilusPreviewer"),
        QStringLiteral("org.gnome.NautilusPreviewer2"), QStringLiteral("ShowFile"));
    call << QStringLiteral("file://") + path << QString() << false;
    bus.call(call);
}

QString WriteFiles(const QTemporaryDir& dir) {
    QFile text(dir.filePath(QStringLiteral("text100k.txt")));
    text.open(QIODevice::WriteOnly);
    text.write(Repeat("日本語の文章と English words が混ざった行です。番号 12345\n", 100 * 1024));
    text.close();
    QImage photo(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 255 / 1920 + rng.bounded(24)) & 0xFF,
                           (y * 255 / 1080 + rng.bounded(24)) & 0xFF, (x ^ y) & 0xFF);
    }
    photo.save(dir.filePath(QStringLiteral("photo1080p.jpg")), "JPEG", 90);
    QFile blank(dir.filePath(QStringLiteral("blank.xyz")));
    blank.open(QIODevice::WriteOnly);
    return dir.path();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QTemporaryDir home;
    const QString files = WriteFiles(home);
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    QProcess quillet;
    quillet.setProcessEnvironment(env);
    quillet.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quillet"), {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display || !bus.isConnected() || !quillet.waitForStarted()) {
        std::fputs("needs an X display, a session bus and the program\n", stderr);
        return 1;
    }
    Window window = 0;
    const QDeadlineTimer ready(20000);
    while ((window == 0 ||
            !bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.NautilusPreviewer"))) &&
           !ready.hasExpired()) {
        QThread::msleep(20);
        window = WindowOf(display.get(), quillet.processId());
    }
    if (window == 0) {
        std::fputs("the program's window or its door did not come\n", stderr);
        return 1;
    }
    for (const char* name : {"text100k.txt", "photo1080p.jpg"}) {
        const QString path = files + u'/' + QString::fromLatin1(name);
        std::vector<double> contents, finals;
        for (int run = 0; run <= runs; ++run) { // run 0 warms up
            QElapsedTimer clock;
            clock.start();
            ShowFile(bus, files + QStringLiteral("/blank.xyz"));
            Watch(display.get(), window, Grab(display.get(), window), clock, 300);
            const QByteArray before = Grab(display.get(), window);
            clock.restart();
            ShowFile(bus, path);
            const auto [content, final] =
                Times(Watch(display.get(), window, before, clock, 1000), 0);
            if (run > 0) {
                contents.push_back(content);
                finals.push_back(final);
            }
        }
        std::printf(
            "ShowFile %s: content median %.1f ms (min %.1f, max %.1f), final median %.1f ms, "
            "%d runs\n",
            name, Median(contents), *std::min_element(contents.begin(), contents.end()),
            *std::max_element(contents.begin(), contents.end()), Median(finals), runs);
    }
    quillet.kill();
    quillet.waitForFinished(5000);
    return 0;
}
