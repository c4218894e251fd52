// Time from the web preview's start to its first screen drawn, and the process's
// resident memory before and after. One case per process:
//   quillet_bench_documents CASE [RUNS]
//   html-cold   the first HTML page of the process, engine start included (one run)
//   html-warm   a further HTML page, the engine running
//   pdf50       the first page of a 50-page PDF
//   pdf4        four PDFs in the quarters

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {

QString WriteHtml(const QTemporaryDir& dir, int n) {
    const QString path = dir.filePath(QStringLiteral("page%1.html").arg(n));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray body = "<html><head><meta charset='utf-8'><title>bench</title></head><body>"
                      "<h1>\xE8\xA6\x8B\xE5\x87\xBA\xE3\x81\x97</h1>";
    for (int i = 0; i < 200; ++i)
        body += "<p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 " +
                QByteArray::number(i) + " lorem ipsum dolor sit amet.</p>";
    f.write(body + "</body></html>");
    return path;
}

QString WritePdf(const QTemporaryDir& dir, int n, int pages) {
    const QString path = dir.filePath(QStringLiteral("doc%1.pdf").arg(n));
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 12));
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(200, 300 + line * 300,
                             QStringLiteral("ページ %1 行 %2 日本語の文章と English text")
                                 .arg(p + 1)
                                 .arg(line + 1));
    }
    return path;
}

bool Drawn(const TQuilletMainForm& form, int count) {
    for (int i = 0; i < count; ++i) {
        const TWebBrowser* view = form.AWebBrowserPreview[i];
        if (view->ReadyState() < 4 || !view->IsPainted())
            return false;
    }
    return true;
}

struct Times {
    double returned = 0; // the preview calls are back: every document readable
    double drawn = 0;    // every view has confirmed its first screen drawn
};

// Milliseconds from the first call. An HTML view confirms its first screen a
// moment after drawing it, in case a frame is still on its way: "drawn" is an
// upper bound of when the page appeared.
Times TimeShown(TQuilletMainForm& form, const QStringList& paths) {
    QElapsedTimer clock;
    clock.start();
    if (paths.size() == 1) {
        form.ShowWebPreview(paths[0], -1);
    } else {
        for (int i = 0; i < paths.size(); ++i)
            form.ShowWebPreview(paths[i], i);
    }
    Times t;
    t.returned = clock.nsecsElapsed() / 1e6;
    const int count = static_cast<int>(paths.size());
    const QDeadlineTimer deadline(30000);
    while (!Drawn(form, count) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    t.drawn = clock.nsecsElapsed() / 1e6;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quillet_bench_documents CASE [RUNS]\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString which = QString::fromLatin1(argv[1]);
    const int runs = which == u"html-cold" ? 1 : (argc > 2 ? std::max(1, atoi(argv[2])) : 5);
    TQuilletApplication app(argc, argv);
    SetMessageSink({[](QWidget*, const ShownMessage&) {}, [](const QString&) {}});
    QTemporaryDir dir;
    TQuilletMainForm form;
    form.show();
    QCoreApplication::processEvents();

    QStringList first;
    QStringList next;
    if (which.startsWith(u"html")) {
        first << WriteHtml(dir, 0);
        next << WriteHtml(dir, 1);
    } else if (which == u"pdf50") {
        first << WritePdf(dir, 0, 50);
    } else if (which == u"pdf4") {
        for (int i = 0; i < 4; ++i)
            first << WritePdf(dir, i, 3);
    } else {
        std::fputs("unknown case\n", stderr);
        return 2;
    }
    const long before = ResidentKiB();
    if (which == u"html-warm") {
        TimeShown(form, first);
        form.HideAllPreviews();
        first = next;
    }
    std::vector<double> returned;
    std::vector<double> drawn;
    for (int r = 0; r < runs; ++r) {
        if (r > 0)
            form.HideAllPreviews();
        const Times t = TimeShown(form, first);
        returned.push_back(t.returned);
        drawn.push_back(t.drawn);
    }
    std::printf("%-10s median readable %6.1f ms, drawn %6.1f ms (max %.1f, %d runs)  "
                "resident %ld -> %ld MiB\n",
                argv[1], Median(returned), Median(drawn),
                *std::max_element(drawn.begin(), drawn.end()), runs, before / 1024,
                ResidentKiB() / 1024);
    PrintFigure(QStringLiteral("document drawn"), QString::fromLocal8Bit(argv[1]), drawn,
                PeakRssKiB() / 1024.0);
    return 0;
}
