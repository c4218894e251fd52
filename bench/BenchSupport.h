#pragma once
// Small helpers the benchmarks share.

#include <QByteArray>
#include <sys/resource.h>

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
