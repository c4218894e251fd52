#pragma once
// An X display name that no server answers to: the first number from 99 up with
// neither a lock file, nor a socket in /tmp/.X11-unix, nor an abstract socket of
// that name (xvfb-run -a takes 99 and up, so :99 is often taken here).

#include <QFile>
#include <QString>

inline QString FreeDisplayName() {
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listed = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    for (int n = 99;; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) && !QFile::exists(socket) &&
            !listed.contains(" @" + socket.toLatin1() + '\n'))
            return QStringLiteral(":%1").arg(n);
    }
}
