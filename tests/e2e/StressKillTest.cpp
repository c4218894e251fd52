// The first instance killed with SIGKILL at a random moment of a preview, of the
// extraction of a big archive member and of the conversion of a big document:
// the next start previews and takes hand-offs, the work folder and the
// converter's output the killed one left are gone, and no converter of it runs on.

#include "ProgramHome.h"
#include "StressSeed.h"
#include "Windows.h"
#include "support/Slowdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

namespace {

// Every case builds its big input once and then repeats a cycle in the same home: start the
// program, kill it at a random moment, check what it left behind, start it again and hand that
// second instance a file. Progress is watched from outside, through the size of the extracted
// member and through /proc. The traces are checked between the kill and the next start, because
// that start removes them. One random generator runs through all rounds, so each draws a new
// moment while the seed still fixes the whole sequence.
constexpr int Rounds = 3;
constexpr qint64 MiB = 1 << 20;
// The extracted member and the converted document: big enough that extracting
// or converting takes a good part of a second at least.
constexpr qint64 MemberBytes = 256 * MiB;
constexpr qint64 DocumentXmlBytes = 200 * MiB;
constexpr int PromptMs = 5000 * Slowdown;

// Picks the input MakeInput builds, the wait in AwaitMoment and the traces ExpectCaughtInTheMiddle
// looks for; a new value needs a branch in all three.
enum class Moment { Preview, Extraction, Conversion };

struct KillCase {
    const char* label;
    Moment moment;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a parameter instead
// of its raw bytes.
void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.label;
}

// Writes Bytes of the same line over and over into Path.
bool WriteLines(const QString& path, const QByteArray& line, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Only whole lines go into a block, and the loop stops at the first block that reaches the
    // size, so the file is never shorter than asked. The 59-byte line of MakeInput gives 71089
    // lines or 4194251 bytes a block; 256 MiB then takes 65 blocks. The line must be neither empty
    // nor longer than 4 MiB, or the division or the loop breaks.
    const QByteArray block = line.repeated(int((4 * MiB) / line.size()));
    for (qint64 written = 0; written < bytes; written += block.size())
        if (f.write(block) != block.size())
            return false;
    return true;
}

// Packs Entries of Folder into the ZIP Archive, quickly rather than small.
bool Zip(const QString& archive, const QString& folder, const QStringList& entries) {
    QProcess bsdtar;
    // With -C the entries are stored relative to the folder, so big.txt sits at the top of the
    // archive and not under the path of the temporary home.
    bsdtar.start(QStandardPaths::findExecutable(QStringLiteral("bsdtar")),
                 QStringList{QStringLiteral("--format"), QStringLiteral("zip"),
                             QStringLiteral("--options"), QStringLiteral("zip:compression-level=1"),
                             QStringLiteral("-cf"), archive, QStringLiteral("-C"), folder} +
                     entries);
    return bsdtar.waitForFinished(60000) && bsdtar.exitCode() == 0;
}

// The state letter of process Pid ('R', 'S', 'Z' ...); 0 when it is gone.
char StateOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // In "42 (a) b) S 7" the last parenthesis closes the name, and the state is two characters
    // further on.
    const qsizetype end = line.lastIndexOf(')'); // the name may hold anything
    return end < 0 || end + 2 >= line.size() ? 0 : line.at(end + 2);
}

bool HasEnded(qint64 pid) {
    const char state = StateOf(pid);
    // A zombie counts as ended: it runs no more code and only waits for its parent to collect it.
    return state == 0 || state == 'Z' || state == 'X';
}

// The converter the process Parent runs; 0 while there is none.
qint64 ConverterOf(qint64 parent) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // /proc also holds folders such as "sys" that are no processes.
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may vanish between the listing and the opening; it is then passed over like
        // one with another name. The kernel ends comm with a newline, hence the trimming.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "xdoc2txt" ||
            !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // What follows the name starts with the state and the parent: "900 (xdoc2txt) S 812 ..."
        // gives "S" and "812". An orphan is given a new parent, so this search works only while
        // the instance is alive.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

class KilledInstance : public ::testing::TestWithParam<KillCase>, protected ProgramHome {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty())
            << "bsdtar (libarchive-tools) is needed";
        ASSERT_TRUE(IsValid());
        ASSERT_TRUE(MakeInput());
    }

    // Where the program keeps its work files: its own folder, which it can write here.
    QString WorkHome() const {
        const QString program = QFileInfo(QStringLiteral(QUILLET_BIN)).absolutePath();
        // In the first case the work files lie outside the temporary home and would outlast the
        // test if TearDown did not remove them.
        return QFileInfo(program).isWritable() ? program + u'/'
                                               : home.filePath(QStringLiteral(".cache/quillet/"));
    }
    QString WorkFolder() const { return WorkHome() + QStringLiteral("Zip"); }
    QString ConverterOutput() const { return WorkHome() + QStringLiteral("doc2txt.txt"); }
    QString ExtractedMember() const { return WorkFolder() + QStringLiteral("/big/big.txt"); }

    bool MakeInput() {
        const QByteArray line = "東京の行 a line that comes again and again, 0123456789\n";
        const QString parts = home.filePath(QStringLiteral("parts"));
        switch (GetParam().moment) {
        case Moment::Preview:
            input = home.filePath(QStringLiteral("big.txt"));
            return WriteLines(input, line, MemberBytes);
        case Moment::Extraction:
            input = home.filePath(QStringLiteral("big.zip"));
            // The steps stop at the first failure, and the unpacked parts go once they are packed,
            // so the big text is not kept twice.
            return QDir().mkpath(parts) &&
                   WriteLines(parts + QStringLiteral("/big.txt"), line, MemberBytes) &&
                   Zip(input, parts, {QStringLiteral("big.txt")}) &&
                   QDir(parts).removeRecursively();
        case Moment::Conversion:
            input = home.filePath(QStringLiteral("big.docx"));
            return QDir().mkpath(parts + QStringLiteral("/word")) && MakeDocumentParts(parts) &&
                   Zip(input, parts,
                       {QStringLiteral("[Content_Types].xml"),
                        QStringLiteral("word/document.xml")}) &&
                   QDir(parts).removeRecursively();
        }
        return false;
    }

    static bool MakeDocumentParts(const QString& parts) {
        // Both files are flushed and closed when the function returns, before Zip reads them. The
        // word folder must exist already.
        QFile types(parts + QStringLiteral("/[Content_Types].xml"));
        if (!types.open(QIODevice::WriteOnly))
            return false;
        types.write(
            R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
        QFile document(parts + QStringLiteral("/word/document.xml"));
        if (!document.open(QIODevice::WriteOnly))
            return false;
        document.write(
            R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)");
        const QByteArray paragraph =
            "<w:p><w:r><w:t>段落の本文 the text of a paragraph</w:t></w:r></w:p>";
        // Whole paragraphs keep the XML well formed wherever the loop stops. At 72 bytes each, a
        // block holds 58254 of them, and 200 MiB takes 51 blocks.
        const QByteArray block = paragraph.repeated(int((4 * MiB) / paragraph.size()));
        for (qint64 written = 0; written < DocumentXmlBytes; written += block.size())
            if (document.write(block) != block.size())
                return false;
        document.write("</w:body></w:document>");
        return true;
    }

    // Waits until the moment to kill the first instance has come: a random time
    // into its start, a random share of the member extracted, or a random time
    // into the conversion. The converter's process id, when there is one.
    ::testing::AssertionResult AwaitMoment(std::mt19937& random, qint64* converter) {
        const qint64 pid = first.processId();
        switch (GetParam().moment) {
        case Moment::Preview:
            // Serves as a sleep that ends early if the program does; the result does not matter
            // here.
            first.waitForFinished(std::uniform_int_distribution<int>(0, 1500)(random));
            return ::testing::AssertionSuccess();
        case Moment::Extraction: {
            // A draw of 25 waits for 64 MiB of the 256. The product needs 64 bits, and stopping at
            // 60 percent leaves time to kill before the member is complete.
            const qint64 share =
                MemberBytes * std::uniform_int_distribution<int>(1, 60)(random) / 100;
            // A missing file has size 0 and the share is at least one percent, so the wait cannot
            // pass before extraction has begun.
            if (!WaitFor([&] { return QFileInfo(ExtractedMember()).size() >= share; }, PromptMs, 1))
                return ::testing::AssertionFailure() << "the member was not extracted in time";
            return ::testing::AssertionSuccess();
        }
        case Moment::Conversion:
            // The assignment keeps the process id for the caller, who needs it after the parent is
            // dead and ConverterOf can no longer find it.
            if (!WaitFor([&] { return (*converter = ConverterOf(pid)) != 0; }, PromptMs, 5))
                return ::testing::AssertionFailure() << "the converter did not start";
            first.waitForFinished(std::uniform_int_distribution<int>(0, 500)(random));
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure();
    }

    // What the killed instance was doing is still visible after it died.
    void ExpectCaughtInTheMiddle(qint64 converter) {
        switch (GetParam().moment) {
        case Moment::Preview:
            break;
        case Moment::Extraction:
            // The complete member has at least MemberBytes, so a finished extraction fails here.
            EXPECT_LT(QFileInfo(ExtractedMember()).size(), MemberBytes) << "killed too late";
            break;
        case Moment::Conversion:
            EXPECT_TRUE(QFileInfo::exists(ConverterOutput()));
            // Polled, as the converter may end a little later than the instance that started it.
            EXPECT_TRUE(WaitFor([&] { return HasEnded(converter); }, 500 * Slowdown))
                << "the converter of the killed instance runs on";
            break;
        }
    }

    QString MakeText(const QString& name) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("after the kill\n");
        return path;
    }

    bool Shows(const QString& path) { return ShowsPreviewOf(xdotool, path, PromptMs); }

    void TearDown() override {
        // The processes go first, so that none writes into the work folder while it is being
        // removed. This also runs after a failed or skipped start, when some were never started.
        for (QProcess* p : {&first, &second, &third}) {
            p->kill();
            p->waitForFinished(5000);
        }
        QDir(WorkFolder()).removeRecursively();
        QFile::remove(ConverterOutput());
    }

    QString xdotool, input;
};

} // namespace

TEST_P(KilledInstance, TheNextStartWorksAndCleansWhatTheKilledOneLeft) {
    const unsigned seed = StressSeed();
    SCOPED_TRACE(SeedNote(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Start(first, {input});
        qint64 converter = 0;
        ASSERT_TRUE(AwaitMoment(random, &converter));
        ::kill(pid_t(first.processId()), SIGKILL);
        // Collects the dead process, so that its files no longer change and the same QProcess can
        // start again in the next round.
        ASSERT_TRUE(first.waitForFinished(PromptMs));
        // Has to come before the second start, which removes the very files looked at here.
        ExpectCaughtInTheMiddle(converter);

        const QString after = MakeText(QStringLiteral("after-%1.txt").arg(round));
        Start(second, {after});
        // The preview is awaited first, which gives the new instance time to clean up before the
        // two checks below.
        ASSERT_TRUE(Shows(after)) << "the next start does not preview";
        EXPECT_FALSE(QFileInfo::exists(WorkFolder())) << "the work folder was left";
        EXPECT_FALSE(QFileInfo::exists(ConverterOutput())) << "the converter's output was left";
        const QString handed = MakeText(QStringLiteral("handed-%1.txt").arg(round));
        Start(third, {handed});
        ASSERT_TRUE(third.waitForFinished(PromptMs));
        // The third start ends with 0 while the second keeps running and shows the file: it was
        // handed over.
        EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
        EXPECT_TRUE(Shows(handed));
        // Without this the next round's first start would find a running instance and hand its
        // input over instead of working on it.
        second.kill();
        ASSERT_TRUE(second.waitForFinished(PromptMs));
    }
}

// The labels become the last part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(StressKill, KilledInstance,
                         ::testing::Values(KillCase{"Preview", Moment::Preview},
                                           KillCase{"Extraction", Moment::Extraction},
                                           KillCase{"Conversion", Moment::Conversion}),
                         [](const auto& info) { return std::string(info.param.label); });
