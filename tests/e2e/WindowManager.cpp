#include "WindowManager.h"

#include "XDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {

// The check window of a running manager names itself; one left by a manager
// that is gone no longer exists. The manager must be ours, not one that a
// test before left running.
bool ManagerAnnounced(const XDisplay& display, qint64 pid) {
    const auto check = display.Values(display.Root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.size() != 1)
        return false;
    const auto self = display.Values(check[0], "_NET_SUPPORTING_WM_CHECK");
    const auto owner = display.Values(display.Root(), "_OPENBOX_PID");
    return self.size() == 1 && self[0] == check[0] && owner.size() == 1 && qint64(owner[0]) == pid;
}

} // namespace

WindowManager::WindowManager(int timeoutMs) {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty() || !config_.isValid())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(openbox, {QStringLiteral("--sm-disable")});
    managing_ = process_.waitForStarted() && WaitUntilManaging(timeoutMs);
}

WindowManager::~WindowManager() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate(); // openbox lets go of its windows and properties on TERM
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool WindowManager::WaitUntilManaging(int timeoutMs) {
    const XDisplay display;
    if (!display.IsOpen())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!ManagerAnnounced(display, process_.processId())) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running)
            return false;
        QThread::msleep(20); // poll interval
    }
    return true;
}

QString WindowManager::Problem() {
    if (managing_)
        return {};
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return QStringLiteral("openbox is not installed (scripts/setup installs it)");
    return QStringLiteral("openbox did not start managing windows: ") +
           QString::fromLocal8Bit(process_.readAll());
}
