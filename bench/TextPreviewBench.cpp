// Time from ShowTextPreview to the first paint and to every line indexed, and the
// process's peak memory, for big text files. One case per process so that the
// peak belongs to it:
//   quillet_bench_text CASE [RUNS]
//   CASE: sjis1m sjis10m log100m log1g oneline2m rtf1m

#include "BenchSupport.h"

#include "app/Application.h"
#include "app/Unit1.h"
#include "platform/LargeTextView.h"
#include "platform/MessageBox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <iconv.h>
#include <sys/resource.h>
#include <vector>

using namespace quillet;

namespace {

QByteArray ToShiftJis(const QString& text) {
    // A character takes at least one byte in UTF-8 and at most two in CP932, so twice the input
    // size is enough room for the output.
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2, '\0');
    iconv_t cd = iconv_open("CP932", "UTF-8");
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // iconv lowers dstLeft by what it writes. The line used below is 77 bytes in UTF-8, so out
    // starts at 154, 95 are left over, and 59 remain after the cut.
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// The case's bytes, made a piece at a time: a gigabyte never sits in memory.
QByteArray Generate(const QString& which, qint64 piece) {
    const QString line =
        QStringLiteral("日本語の文章と English words が混ざった行です。番号 12345\r\n");
    if (which == u"sjis1m")
        return Repeat(ToShiftJis(line), 1 << 20);
    if (which == u"sjis10m")
        return Repeat(ToShiftJis(line), 10 << 20);
    // The two log cases alone use piece; the others have their size built in. For log1g the result
    // is one part of the file, which main writes repeatedly.
    if (which == u"log100m" || which == u"log1g")
        return Repeat("2026-12-15 04:31:07 INFO request served in 12 ms\n", piece);
    if (which == u"oneline2m")
        return Repeat("lorem ipsum dolor sit amet ", 2 << 20);
    if (which == u"rtf1m") {
        // The paragraph mixes nested groups, hex bytes, a Unicode escape with its fallback
        // character and a colour change, so the reader has more to do than copy plain text.
        const QByteArray para = "{\\b bold} plain {\\i italic} \\'93\\'fa\\'96\\'7b\\'8c\\'ea "
                                "\\u35486? {\\cf1 red} text\\par\n";
        // The header names code page 932 for the hex bytes and defines the colour that \cf1 refers
        // to. Its opening brace is closed after the repeated paragraphs, so the file is slightly
        // larger than they are.
        return "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 Gothic;}}"
               "{\\colortbl;\\red255\\green0\\blue0;}\\f0 " +
               Repeat(para, 1 << 20) + "}";
    }
    // An empty result means an unknown case, and main stops on it before opening the file.
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quillet_bench_text CASE [RUNS]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TQuilletApplication app(argc, argv);
    SetMessageSink({[](QWidget*, const ShownMessage&) {}, [](const QString&) {}});
    const QString which = QString::fromLatin1(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString path =
        dir.filePath(which + (which == u"rtf1m" ? QStringLiteral(".rtf") : QStringLiteral(".txt")));
    {
        // The file and the generated bytes live in this block alone: at its end QFile flushes and
        // closes, so the preview reads a finished file, and the buffer is released before the form
        // is made.
        QFile f(path);
        // The gigabyte log is 16 copies of 64 MB.
        const bool gigabyte = which == u"log1g";
        // 64 << 20 bytes written 16 times make exactly 1 GiB, while the buffer stays at 64 MiB.
        const QByteArray bytes = Generate(which, gigabyte ? 64 << 20 : 100 << 20);
        if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly)) {
            std::fputs("unknown case or cannot write\n", stderr);
            return 2;
        }
        for (int i = 0; i < (gigabyte ? 16 : 1); ++i) {
            // A short write ends the program, since otherwise a smaller file would be timed under
            // the case's name.
            if (f.write(bytes) != bytes.size()) {
                std::fputs("cannot write\n", stderr);
                return 2;
            }
        }
    }
    // The peak already includes the generated bytes, about 100 MiB for log100m, and cannot fall
    // again. The final peak has to be read against this one.
    const long peakBefore = PeakRssKiB();
    TQuilletMainForm form;
    form.show();
    app.processEvents();
    std::vector<double> ms;
    std::vector<double> indexed;
    std::vector<double> wc; // reading the file once, alternating with the preview
    // The loop uses this pointer in each run, so the view must exist by now and stay the same
    // object across previews.
    auto* view = form.RichEditPreview->findChild<LargeTextView*>();
    for (int i = 0; i < runs; ++i) {
        // This runs before the timer starts, so its time stays out of the preview's figures.
        wc.push_back(WcLinesMs(path));
        QElapsedTimer t;
        t.start();
        form.ShowTextPreview(path, -1);
        form.RichEditPreview->repaint(); // the first paint of the shown text
        ms.push_back(t.nsecsElapsed() / 1e6);
        // WaitForMoreEvents sleeps until an event comes instead of spinning, so the loop depends
        // on an event arriving once indexing is done.
        while (!view->IsIndexed())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        // The timer was not restarted, so this time includes the first paint.
        indexed.push_back(t.nsecsElapsed() / 1e6);
    }
    // Each list is sorted by itself, so the same position in ms and indexed no longer means the
    // same run.
    std::sort(ms.begin(), ms.end());
    std::sort(indexed.begin(), indexed.end());
    std::printf("%s: file %.1f MB, first paint median %.1f ms (min %.1f, max %.1f, %d runs), "
                "all lines known %.0f ms, resident %.0f MB after, peak %.0f MB (%.0f MB before the "
                "first preview)\n",
                argv[1], QFileInfo(path).size() / 1048576.0, ms[ms.size() / 2], ms.front(),
                ms.back(), runs, indexed[indexed.size() / 2], ResidentKiB() / 1024.0,
                PeakRssKiB() / 1024.0, peakBefore / 1024.0);
    // Both figures are printed beside the same wc times, which gives them a common yardstick for
    // reading the file.
    PrintFigure(QStringLiteral("text first paint"), QString::fromLocal8Bit(argv[1]), ms,
                PeakRssKiB() / 1024.0, QStringLiteral("wc -l"), wc);
    PrintFigure(QStringLiteral("text all lines known"), QString::fromLocal8Bit(argv[1]), indexed,
                PeakRssKiB() / 1024.0, QStringLiteral("wc -l"), wc);
    return 0;
}
