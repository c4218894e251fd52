// The real program plays sound through a real player under a real window
// manager: the player's window takes Quillet's place, Quillet goes to the
// taskbar, and the next preview closes the player.

#include "ProgramHome.h"
#include "WindowManager.h"
#include "XDisplay.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Five seconds of silence.
QByteArray SilentWav() {
    // Five seconds at 8000 samples a second: 40000 samples, which at two bytes each make 80000
    // bytes of sound.
    const int samples = 8000 * 5;
    QByteArray wav("RIFF");
    // Appends the value's bytes as they lie in memory, so the little-endian fields of a WAV file
    // come out right on a little-endian host.
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out the first eight bytes of the file: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data header give 36, so 80036 here in a file of 80044 bytes.
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    // A 16-byte format chunk: PCM, one channel, 8000 Hz, 16000 bytes a second, 2 bytes a frame, 16
    // bits a sample. Rate, byte rate and frame size must stay in step with the sample count above.
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    wav += "data";
    u32(samples * 2);
    wav += QByteArray(samples * 2, '\0');
    return wav;
}

class MediaPlayer : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        // Without mpv the test is skipped, whereas a missing xdotool fails it.
        if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty())
            GTEST_SKIP() << "needs mpv";
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(IsValid());
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->IsManaging()) << wm->Problem().toStdString();
        // The player: mpv without sound output, through a desktop entry of the test's own.
        Write(QStringLiteral(".local/share/applications/test-player.desktop"),
              "[Desktop Entry]\nType=Application\nName=Test player\n"
              "Exec=mpv --ao=null --vo=x11 --player-operation-mode=pseudo-gui --keep-open=yes "
              "-- %f\nMimeType=audio/x-wav;video/x-msvideo;\n");
        // Makes the entry above the default for both types, so that the player opened for a WAV
        // file is the test's own.
        Write(QStringLiteral(".config/mimeapps.list"),
              "[Default Applications]\naudio/x-wav=test-player.desktop\n"
              "video/x-msvideo=test-player.desktop\n");
    }

    void TearDown() override {
        // The player is not one of the fixture's own processes, so it is found by its window class
        // and killed through the process id its window carries.
        for (const QString& w : Search({QStringLiteral("--class"), QStringLiteral("mpv")})) {
            const std::vector<unsigned long> pid = x.Values(w.toULong(), "_NET_WM_PID");
            if (!pid.empty())
                ::kill(pid_t(pid.front()), SIGKILL);
        }
        for (QProcess* p : {&first, &second}) {
            p->kill();
            p->waitForFinished(5000);
        }
        wm.reset();
    }

    // A failed assertion here ends only this helper, not the calling test. The file is closed on
    // return, so its bytes are written before a program is started on it.
    void Write(const QString& relative, const QByteArray& bytes) {
        const QString path = home.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // One window id per line; empty parts are dropped so that no match gives an empty list, not a
    // list with one empty id.
    QStringList Search(const QStringList& what) const {
        QProcess search;
        search.start(xdotool, QStringList{QStringLiteral("search")} + what);
        search.waitForFinished(5000);
        return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The window's position on the screen, as the window manager placed it.
    QPoint Position(const QString& window) const {
        QProcess geometry;
        geometry.start(xdotool, {QStringLiteral("getwindowgeometry"), window});
        geometry.waitForFinished(5000);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)"))
                .match(QString::fromUtf8(geometry.readAllStandardOutput()));
        // The pattern takes digits only, so a negative coordinate or missing output gives (-1,
        // -1).
        return m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint(-1, -1);
    }

    QString xdotool;
    XDisplay x;
    std::unique_ptr<WindowManager> wm;
};

} // namespace

TEST_F(MediaPlayer, PlayerTakesQuilletsPlaceAndTheNextPreviewClosesIt) {
    Write(QStringLiteral("曲 one.wav"), SilentWav());
    Write(QStringLiteral("memo.txt"), "text\n");
    Start(first, {home.path() + QStringLiteral("/曲 one.wav")});
    QStringList players;
    // The ids found by the last poll stay in the list for the position check below.
    ASSERT_TRUE(WaitFor([&] {
        players = Search(
            {QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("mpv")});
        return !players.isEmpty();
    })) << "no player window";
    QStringList quillet;
    ASSERT_TRUE(WaitFor([&] {
        // Not limited to visible windows, since the window sought here is a minimised one.
        quillet = Search({QStringLiteral("--pid"), QString::number(first.processId()),
                          QStringLiteral("--class"), QStringLiteral("quillet")});
        return !quillet.isEmpty() && x.AtomNames(quillet.first().toULong(), "_NET_WM_STATE")
                                         .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    })) << "Quillet was not minimised";
    // Polled, because the player's window can be on screen before it has been moved to its final
    // place.
    EXPECT_TRUE(WaitFor([&] { return Position(players.first()) == Position(quillet.first()); }))
        << "player at " << Position(players.first()).x() << "," << Position(players.first()).y();

    // Any other preview asks the player's window to close.
    Start(second, {home.path() + QStringLiteral("/memo.txt")});
    // The second process only hands its path over and ends; the first one, still running, has to
    // close the player.
    EXPECT_TRUE(second.waitForFinished(20000));
    EXPECT_TRUE(WaitFor([&] {
        return Search({QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                       QStringLiteral("mpv")})
            .isEmpty();
    })) << "the player window stayed";
}
