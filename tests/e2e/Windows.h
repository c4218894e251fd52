#pragma once
// The end-to-end tests look at real windows on the X display through xdotool.

#include "ProgramHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// Names of the windows whose name matches the pattern Needle; with OnlyVisible,
// of the mapped ones only (the program keeps hidden windows of its own).
inline QStringList WindowNames(const QString& xdotool, const QString& needle,
                               bool onlyVisible = false) {
    QProcess search;
    QStringList args{QStringLiteral("search")};
    if (onlyVisible)
        args << QStringLiteral("--onlyvisible");
    search.start(xdotool, args << QStringLiteral("--name") << needle);
    search.waitForFinished(5000);
    QStringList names;
    for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        QProcess name;
        name.start(xdotool, {QStringLiteral("getwindowname"), QString::fromLatin1(id.trimmed())});
        name.waitForFinished(5000);
        names << QString::fromUtf8(name.readAllStandardOutput().trimmed());
    }
    return names;
}

// True once a window is titled as the preview of Path, within Ms.
inline bool ShowsPreviewOf(const QString& xdotool, const QString& path, int ms) {
    const QString name = QFileInfo(path).fileName();
    return WaitFor(
        [&] { return WindowNames(xdotool, name).contains(name + QStringLiteral("のプレビュー")); },
        ms);
}
