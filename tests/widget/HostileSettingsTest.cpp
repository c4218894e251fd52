// The program's settings file, config.ini, when it is 100 MB or binary
// garbage, and when the disk takes no more while it is written: a start reads
// the defaults without hanging, a close either writes its lines and keeps every
// other byte or reports that it could not and leaves the file as it was, and no
// half-written file or temporary file is ever left.

#include "platform/PrivateProfile.h"
#include "support/FormFixture.h"
#include "support/Slowdown.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <sys/resource.h>

using namespace quillet;

namespace {

QByteArray Garbage(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray HashOf(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
}

class HostileSettings : public FormFixture {
protected:
    void TearDown() override {
        form.reset();
        QFile::remove(Config());
        FormFixture::TearDown();
    }
    QString Config() const { return form ? form->ConfigFile() : config_; }
    void WriteConfig(const QByteArray& bytes) {
        config_ = form->ConfigFile();
        QDir().mkpath(QFileInfo(config_).path());
        QFile f(config_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The names in the settings folder: a write leaves no file of its own there.
    QStringList FolderEntries() const {
        return QDir(QFileInfo(Config()).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // A window built as a start builds it, and the time that took.
    std::unique_ptr<TQuilletMainForm> Start(qint64* ms) {
        QElapsedTimer timer;
        timer.start();
        auto started = std::make_unique<TQuilletMainForm>();
        *ms = timer.elapsed();
        started->Folda = form->Folda;
        started->show();
        return started;
    }
    QString config_;
};

} // namespace

// 100 MB of lines and garbage, the real values past the first 4 MB: the start
// takes the defaults at once, and the close reports that the size cannot be
// saved rather than dropping what it did not read.
TEST_F(HostileSettings, AHundredMegabyteFileGivesTheDefaultsAndStaysWhole) {
    QByteArray big = "; settings\r\n" + Garbage(100 << 20, 7);
    big.append("\r\n[Form]\r\nWidth=640\r\nHeight=480\r\n");
    WriteConfig(big);
    const QByteArray before = HashOf(Config());
    const QStringList entries = FolderEntries();
    qint64 ms = 0;
    auto started = Start(&ms);
    EXPECT_LT(ms, 3000 * Slowdown);
    EXPECT_EQ(started->size(), form->size());
    EXPECT_TRUE(errors.isEmpty());
    started->close();
    EXPECT_EQ(errors.size(), 1) << "the size that could not be saved is reported";
    EXPECT_FALSE(started->isVisible());
    EXPECT_EQ(HashOf(Config()), before);
    EXPECT_EQ(FolderEntries(), entries);
}

// Random bytes, NULs, CRs and brackets among them: the defaults, and a close
// that adds its lines after every byte of the garbage.
TEST_F(HostileSettings, BinaryGarbageGivesTheDefaultsAndKeepsItsBytes) {
    for (const quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const QByteArray garbage = Garbage(1 << 20, seed);
        WriteConfig(garbage);
        qint64 ms = 0;
        auto started = Start(&ms);
        EXPECT_LT(ms, 3000 * Slowdown);
        EXPECT_EQ(started->size(), form->size());
        started->resize(500, 400);
        started->close();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        QFile f(Config());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        EXPECT_TRUE(after.startsWith(garbage));
        EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 0, Config()),
                  500);
        EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), 0, Config()),
                  400);
        auto again = Start(&ms);
        EXPECT_EQ(again->size(), QSize(500, 400));
        again.reset();
    }
}

namespace {

// The largest file this process may write, for the object's life; a write past
// it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

} // namespace

// A disk that takes no more in the middle of the write: the file is what it
// was, and no partial copy stays beside it.
TEST_F(HostileSettings, AWriteCutShortLeavesTheFileAsItWas) {
    const QByteArray garbage = "[Other]\r\nKey=1\r\n" + Garbage(2 << 20, 9);
    WriteConfig(garbage);
    const QStringList entries = FolderEntries();
    {
        FileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.Ok());
        EXPECT_THROW(
            WriteProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 800, Config()),
            std::runtime_error);
        form->close();
    }
    EXPECT_EQ(errors.size(), 1) << "the close reports the size it could not save";
    QFile f(Config());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
    EXPECT_EQ(FolderEntries(), entries);
}
