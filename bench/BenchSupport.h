#pragma once
// Small helpers the benchmarks share.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Unit repeated until Size bytes, cut at Size.
inline QByteArray Repeat(const QByteArray& unit, qsizetype size) {
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    out.truncate(size);
    return out;
}

// The process's peak resident memory so far, in KiB.
inline long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The process's resident memory now, in KiB.
inline long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The middle value of V; -1 when it is empty.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Milliseconds that `bsdtar -tf Archive` takes, process start included: the
// floor of listing the archive once.
inline double BsdtarListMs(const QString& archive) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive});
    p.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

// Milliseconds that `wc -l File` takes, process start included: the floor of
// reading a text once.
inline double WcLinesMs(const QString& file) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("wc"), {QStringLiteral("-l"), file});
    p.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

// One figure of scripts/bench's table, printed as one line "RESULT {json}" after
// the bench's own text: Quillet's times Ms of a case and, when measured in the
// same run, PeerMs of the tool a user would otherwise use. The ratio is taken
// run by run when both sides ran alternately, else of the medians.
inline void PrintFigure(const QString& area, const QString& kase, const std::vector<double>& ms,
                        double peakMiB = -1, const QString& peer = {},
                        const std::vector<double>& peerMs = {}) {
    if (ms.empty())
        return;
    QJsonObject o{{QStringLiteral("area"), area},
                  {QStringLiteral("case"), kase},
                  {QStringLiteral("runs"), int(ms.size())},
                  {QStringLiteral("quillet_ms"), Median(ms)},
                  {QStringLiteral("min_ms"), *std::min_element(ms.begin(), ms.end())},
                  {QStringLiteral("max_ms"), *std::max_element(ms.begin(), ms.end())}};
    if (peakMiB >= 0)
        o.insert(QStringLiteral("peak_mb"), peakMiB);
    if (!peer.isEmpty() && !peerMs.empty()) {
        o.insert(QStringLiteral("peer"), peer);
        o.insert(QStringLiteral("peer_ms"), Median(peerMs));
        std::vector<double> ratios;
        if (peerMs.size() == ms.size()) {
            for (size_t i = 0; i < ms.size(); ++i)
                ratios.push_back(ms[i] / peerMs[i]);
        } else {
            ratios.push_back(Median(ms) / Median(peerMs));
        }
        o.insert(QStringLiteral("ratio"), Median(ratios));
    }
    std::printf("RESULT %s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}
