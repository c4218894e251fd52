#pragma once
// The program's preview trace, read by the end-to-end tests: one line on stderr
// for every request, as it is built or left to wait for the preview being built.

#include "ProgramHome.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <tuple>
#include <vector>

struct TraceLine {
    bool built = false; // else deferred
    QString path;
};

// Starts the program as P with the trace on and its stderr into File.
inline void StartTraced(const ProgramHome& home, QProcess& p, const QString& file,
                        const QStringList& args = {}) {
    const QByteArray verbose = qgetenv("QUILLET_VERBOSE"), rules = qgetenv("QT_LOGGING_RULES");
    const bool hadVerbose = qEnvironmentVariableIsSet("QUILLET_VERBOSE");
    const bool hadRules = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    qputenv("QUILLET_VERBOSE", "1");
    qputenv("QT_LOGGING_RULES", "quillet.preview.debug=true");
    p.setStandardErrorFile(file);
    home.Start(p, args);
    for (const auto& [name, had, value] : {std::tuple{"QUILLET_VERBOSE", hadVerbose, verbose},
                                           std::tuple{"QT_LOGGING_RULES", hadRules, rules}}) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
}

// The trace lines in File, in the order written; other lines are left out.
inline std::vector<TraceLine> ReadPreviewTrace(const QString& file) {
    static const QByteArray build = "quillet.preview: build ", defer = "quillet.preview: defer ";
    QFile f(file);
    std::vector<TraceLine> lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(build))
            lines.push_back({true, QString::fromUtf8(line.mid(build.size()))});
        else if (line.startsWith(defer))
            lines.push_back({false, QString::fromUtf8(line.mid(defer.size()))});
    }
    return lines;
}

// The last lines of File, to say why a program whose stderr went there ended.
inline std::string LastLines(const QString& file, int count = 20) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join('\n').toStdString();
}

// What breaks "every request is built, or left to wait and then replaced by a
// newer one": a request never seen, one nobody asked for, one built twice, or
// one built after a request that came after it was built (an older preview
// replacing a newer one). Requests come in the order of their first line.
inline QStringList TraceProblems(const std::vector<TraceLine>& lines, const QStringList& asked) {
    QStringList problems;
    const QSet<QString> known(asked.begin(), asked.end());
    QHash<QString, int> arrival;
    QSet<QString> built;
    int newestBuilt = -1;
    for (const TraceLine& line : lines) {
        if (!known.contains(line.path)) {
            problems << QStringLiteral("nobody asked for ") + line.path;
            continue;
        }
        auto seen = arrival.find(line.path);
        if (seen == arrival.end())
            seen = arrival.insert(line.path, int(arrival.size()));
        const int order = seen.value();
        if (!line.built)
            continue;
        if (built.contains(line.path))
            problems << QStringLiteral("built twice: ") + line.path;
        if (order < newestBuilt)
            problems << QStringLiteral("built after a newer request: ") + line.path;
        built.insert(line.path);
        newestBuilt = std::max(newestBuilt, order);
    }
    for (const QString& path : asked)
        if (!arrival.contains(path))
            problems << QStringLiteral("never reached the preview: ") + path;
    return problems;
}
