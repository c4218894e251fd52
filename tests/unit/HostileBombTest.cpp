// Members that expand to gigabytes from a few kilobytes or megabytes, through
// the archive pack (as the archive preview sets it up) and the 7z archiver
// library: each ends in a refusal within the program's own limits (a member
// past 1000:1 beyond 100 MiB, and no more than that passed over to reach
// another), in bounded time, memory and disk, and leaves no file behind.

#include "archive/plArchiever7ZIP.h"
#include "platform/ArchivePack.h"
#include "support/Bombs.h"
#include "support/HostileArchives.h"
#include "support/PeakMemory.h"
#include "support/Slowdown.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace quillet;
using namespace quillet::test;

namespace {

constexpr qint64 Bomb = 5 * GiB;

// The most the files below a folder took at once, sampled while it lives.
class DiskSampler {
public:
    explicit DiskSampler(const QString& folder)
        : folder_(QFile::encodeName(folder).toStdString()), thread_([this] { Run(); }) {}
    ~DiskSampler() {
        stop_ = true;
        thread_.join();
    }
    DiskSampler(const DiskSampler&) = delete;
    DiskSampler& operator=(const DiskSampler&) = delete;
    qint64 Max() const { return max_; }

private:
    void Run() {
        while (!stop_) {
            qint64 bytes = 0;
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                std::error_code sizeError;
                if (it->is_regular_file(sizeError))
                    bytes += qint64(it->file_size(sizeError));
            }
            max_ = std::max<qint64>(max_, bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> max_{0};
    std::thread thread_;
};

class HostileBomb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        base_ = dir_.filePath(QStringLiteral("work/Zip/bomb"));
        QDir().mkpath(base_);
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // An unzipper as the preview sets one up, the disk as it is.
    static void Prepare(TAbArchive& a, const QString& base, TArchiveType forced) {
        a.BaseDirectory = base;
        a.ForceType = forced != atUnknown;
        a.ArchiveType = forced;
        a.ExtractOptions = forced == atBzip2 ? int(eoCreateDirs) : eoCreateDirs | eoRestorePath;
    }

    // Extracts item 0 of Path; the reason it gave, "" when it did not refuse.
    std::string Refusal(const QString& path, TArchiveType forced, long* peakKb = nullptr,
                        qint64* diskPeak = nullptr) {
        std::string why;
        const auto work = [&] {
            TAbUnZipper a;
            Prepare(a, base_, forced);
            try {
                a.SetFileName(path);
                a.ExtractAt(0, QString());
            } catch (const std::runtime_error& e) {
                why = e.what();
            }
        };
        QElapsedTimer timer;
        timer.start();
        {
            DiskSampler disk(base_);
            const long kb = PeakGrowthKb(work);
            if (peakKb)
                *peakKb = kb;
            if (diskPeak)
                *diskPeak = disk.Max();
        }
        EXPECT_LT(timer.elapsed(), 10000 * Slowdown) << path.toStdString();
        EXPECT_TRUE(FilesUnder(base_).isEmpty()) << FilesUnder(base_).join(u' ').toStdString();
        return why;
    }

    QTemporaryDir dir_;
    QString base_;
};

} // namespace

// 5 GiB of zeros deflated into 5 MB: the ZIP64 sizes say so, and the member
// is refused before a byte is written.
TEST_F(HostileBomb, ZipSayingItsSizeIsRefusedBeforeWriting) {
    const QString zip = Path("bomb.zip");
    ASSERT_TRUE(WriteZipBomb(zip, "zeros.bin", {Bomb, true}));
    ASSERT_LT(QFileInfo(zip).size(), 6 * MiB);
    long kb = 0;
    qint64 disk = 0;
    const std::string why = Refusal(zip, atUnknown, &kb, &disk);
    EXPECT_NE(why.find("圧縮率が異常に高い"), std::string::npos) << why;
    EXPECT_EQ(disk, 0);
    EXPECT_LT(kb, 64 * 1024 * Slowdown);
}

// The same member saying it holds 1000 bytes: the writing stops once it has
// expanded past 1000:1 beyond 100 MiB, and the file goes.
TEST_F(HostileBomb, ZipLyingAboutItsSizeStopsWhileWriting) {
    const QString zip = Path("liar.zip");
    ASSERT_TRUE(WriteZipBomb(zip, "zeros.bin", {Bomb, false}));
    long kb = 0;
    qint64 disk = 0;
    const std::string why = Refusal(zip, atUnknown, &kb, &disk);
    EXPECT_NE(why.find("展開を止めました"), std::string::npos) << why;
    EXPECT_LE(disk, ExtractionLimits{}.ratioFrom);
    EXPECT_LT(kb, 64 * 1024 * Slowdown);
}

// A plain .bz2 says no size: 5 GiB in 4 KB stop at 100 MiB.
TEST_F(HostileBomb, Bz2StopsWhileWriting) {
    const QByteArray stream = Bzip2Zeros(Bomb);
    ASSERT_FALSE(stream.isEmpty());
    ASSERT_LT(stream.size(), 16 * KiB);
    const QString bz2 = Path("zeros.txt.bz2");
    WriteFile(bz2, stream);
    long kb = 0;
    qint64 disk = 0;
    const std::string why = Refusal(bz2, atBzip2, &kb, &disk);
    EXPECT_NE(why.find("展開を止めました"), std::string::npos) << why;
    EXPECT_LE(disk, ExtractionLimits{}.ratioFrom);
    EXPECT_LT(kb, 64 * 1024 * Slowdown);
}

// To list a compressed tar, every member before the last is decoded: 5 GiB in
// 4 KB are refused before they are, where listing them took 15 s.
TEST_F(HostileBomb, CompressedTarIsNotDecodedPastTheAllowance) {
    const QByteArray tar = TarBz2WithZerosBetween("zeros.exe", Bomb);
    ASSERT_FALSE(tar.isEmpty());
    ASSERT_LT(tar.size(), 16 * KiB);
    const QString path = Path("bomb.tar");
    WriteFile(path, tar);
    const std::string why = Refusal(path, atTar);
    EXPECT_NE(why.find("書庫の中身が大きすぎる"), std::string::npos) << why;

    // Without the zeros in between, the same archive lists and extracts.
    WriteFile(path, Bzip2Of(TarMember("a.txt", "before\n") + TarMember("b.txt", "after\n") +
                            QByteArray(1024, '\0')));
    TAbUnZipper a;
    Prepare(a, base_, atTar);
    a.SetFileName(path);
    ASSERT_EQ(a.Count(), 2);
    a.ExtractAt(1, QString());
    EXPECT_EQ(ReadFile(base_ + QStringLiteral("/b.txt")), QByteArray("after\n"));
}

namespace {

// a.txt, 5 GiB of zeros, b.txt: one solid 7z block of a few kilobytes.
QByteArray SolidSevenZipBomb(qint64 size) {
    qint64 exact = 0;
    const QByteArray zeros = Bzip2Zeros(size, &exact);
    return SevenZipBytes({{QStringLiteral("a.txt"), 100},
                          {QStringLiteral("zeros.exe"), exact - 200},
                          {QStringLiteral("b.txt"), 100}},
                         SevenZipBzip2(), zeros);
}

} // namespace

// A .zip is read by its content: a solid 7z block passed over to reach a
// member is decoded, and 5 GiB of it are refused.
TEST_F(HostileBomb, SevenZipReadAsZipIsNotDecodedPastTheAllowance) {
    const QString path = Path("solid.zip");
    WriteFile(path, SolidSevenZipBomb(Bomb));
    const std::string why = Refusal(path, atUnknown);
    EXPECT_NE(why.find("書庫の中身が大きすぎる"), std::string::npos) << why;
}

// The 7z library reads no further than the member asked for, and passes over
// no more than 1000 times the archive (100 MiB at least) to reach one: each
// call took 15 s when it decoded the zeros to the end.
TEST_F(HostileBomb, SevenZipLibraryNeverDecodesTheWholeBomb) {
    const QString path = Path("solid.7z");
    WriteFile(path, SolidSevenZipBomb(Bomb));
    ASSERT_LT(QFileInfo(path).size(), 16 * KiB);
    TplArchiever7ZIP sevenZip(nullptr);
    QStringList names;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(sevenZip.GetFileNames(path, names));
    EXPECT_EQ(names, (QStringList{"a.txt", "zeros.exe", "b.txt"}));
    QString message;
    EXPECT_TRUE(sevenZip.UnPackFiles(path, base_, QStringLiteral("a.txt"), message))
        << message.toStdString();
    EXPECT_EQ(ReadFile(base_ + QStringLiteral("/a.txt")), QByteArray(100, '\0'));
    EXPECT_LT(timer.restart(), 3000 * Slowdown);
    long kb = PeakGrowthKb([&] {
        EXPECT_FALSE(sevenZip.UnPackFiles(path, base_, QStringLiteral("zeros.exe"), message));
    });
    EXPECT_TRUE(message.contains(QStringLiteral("1000:1"))) << message.toStdString();
    EXPECT_LT(kb, 64 * 1024 * Slowdown);
    EXPECT_FALSE(sevenZip.UnPackFiles(path, base_, QStringLiteral("b.txt"), message));
    EXPECT_TRUE(message.contains(QStringLiteral("b.txt: not extracted"))) << message.toStdString();
    EXPECT_LT(timer.elapsed(), 5000 * Slowdown);
    EXPECT_EQ(FilesUnder(base_), QStringList{"a.txt"});
}
