// The archive pack on a generated ZIP of many small members: listing against
// `bsdtar -tf` on the same file, and extracting the last member right after the
// listing (the scan starts again from the first member).
//   quillet_bench_archive_pack [RUNS] [MEMBERS]

#include "BenchSupport.h"

#include "platform/ArchiveExtract.h"
#include "platform/ArchivePack.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {

// Writes a ZIP of tiny text members with libarchive, then times TAbUnZipper on it run by run, each
// run paired with a bsdtar listing of the same file. The ratios are taken within a run before the
// median, so a slow spell of the machine tends to hit both sides. A failed write ends the program
// before anything is timed, and the exit code also tells whether the last listing counted every
// member.
bool MakeZip(const QString& path, int members) {
    ScopedUtf8Locale utf8;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    archive_entry* e = archive_entry_new();
    const QByteArray data("Quillet bench\n");
    for (int i = 0; ok && i < members; ++i) {
        archive_entry_clear(e);
        // A hundred members share a folder: member 250 becomes d2/note-250.txt.
        const QByteArray name = QStringLiteral("d%1/note-%2.txt").arg(i / 100).arg(i).toUtf8();
        archive_entry_copy_pathname(e, name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, data.size());
        // archive_write_data returns the bytes taken, so a short write ends the loop just as a
        // refused header does.
        ok = archive_write_header(a, e) == ARCHIVE_OK &&
             archive_write_data(a, data.constData(), size_t(data.size())) == data.size();
    }
    archive_entry_free(e);
    // Close stands first in the condition so that it runs even after a failed member; a failure in
    // either makes the result false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int members = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("many.zip"));
    if (!MakeZip(zip, members)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(zip));
        return 1;
    }
    BsdtarListMs(zip); // a warm cache for both
    std::vector<double> list, bsdtar, ratio, last;
    int count = 0;
    for (int r = 0; r < runs; ++r) {
        bsdtar.push_back(BsdtarListMs(zip));
        // A new object each run, so no listing is carried over from the run before.
        TAbUnZipper a;
        a.BaseDirectory = dir.filePath(QStringLiteral("out"));
        a.ExtractOptions = eoCreateDirs | eoRestorePath;
        QElapsedTimer t;
        t.start();
        a.SetFileName(zip);
        list.push_back(t.nsecsElapsed() / 1e6);
        ratio.push_back(list.back() / bsdtar.back());
        count = a.Count();
        // Restarted after Count, so this figure holds the extraction alone.
        t.restart();
        a.ExtractAt(count - 1, QString());
        last.push_back(t.nsecsElapsed() / 1e6);
        // The next run then has to create the folder and the file again.
        QDir(a.BaseDirectory).removeRecursively();
    }
    std::printf("archive pack, ZIP of %d members (%.1f MB): listing median %.0f ms, bsdtar -tf "
                "median %.0f ms, median ratio %.2f; last member after listing median %.0f ms "
                "(%d runs), peak RSS %.0f MB\n",
                count, QFileInfo(zip).size() / 1e6, Median(list), Median(bsdtar), Median(ratio),
                Median(last), runs, PeakRssKiB() / 1024.0);
    PrintFigure(QStringLiteral("archive pack listing"), QStringLiteral("zip %1").arg(members), list,
                PeakRssKiB() / 1024.0, QStringLiteral("bsdtar -tf"), bsdtar);
    return count == members ? 0 : 1;
}
