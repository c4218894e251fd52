// The document converter on large generated inputs, process start included:
// a 300-page word processing document, a 50-sheet workbook of 100,000 cells and
// a 5 MB source file. Prints the median of RUNS runs and the peak memory.
//   quillet_bench_converter [RUNS]

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Members = std::vector<std::pair<QByteArray, QByteArray>>;

// Generates three large inputs, then runs the xdoc2txt program that lies beside this executable on
// each of them and reports times, output size and memory. A table in main ties each case to the
// function that writes its file and the option passed to the converter. The two office formats are
// built as XML strings in memory and packed by WriteZip, the source file is written directly.
// Generation is finished before a clock starts, and a file that cannot be written ends the whole
// bench with exit code 1.
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Packs the members in the order given. The smart pointers free the writer and the current entry
// on the early returns too.
bool WriteZip(const QString& path, const Members& members) {
    std::unique_ptr<archive, WriterFree> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    if (archive_write_open_filename(a.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const auto& [name, data] : members) {
        // The deleter is a plain function pointer here, so it has to be handed over together with
        // the entry.
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                                   archive_entry_free);
        archive_entry_copy_pathname(e.get(), name.constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        // The size must be set before the header is written, as libarchive takes the member's
        // length from the entry.
        archive_entry_set_size(e.get(), data.size());
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
            return false;
        archive_write_data(a.get(), data.constData(), size_t(data.size()));
    }
    // Closed by hand although the deleter would also do it, because finishing the ZIP can fail and
    // a deleter cannot report that.
    return archive_write_close(a.get()) == ARCHIVE_OK;
}

// About 40 paragraphs of 60 characters make a page.
bool MakeWordDocument(const QString& path) {
    QByteArray body;
    // 300 pages of 40 paragraphs give 12,000 paragraphs, each with two text runs and a tab between
    // them.
    for (int i = 0; i < 300 * 40; ++i) {
        body += "<w:p><w:r><w:t>段落 " + QByteArray::number(i) +
                " 日本語の文章と English words mixed in one paragraph of text.</w:t></w:r>"
                "<w:r><w:tab/><w:t>続き</w:t></w:r></w:p>";
    }
    return WriteZip(
        path, {{"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                     "wordprocessingml/2006/main\"><w:body>" +
                                         body + "</w:body></w:document>"}});
}

// 50 sheets of 200 rows by 10 columns; every other cell a shared string.
bool MakeWorkbook(const QString& path) {
    Members members;
    QByteArray sheets;
    QByteArray rels;
    QByteArray shared;
    // 1000 strings, indexed 0 to 999; the cells below must stay within that range.
    for (int s = 0; s < 1000; ++s)
        shared += "<si><t>文字列" + QByteArray::number(s) + "</t></si>";
    // The number n ties three places together: sheet 7 has the id rId7 in the workbook, and the
    // relationship rId7 points to worksheets/sheet7.xml. Change one and the others must follow.
    for (int n = 1; n <= 50; ++n) {
        const QByteArray id = QByteArray::number(n);
        sheets +=
            "<sheet name=\"シート" + id + "\" sheetId=\"" + id + "\" r:id=\"rId" + id + "\"/>";
        rels += "<Relationship Id=\"rId" + id + "\" Target=\"worksheets/sheet" + id + ".xml\"/>";
        QByteArray rows;
        for (int r = 1; r <= 200; ++r) {
            rows += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 0; c < 10; ++c) {
                // One letter per column, enough for A to J here; this would go wrong past 26
                // columns.
                const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r);
                // Odd c gives a shared string, even c a number. Row 200, c = 9 is J200 with string
                // 1800 % 1000 = 800; row 3, c = 2 is C3 with the value 3 * 1.5 + 2 = 6.5.
                rows += c % 2 ? "<c r=\"" + ref + "\" t=\"s\"><v>" +
                                    QByteArray::number((r * c) % 1000) + "</v></c>"
                              : "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * 1.5 + c) +
                                    "</v></c>";
            }
            rows += "</row>";
        }
        members.push_back({"xl/worksheets/sheet" + id + ".xml",
                           "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"});
    }
    // The workbook, its relationships and the strings come after the sheets in the ZIP, since the
    // first two are complete only when the loop has ended.
    members.push_back(
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets>" + sheets + "</sheets></workbook>"});
    members.push_back(
        {"xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>"});
    members.push_back({"xl/sharedStrings.xml", "<sst>" + shared + "</sst>"});
    return WriteZip(path, members);
}

bool MakeSource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line =
        "    if (value > limit) { return Clamp(value, limit); } // 値を制限する\n";
    // Repeat cuts at exactly 5,000,000 bytes, so the last line is incomplete: the line has 77
    // bytes in UTF-8, and 64,935 copies leave room for 5 more.
    return f.write(Repeat(line, 5 * 1000 * 1000)) == 5 * 1000 * 1000;
}

// Returns the milliseconds from before the process start until its end, or -1 when the exit code
// is not 0. The output size is stored in either case.
double RunOnce(const QString& converter, const QString& option, const QString& file,
               qint64* bytes) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(converter, {option, file});
    // Waits without a time limit. QProcess collects the output meanwhile, so a large text does not
    // block the converter on a full pipe.
    p.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    *bytes = p.readAllStandardOutput().size();
    return p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString converter = QCoreApplication::applicationDirPath() + QStringLiteral("/xdoc2txt");
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* file;
        bool (*make)(const QString&);
        const char* option;
    } cases[] = {{"docx300pages", "big.docx", MakeWordDocument, "-s"},
                 {"xlsx50sheets", "big.xlsx", MakeWorkbook, "-s"},
                 {"source5mb", "big.cpp", MakeSource, "-8"}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        if (!c.make(path)) {
            std::fprintf(stderr, "cannot write %s\n", c.file);
            return 1;
        }
        std::vector<double> times;
        // Overwritten by each run, so the size printed is that of the last one.
        qint64 bytes = 0;
        for (int i = 0; i < runs; ++i)
            times.push_back(RunOnce(converter, QString::fromLatin1(c.option), path, &bytes));
        rusage usage{};
        // Counts only children that have ended and been waited for, hence the call after the runs.
        // The peak is the largest of all such children so far, earlier cases included.
        getrusage(RUSAGE_CHILDREN, &usage);
        std::printf("%-14s input %8lld B  output %9lld B  median %7.1f ms of %d  (target 500 ms)  "
                    "peak child RSS %ld KiB\n",
                    c.name, static_cast<long long>(QFileInfo(path).size()),
                    static_cast<long long>(bytes), Median(times), runs, usage.ru_maxrss);
        PrintFigure(QStringLiteral("converter"), QString::fromLatin1(c.name), times,
                    usage.ru_maxrss / 1024.0);
    }
    return 0;
}
