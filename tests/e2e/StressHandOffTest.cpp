// A thousand hand-offs from second instances started many at a time, with a file
// manager's ShowFile calls among them: every request is built or left to wait and
// replaced by a newer one, the newest is what the window shows, and the first
// instance still answers at once afterwards.

#include "PreviewTrace.h"
#include "ProgramHome.h"
#include "Windows.h"
#include "support/PrivateBus.h"
#include "support/Slowdown.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int HandOffs = 1000;
constexpr int AtATime = 50;  // second instances running at once
constexpr int CallEvery = 5; // a ShowFile call after every fifth second instance
// A launcher gives up after 30 s; one still running later hangs.
constexpr int LauncherLimitMs = 35000 * Slowdown;
// A fresh request on an idle instance is answered and shown well within this.
constexpr int PromptMs = 2000 * Slowdown;

const QString BusName = QStringLiteral("stress-file-manager");

class StressHandOff : public ::testing::Test, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_TRUE(IsValid());
        ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("asked"));
    }
    // The program goes before its bus.
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            p->kill();
            p->waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(BusName);
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    }

    QString MakeText(const QString& name) {
        const QString path = home.filePath(QStringLiteral("asked/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8() + "\n");
        return path;
    }

    bool Shows(const QString& path) { return ShowsPreviewOf(xdotool, path, PromptMs); }

    // A ShowFile call as GNOME Files or Nemo makes it, alternately; not waited for.
    QDBusPendingCall ShowFile(QDBusConnection& files, const QString& path, int n) {
        const bool nemo = n % 2 == 1;
        const QString name = nemo ? QStringLiteral("org.nemo.Preview")
                                  : QStringLiteral("org.gnome.NautilusPreviewer");
        QDBusMessage call = QDBusMessage::createMethodCall(
            name,
            nemo ? QStringLiteral("/org/nemo/Preview")
                 : QStringLiteral("/org/gnome/NautilusPreviewer"),
            nemo ? name : QStringLiteral("org.gnome.NautilusPreviewer2"),
            QStringLiteral("ShowFile"));
        const QString uri = QStringLiteral("file://") + path;
        if (nemo)
            call << uri << 0 << false;
        else
            call << uri << QString() << false;
        return files.asyncCall(call);
    }

    QString xdotool;
    PrivateBus bus;
    QByteArray savedBus;
};

// Launchers that did not end with 0 within their limit, with what they said.
QStringList FailedLaunchers(std::vector<std::unique_ptr<QProcess>>& launchers,
                            const QStringList& paths) {
    QStringList failed;
    const QDeadlineTimer deadline(LauncherLimitMs);
    for (size_t i = 0; i < launchers.size(); ++i) {
        QProcess& p = *launchers[i];
        if (!p.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            p.kill();
            p.waitForFinished(5000);
            failed << paths[qsizetype(i)] + QStringLiteral(": still running");
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            failed << paths[qsizetype(i)] + QStringLiteral(": ") +
                          QString::fromUtf8(p.readAllStandardError());
        }
    }
    return failed;
}

// The requests of a round have all reached the preview and the trace ends in a
// build: nothing is left waiting once nobody asks any more.
bool Settled(const std::vector<TraceLine>& trace, const QStringList& round) {
    QSet<QString> seen;
    for (const TraceLine& line : trace)
        seen.insert(line.path);
    for (const QString& path : round)
        if (!seen.contains(path))
            return false;
    return !trace.empty() && trace.back().built;
}

} // namespace

TEST_F(StressHandOff, EveryRequestIsBuiltOrReplacedByANewerOne) {
    const QString traceFile = home.filePath(QStringLiteral("trace.log"));
    StartTraced(*this, first, traceFile);
    QDBusConnection files = QDBusConnection::connectToBus(bus.Address(), BusName);
    ASSERT_TRUE(WaitFor([&] {
        return QFileInfo::exists(HandOffSocket()) &&
               files.interface()->isServiceRegistered(QStringLiteral("org.nemo.Preview")).value();
    }));

    QStringList asked, failures;
    for (int start = 0; start < HandOffs; start += AtATime) {
        std::vector<std::unique_ptr<QProcess>> launchers;
        std::vector<QDBusPendingCall> calls;
        QStringList round, handed;
        for (int n = start; n < std::min(start + AtATime, HandOffs); ++n) {
            const QString path =
                MakeText(QStringLiteral("h%1.txt").arg(n, 4, 10, QLatin1Char('0')));
            launchers.push_back(std::make_unique<QProcess>());
            Start(*launchers.back(), {path});
            handed << path;
            if (n % CallEvery == CallEvery - 1) {
                const QString called =
                    MakeText(QStringLiteral("d%1.txt").arg(n, 4, 10, QLatin1Char('0')));
                calls.push_back(ShowFile(files, called, n / CallEvery));
                round << called;
            }
        }
        round += handed;
        failures += FailedLaunchers(launchers, handed);
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            if (call.isError())
                failures << QStringLiteral("ShowFile: ") + call.error().message();
        }
        asked += round;
        ASSERT_EQ(first.state(), QProcess::Running)
            << "the first instance died at " << start << ":\n"
            << LastLines(traceFile);
        ASSERT_TRUE(WaitFor([&] { return Settled(ReadPreviewTrace(traceFile), round); }, 10000))
            << "requests up to " << start + AtATime << " did not settle";
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();

    // Idle again, the first instance takes a fresh request at once.
    const QString last = MakeText(QStringLiteral("last.txt"));
    asked << last;
    QElapsedTimer answer;
    answer.start();
    Start(second, {last});
    ASSERT_TRUE(second.waitForFinished(PromptMs)) << "the fresh hand-off was not answered";
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(Shows(last)) << "the last request is not what the window shows";
    EXPECT_LT(answer.elapsed(), PromptMs);

    const std::vector<TraceLine> trace = ReadPreviewTrace(traceFile);
    EXPECT_EQ(TraceProblems(trace, asked).join(u'\n').toStdString(), "");
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back().built && trace.back().path == last) << trace.back().path.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}
