// Folder preview of a generated tree against `find DIR -type f` on the same tree,
// in the same run: time to the filled list and the four quarters.
//   quillet_bench_folder [RUNS] [FOLDERS] [FILES_PER_FOLDER]

#include "BenchSupport.h"

#include "app/Application.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {

// Folders nested ten to a level, so the walk goes deeper than one level.
void MakeTree(const QString& root, int folders, int filesPerFolder) {
    for (int d = 0; d < folders; ++d) {
        const QString folder =
            root + QStringLiteral("/g%1/d%2").arg(d / 10, 3, 10, QChar(u'0')).arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < filesPerFolder; ++f) {
            QFile file(folder + QStringLiteral("/note-%1.txt").arg(f));
            if (file.open(QIODevice::WriteOnly))
                file.write("Quillet bench\n");
        }
    }
}

double FindMs(const QString& root) {
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

double PreviewMs(TQuilletMainForm& form, const QString& root) {
    QElapsedTimer t;
    t.start();
    form.PreviewPath(root);
    form.repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int folders = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;
    const int perFolder = argc > 3 ? std::max(1, atoi(argv[3])) : 100;
    // As the program starts: TZ set, so libarchive's time conversions do not
    // read the zone file for every member. The tool beside it inherits the same.
    PrepareProcessEnvironment();
    TQuilletApplication app(argc, argv);
    SetMessageSink({[](QWidget*, const ShownMessage&) {}, [](const QString&) {}});
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    MakeTree(root, folders, perFolder);
    TQuilletMainForm form;
    form.show();
    app.processEvents();
    // One of each first, so both read a warm cache.
    FindMs(root);
    PreviewMs(form, root);
    std::vector<double> find, preview, ratio;
    for (int r = 0; r < runs; ++r) {
        find.push_back(FindMs(root));
        preview.push_back(PreviewMs(form, root));
        ratio.push_back(preview.back() / find.back());
    }
    const int lines = form.MemoFileNameList->LineCount();
    std::printf("folder %d files in %d folders: preview median %.0f ms, find median %.0f ms, "
                "median ratio %.2f (%d runs), %d lines, quarters %s, peak RSS %.0f MB\n",
                folders * perFolder, folders, Median(preview), Median(find), Median(ratio), runs,
                lines, form.Is4FilesShowing ? "filled" : "empty", PeakRssKiB() / 1024.0);
    PrintFigure(QStringLiteral("folder preview"),
                QStringLiteral("%1 files in %2 folders").arg(folders * perFolder).arg(folders),
                preview, PeakRssKiB() / 1024.0, QStringLiteral("find -type f"), find);
    return lines == folders * perFolder && form.Is4FilesShowing ? 0 : 1;
}
