// The folder walk on a tree of 1,000 files in 10 folders, made once in a
// temporary folder; the file system's cache is warm after the first run.

#include "Micro.h"

#include "preview/FolderList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace quillet::micro {
namespace {

// The tree builder, the size check and the item count all use these two, but the 1000 in the
// benchmark's name is a literal to keep in step with them.
constexpr int Folders = 10;
constexpr int FilesPerFolder = 100;

// Names of the kinds a documents folder holds, Japanese ones among them.
QString FileName(int folder, int file) {
    // Every form contains the file number, so names are unique within a folder: folder 3, file 5
    // gives IMG_3005.JPG.
    switch (file % 5) {
    case 0:
        return QStringLiteral("IMG_%1.JPG").arg(folder * 1000 + file, 4, 10, QChar(u'0'));
    case 1:
        return QStringLiteral("議事録_%1-%2.docx").arg(folder + 1).arg(file);
    case 2:
        return QStringLiteral("report-%1.pdf").arg(file);
    case 3:
        return QStringLiteral("メモ%1.txt").arg(file);
    default:
        return QStringLiteral("data %1 (copy).csv").arg(file);
    }
}

struct Tree {
    // Declared before root, whose initializer calls it; its destructor removes the tree from disk.
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("documents"));
};

std::unique_ptr<Tree> MakeTree() {
    auto tree = std::make_unique<Tree>();
    for (int d = 0; d < Folders; ++d) {
        const QString folder =
            tree->root + QStringLiteral("/2024-%1 資料").arg(d + 1, 2, 10, QChar(u'0'));
        if (!QDir().mkpath(folder))
            return nullptr;
        for (int f = 0; f < FilesPerFolder; ++f) {
            QFile file(folder + u'/' + FileName(d, f));
            // The text is 8 bytes, so a short write also fails the build, and the partly filled
            // folder goes with the tree.
            if (!file.open(QIODevice::WriteOnly) || file.write("quillet\n") != 8)
                return nullptr;
        }
    }
    return tree;
}

const Tree* SharedTree() {
    // Built on the first call and kept until exit; a failed build is kept as null too, not
    // retried.
    static const std::unique_ptr<Tree> tree = MakeTree();
    return tree.get();
}

void Walk(benchmark::State& state) {
    const Tree* tree = SharedTree();
    // This untimed walk must find all 10 * 100 files, or the case is skipped.
    if (!tree || CollectFolderFiles(tree->root).size() != Folders * FilesPerFolder) {
        state.SkipWithError("the tree is not made or not walked whole");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CollectFolderFiles(tree->root));
    state.SetItemsProcessed(state.iterations() * Folders * FilesPerFolder);
}

} // namespace

void RegisterFolderBenchmarks() {
    // Registering builds nothing; the tree is made when Walk first runs.
    benchmark::RegisterBenchmark("CollectFolderFiles/1000", Walk)->Unit(benchmark::kMicrosecond);
}

} // namespace quillet::micro
