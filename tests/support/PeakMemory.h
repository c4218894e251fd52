#pragma once
// How much memory a piece of work takes at its peak. The process's high-water
// mark is reset first, so a peak reached by an earlier test cannot hide it.

#include <QByteArray>
#include <QFile>
#include <functional>

// A "VmXxx:" figure of this process, in KiB; -1 when unknown.
inline long ProcessMemoryKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak resident size Work adds, in KiB; -1 when it cannot be measured.
inline long PeakGrowthKb(const std::function<void()>& work) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const long before = ProcessMemoryKb("VmRSS:");
    work();
    const long peak = ProcessMemoryKb("VmHWM:");
    return before < 0 || peak < 0 ? -1 : peak - before;
}
