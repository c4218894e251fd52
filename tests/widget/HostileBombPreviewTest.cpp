// Archive bombs through the archive preview: 5 GiB of zeros in a few kilobytes
// or megabytes, alone, between two small members, and nested in another
// archive. Each preview ends in bounded time and memory with what the
// program's limits say (the archive's card, or the members within them), no
// error box, nothing left in the work folder that was not extracted whole, and
// nothing changed outside it.

#include "support/ArchiveBuilder.h"
#include "support/Bombs.h"
#include "support/FormFixture.h"
#include "support/PeakMemory.h"
#include "support/Slowdown.h"
#include "support/TreeState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

using namespace quillet;
using namespace quillet::test;

namespace {

constexpr qint64 Bomb = 5 * GiB;

QByteArray ZipBombBytes(bool honest) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.zip"));
    if (!WriteZipBomb(path, "zeros.txt", {Bomb, honest}))
        return {};
    return ReadFile(path);
}

QByteArray SolidSevenZip() {
    qint64 exact = 0;
    const QByteArray zeros = Bzip2Zeros(Bomb, &exact);
    return SevenZipBytes({{QStringLiteral("a.txt"), 100},
                          {QStringLiteral("zeros.exe"), exact - 200},
                          {QStringLiteral("b.txt"), 100}},
                         SevenZipBzip2(), zeros);
}

struct BombCase {
    const char* label;
    const char* file;
    std::function<QByteArray()> bytes;
    QStringList extracted; // what the work folder holds afterwards
    bool card = true;      // nothing extracted: the archive's card, else "cannot preview"
};

class BombPreview : public FormFixture, public ::testing::WithParamInterface<BombCase> {};

} // namespace

TEST_P(BombPreview, EndsWithinTheLimits) {
    const BombCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_LT(bytes.size(), 6 * MiB);
    const QString archive = MakeFile(QString::fromUtf8(c.file), bytes);
    const TreeState before = CaptureTree(Tmp(), {"program/Zip"});
    QElapsedTimer timer;
    timer.start();
    const long kb = PeakGrowthKb([&] { form->PreviewPath(archive); });
    EXPECT_LT(timer.elapsed(), 10000 * Slowdown);
    EXPECT_LT(kb, 256 * 1024 * Slowdown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(TreeDiff(before, CaptureTree(Tmp(), {"program/Zip"})), "");
    QStringList files = FilesUnder(Tmp(QStringLiteral("program/Zip")));
    for (QString& f : files)
        f = QFileInfo(f).fileName();
    EXPECT_EQ(files, c.extracted);
    if (c.extracted.isEmpty()) {
        EXPECT_TRUE(form->Label1->isVisible());
        const QString shown =
            c.card ? QString::fromUtf8(c.file) : QStringLiteral("プレビューは表示できません。");
        EXPECT_TRUE(form->Label1->Caption().startsWith(shown))
            << form->Label1->Caption().toStdString();
    }
    form->close();
    EXPECT_FALSE(QFileInfo::exists(Tmp(QStringLiteral("program/Zip"))));
}

INSTANTIATE_TEST_SUITE_P(
    , BombPreview,
    ::testing::Values(
        BombCase{"zip_saying_its_size", "bomb.zip", [] { return ZipBombBytes(true); }, {}},
        BombCase{"zip_lying_about_its_size", "liar.zip", [] { return ZipBombBytes(false); }, {}},
        BombCase{"bz2", "zeros.txt.bz2", [] { return Bzip2Zeros(Bomb); }, {}},
        BombCase{"compressed_tar",
                 "bomb.tar",
                 [] { return TarBz2WithZerosBetween("zeros.txt", Bomb); },
                 {}},
        // The members before and after the zeros are extracted as far as the
        // limits allow: the first at once, the last never.
        BombCase{"solid_sevenzip", "solid.7z", SolidSevenZip, {"a.txt"}},
        BombCase{"solid_sevenzip_read_as_zip", "solid.zip", SolidSevenZip, {}},
        // The .bz2's member is the bomb; previewed in its turn, it is gone
        // with the work folder before it is read.
        BombCase{"zip_bomb_in_bz2",
                 "nested.zip.bz2",
                 [] { return Bzip2Of(ZipBombBytes(false)); },
                 {},
                 false},
        // A .zip inside a .zip is listed, never extracted.
        BombCase{"zip_bomb_in_zip",
                 "outer.zip",
                 [] {
                     QTemporaryDir dir;
                     const QString path = dir.filePath(QStringLiteral("outer.zip"));
                     WriteArchive(path, {},
                                  {Member("readme.txt", "read me"),
                                   Member("inner.zip", ZipBombBytes(false))});
                     return ReadFile(path);
                 },
                 {"readme.txt"}}),
    [](const auto& info) { return std::string(info.param.label); });
