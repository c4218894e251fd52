// Time from SetUtf8 to the end of the first paint of a LargeTextView, and the
// process's peak memory. One case per process so that the peak belongs to it:
//   quillet_bench_large_text CASE [RUNS]     CASE: utf8ja10m log100m oneline2m

#include "BenchSupport.h"

#include "platform/LargeTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace quillet;

namespace {

// An unknown name falls through to an empty array, which main takes as the sign of a bad argument,
// so a new case must return at least one byte.
QByteArray Generate(const QByteArray& which) {
    if (which == "utf8ja10m")
        return Repeat("日本語の文章と English words が混ざった行です。番号 12345\n", 10 << 20);
    if (which == "log100m")
        return Repeat("2026-12-15 04:31:07 INFO request served in 12 ms\n", 100 << 20);
    if (which == "oneline2m")
        return Repeat("lorem ipsum dolor sit amet ", 2 << 20);
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quillet_bench_large_text CASE [RUNS]\n", stderr);
        return 2;
    }
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray bytes = Generate(argv[1]);
    if (bytes.isEmpty()) {
        std::fputs("unknown case\n", stderr);
        return 2;
    }
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so ms holds at least
    // one time when front, back and the median are read.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    LargeTextView view;
    view.resize(800, 600);
    view.show();
    app.processEvents();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        view.Clear();
        QElapsedTimer t;
        t.start();
        view.SetUtf8(bytes);
        // repaint paints before it returns. update would just queue the paint, and the timer would
        // stop too early.
        view.viewport()->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // Once sorted, the ends are the minimum and maximum. With an even count the median is the
    // upper middle one: 4 runs give ms[2].
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %.1f MB, %lld lines, median %.1f ms (min %.1f, max %.1f, %d runs), "
                "peak RSS %.0f MB\n",
                argv[1], bytes.size() / 1048576.0, static_cast<long long>(view.LineCount()),
                ms[ms.size() / 2], ms.front(), ms.back(), runs, PeakRssKiB() / 1024.0);
    PrintFigure(QStringLiteral("text view"), QString::fromLocal8Bit(argv[1]), ms,
                PeakRssKiB() / 1024.0);
    return 0;
}
