// The whole archive preview (list, extract up to four members, show them) beside
// the floor of listing the same file with bsdtar -tf, and a member previewed
// from the last line of the list. One case per process:
//   quillet_bench_archive CASE [RUNS]
//   zip100k   a ZIP of 100,000 small text members
//   7z20k     a 7z of 20,000 small text members
//   zip1g     a stored ZIP of four pictures, 1 GB in all

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

struct WriterCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

void AddMember(archive* out, const QByteArray& name, const QByteArray& data) {
    const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), data.size());
    archive_write_header(out, entry.get());
    archive_write_data(out, data.constData(), size_t(data.size()));
}

void WriteArchive(const QString& path, bool sevenZip,
                  const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    const std::unique_ptr<archive, WriterCloser> out(archive_write_new());
    if (sevenZip) {
        archive_write_set_format_7zip(out.get());
    } else {
        archive_write_set_format_zip(out.get());
        archive_write_set_options(out.get(), "zip:compression=store");
    }
    archive_write_open_filename(out.get(), path.toLocal8Bit().constData());
    for (const auto& [name, data] : members)
        AddMember(out.get(), name, data);
    archive_write_close(out.get());
}

std::vector<std::pair<QByteArray, QByteArray>> SmallTexts(int count) {
    std::vector<std::pair<QByteArray, QByteArray>> members;
    members.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        members.emplace_back("d" + QByteArray::number(i / 1000) + "/f" + QByteArray::number(i) +
                                 ".txt",
                             "line " + QByteArray::number(i) + "\n");
    return members;
}

// A 250 MB uncompressed picture (BMP).
QByteArray BigPicture(int seed) {
    QImage image(9000, 7000, QImage::Format_RGB32);
    image.fill(qRgb(seed * 50, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

double Ms(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quillet_bench_archive CASE [RUNS]\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString which = QString::fromLatin1(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    // As the program starts: TZ set, so libarchive's time conversions do not
    // read the zone file for every member. The tool beside it inherits the same.
    PrepareProcessEnvironment();
    TQuilletApplication app(argc, argv);
    SetMessageSink({[](QWidget*, const ShownMessage&) {}, [](const QString&) {}});
    QTemporaryDir dir;
    QString archive;
    if (which == u"zip100k") {
        archive = dir.filePath(QStringLiteral("many.zip"));
        WriteArchive(archive, false, SmallTexts(100000));
    } else if (which == u"7z20k") {
        archive = dir.filePath(QStringLiteral("many.7z"));
        WriteArchive(archive, true, SmallTexts(20000));
    } else if (which == u"zip1g") {
        archive = dir.filePath(QStringLiteral("pictures.zip"));
        std::vector<std::pair<QByteArray, QByteArray>> members;
        for (int i = 0; i < 4; ++i)
            members.emplace_back("photo" + QByteArray::number(i) + ".bmp", BigPicture(i));
        WriteArchive(archive, false, members);
    } else {
        std::fputs("unknown case\n", stderr);
        return 2;
    }
    TQuilletMainForm form;
    form.Folda = dir.filePath(QStringLiteral("program/"));
    form.show();
    QCoreApplication::processEvents();

    std::vector<double> preview, listing, last, ratio;
    for (int r = 0; r < runs; ++r) {
        // Alternating the two sides, each ratio from one run.
        const double floor = BsdtarListMs(archive);
        QElapsedTimer clock;
        clock.start();
        form.PreviewPath(archive);
        QCoreApplication::processEvents();
        preview.push_back(Ms(clock));
        listing.push_back(floor);
        ratio.push_back(preview.back() / floor);
        clock.restart();
        form.MemoFileNameList->SetCaret(form.MemoFileNameList->LineCount() - 1);
        form.MemoFileNameListDblClick();
        last.push_back(Ms(clock));
    }
    std::printf("%-8s preview %8.1f ms  bsdtar -tf %8.1f ms  ratio %.2fx  last line %6.1f ms  "
                "(%d runs, %d lines, peak %ld MiB)\n",
                argv[1], Median(preview), Median(listing), Median(ratio), Median(last), runs,
                form.MemoFileNameList->LineCount(), PeakRssKiB() / 1024);
    PrintFigure(QStringLiteral("archive preview"), QString::fromLocal8Bit(argv[1]), preview,
                PeakRssKiB() / 1024.0, QStringLiteral("bsdtar -tf"), listing);
    PrintFigure(QStringLiteral("archive member from the last line"),
                QString::fromLocal8Bit(argv[1]), last, PeakRssKiB() / 1024.0);
    return 0;
}
