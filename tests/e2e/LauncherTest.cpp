// The command users start is a launcher that loads no toolkit: it hands a path to
// the running instance by itself and leaves every other start to the window
// program beside it.

#include "ProgramHome.h"
#include "Windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The libraries a program names in its dynamic section; none for a static one.
QStringList NeededLibraries(const QString& program) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    EXPECT_TRUE(readelf.waitForFinished(10000));
    EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
    QStringList libraries;
    for (const QByteArray& line : readelf.readAllStandardOutput().split('\n')) {
        const QRegularExpressionMatch m = needed.match(QString::fromUtf8(line));
        if (m.hasMatch())
            libraries << m.captured(1);
    }
    return libraries;
}

TEST(Launcher, LoadsNoToolkitLibrary) {
    // The toolkit's libraries and what they pull in: X11, GL, ICU, glib.
    static const QRegularExpression heavy(QStringLiteral("Qt|X11|xcb|GL|EGL|icu|glib|gobject|dbus"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList launcher = NeededLibraries(QStringLiteral(QUILLET_BIN));
    for (const QString& library : launcher)
        EXPECT_FALSE(heavy.match(library).hasMatch()) << library.toStdString();
    // The check itself sees such libraries where they are.
    const QString window =
        QFileInfo(QStringLiteral(QUILLET_BIN)).dir().filePath(QStringLiteral("quillet-window"));
    EXPECT_TRUE(NeededLibraries(window).filter(heavy).size() > 0);
}

class LoneLauncher : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(IsValid() && alone.isValid());
        // A launcher without the window program beside it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLET_BIN), launcher));
    }

    bool Shows(const QString& caption, const QString& needle) {
        return WaitFor([&] { return WindowNames(xdotool, needle).contains(caption); });
    }

    QString xdotool;
    QTemporaryDir alone;
    const QString launcher = alone.filePath(QStringLiteral("quillet"));
};

// The hand-off needs nothing but the launcher; only a start that has nobody to
// hand to needs the window program.
TEST_F(LoneLauncher, HandsOverWithoutTheWindowProgram) {
    Start(first, {});
    ASSERT_TRUE(Shows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(HandOffSocket()); }));
    QFile file(home.filePath(QStringLiteral("from-launcher.xyz")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    Start(second, {QStringLiteral("from-launcher.xyz")}, {}, launcher);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(
        Shows(QStringLiteral("from-launcher.xyzのプレビュー"), QStringLiteral("from-launcher")));

    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    Start(third, {file.fileName()}, {}, launcher);
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_TRUE(third.readAllStandardError().contains("quillet-window"));
}

// A sender's activation token travels beside the path, never in it: from the
// launcher and from a window program that finds an instance running.
TEST_F(LoneLauncher, AnActivationTokenTravelsBesideThePath) {
    Start(first, {});
    ASSERT_TRUE(Shows(QStringLiteral("Quillet"), QStringLiteral("Quillet")));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(HandOffSocket()); }));
    const auto withToken = [](QProcessEnvironment& env) {
        env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("test/token_1"));
    };
    const QString window =
        QFileInfo(QStringLiteral(QUILLET_BIN)).dir().filePath(QStringLiteral("quillet-window"));
    for (const QString& program : {launcher, window}) {
        const QString name = QFileInfo(program).fileName() + QStringLiteral("-token.xyz");
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        Start(second, {name}, {}, program, withToken);
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_TRUE(Shows(name + QStringLiteral("のプレビュー"), QStringLiteral("token.xyz")))
            << program.toStdString();
    }
}

} // namespace
