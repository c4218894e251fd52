// Time from a file manager's ShowFile call to the preview on screen, measured on
// the real program's pixels (ScreenWatch.h says how). Run under its own X server
// and session bus (bench/run-door):
//   quillet_bench_door [RUNS]
// Between runs a blank card is shown through the door, so every run paints.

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
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Xlib last: its macros would break the toolkit's headers.
#include "ScreenWatch.h"

namespace {

// Starts the real program with a temporary home directory, asks it over D-Bus to show files and
// times how its window changes. This call blocks until the reply or an error comes, and the reply
// is not looked at: the result is read from the screen instead. For each file, main first shows
// the blank card, grabs the window as the baseline, restarts the clock, and only then asks for the
// file. That order keeps the blank card and the grab out of the measured time.
void ShowFile(QDBusConnection& bus, const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.NautilusPreviewer"),
        QStringLiteral("/org/gnome/NautilusPreviewer"),
        QStringLiteral("org.gnome.NautilusPreviewer2"), QStringLiteral("ShowFile"));
    call << QStringLiteral("file://") + path << QString() << false;
    bus.call(call);
}

// Creates the text, the photo and the blank file in the given directory and returns its path.
QString WriteFiles(const QTemporaryDir& dir) {
    QFile text(dir.filePath(QStringLiteral("text100k.txt")));
    text.open(QIODevice::WriteOnly);
    text.write(Repeat("日本語の文章と English words が混ざった行です。番号 12345\n", 100 * 1024));
    text.close();
    QImage photo(1920, 1080, QImage::Format_RGB32);
    // A fixed seed, so that each start of the bench draws the same noise and gets the same
    // picture.
    QRandomGenerator rng(7);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        // Gradients with noise of 0 to 23 in red and green. The mask wraps sums above 255: at x =
        // 1919 the red base is 254, and noise 23 gives 277, stored as 21.
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 255 / 1920 + rng.bounded(24)) & 0xFF,
                           (y * 255 / 1080 + rng.bounded(24)) & 0xFF, (x ^ y) & 0xFF);
    }
    photo.save(dir.filePath(QStringLiteral("photo1080p.jpg")), "JPEG", 90);
    QFile blank(dir.filePath(QStringLiteral("blank.xyz")));
    // Opening for writing is enough to create the file; it stays empty.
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
    // The XDG base directory rules demand that the runtime directory be open to its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts from the bench's own environment, so the program inherits the same DISPLAY; only the
    // entries below differ.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    // Declared after the temporary directory, so on an early return its destructor ends the
    // program before the directory is removed.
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
    // Polls until the window is found and the bus name is registered, for at most 20 seconds. Both
    // are needed, as ShowFile addresses that name and the grabs need the window.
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
        // One pass more than asked for: 9 runs make 10 passes, of which 9 are recorded.
        for (int run = 0; run <= runs; ++run) { // run 0 warms up
            QElapsedTimer clock;
            clock.start();
            ShowFile(bus, files + QStringLiteral("/blank.xyz"));
            Watch(display.get(), window, Grab(display.get(), window), clock, 300);
            // Grabbed after the blank card was watched, so the comparison starts from that card
            // and not from the file of the pass before.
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
    // Ends the program at once, without asking it to close, then waits up to 5 seconds for it to
    // be gone.
    quillet.kill();
    quillet.waitForFinished(5000);
    return 0;
}
