#pragma once
// A session bus of the test's own: a dbus-daemon that lives as long as the
// object, so that tests own and call names without touching the user's bus.
// Given an environment, the daemon (and what it starts for a call) runs in it;
// its XDG_DATA_HOME names the folder of the service files it starts.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

class PrivateBus {
public:
    explicit PrivateBus(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        daemon_.setProcessEnvironment(env);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000))
            return;
        const QDeadlineTimer deadline(10000);
        while (!daemon_.canReadLine() && !deadline.hasExpired())
            daemon_.waitForReadyRead(int(deadline.remainingTime()));
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "" when the daemon did not start.
    const QString& Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};
