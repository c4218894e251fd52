// The real program: snapshot mode's files and exit codes, and a real window.

#include "Windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Runs the built program as a child process in a temporary home and checks what it leaves behind:
// exit code, stderr, the JSON asked for with --state and the picture asked for with --snapshot.
// Snapshot does one such run and packs all but the picture into a RunResult; a test that wants the
// picture reads shot.png from the home afterwards. Env fixes a Japanese locale, on which the
// expected captions and messages depend. One test leaves these options out and looks at a real
// window through xdotool instead.
struct RunResult {
    int exitCode = -1;
    QByteArray stdErr;
    QJsonObject state;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no program is started
        // without a home to redirect it to.
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
    }

    // The caller's environment with the home and the XDG folders moved into the temporary home, so
    // that settings of the user neither influence a run nor get changed by it.
    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        // A Japanese user: LANG decides only while the other two are unset.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
        return env;
    }

    // One run to its end, with the options ahead of the paths. With png false no picture is asked
    // for and only the state is written.
    RunResult Snapshot(const QStringList& pathArgs, bool png = true) {
        const QString json = home.filePath(QStringLiteral("state.json"));
        // A test may run the program twice in the same home. If the second run wrote no state, the
        // file of the first would otherwise be read as its result.
        QFile::remove(json);
        QStringList args{QStringLiteral("--state"), json};
        if (png)
            args << QStringLiteral("--snapshot") << home.filePath(QStringLiteral("shot.png"));
        args << pathArgs;
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start(QStringLiteral(QUILLET_BIN), args);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(p.waitForFinished(60000));
        RunResult r;
        r.exitCode = p.exitCode();
        r.stdErr = p.readAllStandardError();
        QFile f(json);
        // Without a readable file the state stays an empty object. Lookups in it give "" and false
        // instead of failing, so a check for false would pass on it; the tests therefore look at
        // the exit code as well.
        if (f.open(QIODevice::ReadOnly))
            r.state = QJsonDocument::fromJson(f.readAll()).object();
        return r;
    }

    // The folder and the slash are joined at compile time, which needs QUILLET_FIXTURES to be a
    // string literal.
    QString Fixture(const QString& name) const {
        return QStringLiteral(QUILLET_FIXTURES "/") + name;
    }

    // Fresh for each test, since the framework builds a new fixture object every time, and deleted
    // with all files in it.
    QTemporaryDir home;
};

// Stands in the label in place of a preview when a shortcut's target cannot be found.
const QString CannotPreview = QStringLiteral("プレビューは表示できません。");

} // namespace

TEST_F(Program, SnapshotWithoutPathShowsTheStartedWindow) {
    const RunResult r = Snapshot({});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_EQ(r.state["caption"].toString(), QStringLiteral("Quillet"));
    EXPECT_EQ(r.state["clientSize"].toArray(), (QJsonArray{378, 370}));
    EXPECT_EQ(r.state["windowState"].toString(), QStringLiteral("normal"));
    // The preview panel takes the full width and 270 of the 370 rows, which leaves 100 rows below
    // it. The pixel checks further down rely on the same numbers.
    EXPECT_EQ(r.state["Panel1"]["geometry"].toArray(), (QJsonArray{0, 0, 378, 270}));
    const QJsonObject label = r.state["Label1"].toObject();
    EXPECT_TRUE(label["visible"].toBool());
    EXPECT_TRUE(label["text"].toString().startsWith(QStringLiteral("メニューの[設定]")));
    EXPECT_EQ(r.state["menu"]["MenuStartup"]["caption"].toString(),
              QStringLiteral("スタートアップに登録(&U)"));
    EXPECT_TRUE(r.state["menu"]["MenuCreateShortcut"]["enabled"].toBool());
    // With no file selected there is nothing to run or to exclude, so these two entries are
    // disabled while creating a shortcut stays possible.
    EXPECT_FALSE(r.state["menu"]["MenuNoPreviewByKey"]["enabled"].toBool());
    EXPECT_FALSE(r.state["menu"]["MenuRun"]["enabled"].toBool());
    EXPECT_EQ(r.state["PanelFileNameList"]["caption"].toString(),
              QStringLiteral("格納されているファイル:"));
    EXPECT_EQ(r.state["slots"].toArray().size(), 4);
    EXPECT_TRUE(r.state["errors"].toArray().isEmpty());

    const QImage shot(home.filePath(QStringLiteral("shot.png")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 378);
    // The height of the menu bar depends on font and style, so only a lower bound is fixed, while
    // the width is exact.
    EXPECT_GT(shot.height(), 370) << "client area plus the menu bar";
}

TEST_F(Program, SnapshotOfAFileShowsItsCard) {
    const QString file = home.filePath(QStringLiteral("報告書.xyz"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // No text in it: the converter finds nothing, and the file's card shows.
    f.write(QByteArray(1536, '\0'));
    // Closing writes out what QFile still buffers; the program has to find the complete file.
    f.close();
    const RunResult r = Snapshot({file});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    // The caption carries the bare file name, SelectedItem the full path.
    EXPECT_EQ(r.state["caption"].toString(), QStringLiteral("報告書.xyzのプレビュー"));
    EXPECT_EQ(r.state["SelectedItem"].toString(), file);
    EXPECT_TRUE(r.state["menu"]["MenuRun"]["enabled"].toBool());
    EXPECT_FALSE(r.state["Is4FilesShowing"].toBool());
    const QString text = r.state["Label1"]["text"].toString();
    // Only the fixed start is compared, as the type's description after it may differ between
    // systems. The same goes for the time at the end of the card.
    EXPECT_TRUE(text.startsWith(QStringLiteral("報告書.xyz\r\n\r\n種類: "))) << text.toStdString();
    // 1536 bytes are exactly 1.5 KB, and 2 KB is expected: the fraction is not cut off.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nサイズ: 2 KB\r\n更新日時: ")));
    EXPECT_TRUE(r.state["ImgIcon"]["visible"].toBool());
}

TEST_F(Program, SnapshotOfAShiftJisText) {
    // The extension is in capitals, so the test also shows that its case does not matter.
    const QString file = home.filePath(QStringLiteral("memo.TXT"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Twelve bytes for six characters, two for each, given in hex so that the encoding of this
    // source file plays no part.
    f.write(QByteArray::fromHex("93fa967b8cea82cc83818382") + "\r\nline 2\r\n");
    f.close();
    const RunResult r = Snapshot({file});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    const QJsonObject slot0 = r.state["slots"][0].toObject();
    const QJsonObject edit = slot0["ARichEditPreview"].toObject();
    EXPECT_TRUE(edit["visible"].toBool());
    EXPECT_TRUE(edit["plainText"].toBool());
    EXPECT_EQ(edit["geometry"].toArray(), (QJsonArray{0, 0, 378, 270}));
    // Each CR LF of the file comes back as a single line feed, the last one included.
    EXPECT_EQ(edit["text"].toString(), QStringLiteral("日本語のメモ\nline 2\n"));
    // The label and the text view share the preview area, so the label has to give way once a text
    // is shown.
    EXPECT_FALSE(r.state["Label1"]["visible"].toBool());
    EXPECT_EQ(r.state["SelectedItem"].toString(), file);
}

TEST_F(Program, SnapshotOfAWindowsShortcutFromTheField) {
    // A real shortcut made by Windows: its target does not exist here.
    const RunResult r = Snapshot({Fixture(QStringLiteral("lnk/ez_WinXP_Notepad.lnk"))});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_EQ(r.state["caption"].toString(), QStringLiteral("ez_WinXP_Notepad.lnkのプレビュー"));
    // A missing target is a normal result and no error: the run ends with 0 and the label explains
    // it.
    EXPECT_EQ(r.state["Label1"]["text"].toString(), CannotPreview);
}

TEST_F(Program, SnapshotOfAFolder) {
    const RunResult r = Snapshot({home.path()}, false);
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_EQ(r.state["SelectedItem"].toString(), home.path());
    EXPECT_TRUE(r.state["menu"]["MenuRun"]["enabled"].toBool());
    // The home is new, so a picture found here could only come from this run, which did not ask
    // for one.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("shot.png"))));
}

TEST_F(Program, TheSamplesFolderFillsTheQuarters) {
    const RunResult r = Snapshot({QStringLiteral(QUILLET_SAMPLES)});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_TRUE(r.state["Is4FilesShowing"].toBool());
    const QJsonArray lines = r.state["MemoFileNameList"]["lines"].toArray();
    // The list names all six files, although only four of them have a quarter to show in.
    EXPECT_EQ(lines.size(), 6) << "every sample with an extension";
    QStringList shown;
    // Every visible control adds one entry. A quarter with two controls over each other would push
    // the count above four, and an empty quarter would pull it below.
    for (const QJsonValue slot : r.state["slots"].toArray()) {
        if (slot["AImgPreview"]["visible"].toBool())
            shown << QFileInfo(slot["AImgPreview"]["file"].toString()).fileName();
        if (slot["ARichEditPreview"]["visible"].toBool())
            shown << QStringLiteral("text");
        if (slot["APanelForDir"]["visible"].toBool())
            shown << QStringLiteral("card");
    }
    EXPECT_EQ(shown.size(), 4) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("gradient.png"))) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("text")));
    EXPECT_FALSE(QImage(home.filePath(QStringLiteral("shot.png"))).isNull());
}

TEST_F(Program, ErrorBoxIsRecordedAndStateStillWritten) {
    const RunResult r = Snapshot({home.filePath(QStringLiteral("gone|away.txt"))});
    // A recorded error gives exit code 1 and not 0. The check is an EXPECT, since the state is
    // written all the same and is still worth examining.
    EXPECT_EQ(r.exitCode, 1);
    const QJsonArray errors = r.state["errors"].toArray();
    // Stops the test here unless there is exactly one entry, because the lines below read the
    // first.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].toString().contains(QStringLiteral("ファイルを読み込めません")));
    // The bar is an ordinary character in a file name here and has to reach the message unchanged.
    EXPECT_TRUE(errors[0].toString().contains(QStringLiteral("gone|away.txt")));
    EXPECT_EQ(r.state["caption"].toString(), QStringLiteral("gone|away.txtのプレビュー"));
}

// A named pipe froze the window until somebody wrote into it, and a link to
// /dev/zero was read until memory ran out: both get their card, in time.
TEST_F(Program, SpecialFilesGetTheirCardInTime) {
    const QString folder = home.filePath(QStringLiteral("pipes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The .txt ending matters: by its name the pipe looks like a text to be read. encodeName gives
    // the C function the path in the bytes the file system uses.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.txt")).constData(), 0600),
              0);
    const QString zero = home.filePath(QStringLiteral("z.txt"));
    // The link has a .txt name too, so only a look at what it points to tells it from a text file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    QElapsedTimer clock;
    // One clock runs over both snapshots, hence a limit of 20000 ms, twice the 10 s of a single
    // run.
    clock.start();
    const RunResult inFolder = Snapshot({folder}, false);
    ASSERT_EQ(inFolder.exitCode, 0) << inFolder.stdErr.toStdString();
    // The folder holds nothing but the pipe, so the card shown for the folder is the pipe's.
    EXPECT_TRUE(inFolder.state["Label1"]["text"].toString().startsWith(
        QStringLiteral("pipe.txt\r\n\r\n種類: ")));
    const RunResult device = Snapshot({zero}, false);
    ASSERT_EQ(device.exitCode, 0) << device.stdErr.toStdString();
    EXPECT_TRUE(device.state["Label1"]["text"].toString().startsWith(
        QStringLiteral("z.txt\r\n\r\n種類: ")));
    EXPECT_LT(clock.elapsed(), 20000) << "each run promises at most 10 s";
}

// Small documents that hung the window for good: a giant font, and formatting
// in the millions (the snapshot's watchdog ended both).
TEST_F(Program, HostileRichTextReachesItsFirstScreen) {
    const QString giant = home.filePath(QStringLiteral("giant.rtf"));
    const QString marks = home.filePath(QStringLiteral("marks.rtf"));
    QFile g(giant), m(marks);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly) && m.open(QIODevice::WriteOnly));
    // RTF gives font sizes in half points, so 3276 means 1638 points. The 2800 repeats make 5600
    // characters, each pair far too large for a preview of 378 by 270.
    g.write("{\\rtf1 \\fs3276 " + QByteArray("W ").repeated(2800) + "}");
    // Five bytes repeated four million times come to about 20 MB of paragraph marks with hardly
    // any text.
    m.write("{\\rtf1 " + QByteArray("\\par ").repeated(4000000) + "end}");
    // Both files have to be complete on disk before the first run; otherwise it could read a
    // document cut short.
    g.close();
    m.close();
    const RunResult font = Snapshot({giant}, false);
    ASSERT_EQ(font.exitCode, 0) << font.stdErr.toStdString();
    const QJsonObject fontEdit = font.state["slots"][0]["ARichEditPreview"].toObject();
    // The start of the text is enough: the giant font must not cost the reader the words.
    EXPECT_TRUE(fontEdit["text"].toString().startsWith(QStringLiteral("W W W")));
    const RunResult many = Snapshot({marks}, false);
    ASSERT_EQ(many.exitCode, 0) << many.stdErr.toStdString();
    const QJsonObject manyEdit = many.state["slots"][0]["ARichEditPreview"].toObject();
    EXPECT_TRUE(manyEdit["visible"].toBool());
    // For the second document the formatting is dropped and the text kept, and the note has to
    // tell the user so.
    EXPECT_FALSE(manyEdit["richText"].toBool());
    EXPECT_EQ(manyEdit["note"].toString(),
              QStringLiteral("大きな文書のため、書式を省いて文字だけを表示しています。"));
}

// The toolkit's warnings (here: a JPEG with stray bytes before its end marker)
// tell a user nothing to act on and stay off stderr.
TEST_F(Program, StderrStaysQuietInNormalUse) {
    QFile good(Fixture(QStringLiteral("pictures/tall-150x400.jpg")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.readAll();
    // These two bytes are the JPEG end marker. Only when the file ends with them does the
    // insertion at size minus 2 fall directly before the marker.
    ASSERT_TRUE(bytes.endsWith("\xFF\xD9"));
    bytes.insert(bytes.size() - 2, "stray");
    const QString file = home.filePath(QStringLiteral("stray.jpg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const RunResult r = Snapshot({file}, false);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.state["slots"][0]["AImgPreview"]["visible"].toBool());
    // Nothing at all may be written, so the comparison is with an empty array and not a search for
    // certain words.
    EXPECT_EQ(r.stdErr, QByteArray());
}

TEST_F(Program, BadArgumentsGiveUsage) {
    // The first case lacks the value its option needs; the second has a valid option followed by
    // an unknown one. They are started directly, because Snapshot would add options of its own.
    for (const QStringList& args : {QStringList{QStringLiteral("--snapshot")},
                                    QStringList{QStringLiteral("--state"), QStringLiteral("x.json"),
                                                QStringLiteral("--frobnicate")}}) {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start(QStringLiteral(QUILLET_BIN), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        // 2 is kept for wrong usage, apart from the 1 that a run with a recorded error returns.
        EXPECT_EQ(p.exitCode(), 2);
        // The user's language: the usage follows the error in Japanese.
        EXPECT_TRUE(p.readAllStandardError().contains("使い方: quillet"));
    }
}

TEST_F(Program, RealWindowPreviewsItsArgument) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty());
    const QString file = home.filePath(QStringLiteral("window-test.xyz"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Nothing was written: opening for writing already created the file, and an empty one is
    // enough for a title.
    f.close();

    QProcess app;
    app.setProcessEnvironment(Env());
    app.start(QStringLiteral(QUILLET_BIN), {file});
    ASSERT_TRUE(app.waitForStarted());
    const QString expected = QStringLiteral("window-test.xyzのプレビュー");
    QStringList names;
    const QDeadlineTimer deadline(20000);
    // Each round asks for the window names, then waits up to 100 ms on the process, so that wait
    // is also the pause between two searches.
    while (!names.contains(expected) && !deadline.hasExpired()) {
        names = WindowNames(xdotool, QStringLiteral("window-test"));
        if (!names.contains(expected))
            app.waitForFinished(100); // returns early only if the program ended
        // Ends the test at once, with the program's stderr, when it has died, instead of searching
        // until the 20 s are over.
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(names.contains(expected)) << names.join(u',').toStdString();
    // Asks the program to close and gives it 10 s; if it is still running then, the destructor of
    // the QProcess kills it.
    app.terminate();
    app.waitForFinished(10000);
}

// Pixels darker than mid-grey in the preview area of a snapshot.
int DarkPixelsInPreviewArea(const QImage& shot) {
    // The client area is 370 rows high, so whatever the picture has beyond that is the menu bar. A
    // height of 392 would give 22, and rows 22 to 291 would be counted.
    const int top = shot.height() - 370; // below the menu bar
    int dark = 0;
    for (int y = top; y < top + 270; ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
    return dark;
}

TEST_F(Program, SnapshotOfAnHtmlPageShowsTheRenderedPage) {
    const QString file = home.filePath(QStringLiteral("ページ.html"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With no margin on the body, the black block covers exactly the first 100 rows of the page.
    // The Japanese text below it is written as UTF-8 bytes.
    f.write("<html><body style='margin:0'><div style='height:100px;background:#000'></div>"
            "<p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</p></body></html>");
    f.close();
    const RunResult r = Snapshot({file});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    const QJsonObject web = r.state["slots"][0]["APanelPreview"].toObject();
    EXPECT_TRUE(web["visible"].toBool());
    // The file name is expected as it is, with its Japanese letters not percent-encoded.
    EXPECT_EQ(web["url"].toString(), QStringLiteral("file://") + file);
    const QImage shot(home.filePath(QStringLiteral("shot.png")));
    ASSERT_FALSE(shot.isNull());
    const int top = shot.height() - 370;
    // Row 50 lies in the middle of the 100 black rows. Row 200 lies below the block and the single
    // line of text but still inside the 270 rows of the preview, so it has to be light.
    EXPECT_EQ(qGray(shot.pixel(50, top + 50)), 0) << "the page's black block is drawn";
    EXPECT_GT(qGray(shot.pixel(50, top + 200)), 200);
}

// Pages that ask their reader something are taken as they are, in time.
TEST_F(Program, SnapshotOfPagesThatAskQuestions) {
    for (const char* name : {"data_uri_alert.html", "page_questions.html"}) {
        const QString page = Fixture(QStringLiteral("documents/") + QLatin1String(name));
        // Both pages use the same home, and the picture of the first would otherwise satisfy the
        // check for the second. Snapshot itself removes only the JSON.
        QFile::remove(home.filePath(QStringLiteral("shot.png")));
        const RunResult r = Snapshot({page});
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.stdErr.toStdString();
        EXPECT_FALSE(r.state["timedOut"].toBool()) << name;
        const QJsonObject web = r.state["slots"][0]["APanelPreview"].toObject();
        EXPECT_TRUE(web["visible"].toBool()) << name;
        EXPECT_EQ(web["url"].toString(), QStringLiteral("file://") + page);
        // A page's question must not turn up as an error or as a message of the program, and
        // nobody is there to answer it.
        EXPECT_TRUE(r.state["errors"].toArray().isEmpty()) << name;
        EXPECT_TRUE(r.state["messages"].toArray().isEmpty()) << name;
        EXPECT_FALSE(QImage(home.filePath(QStringLiteral("shot.png"))).isNull()) << name;
    }
}

TEST_F(Program, SnapshotOfAPdfShowsItsFirstPage) {
    const RunResult r =
        Snapshot({Fixture(QStringLiteral("documents/pdfjs_90ms_rksj_h_sample.pdf"))});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_TRUE(r.state["slots"][0]["APanelPreview"]["visible"].toBool());
    const QImage shot(home.filePath(QStringLiteral("shot.png")));
    ASSERT_FALSE(shot.isNull());
    // A small threshold instead of exact pixels, since the drawing of letters varies with fonts
    // and smoothing, while an area left blank would stay near zero.
    EXPECT_GT(DarkPixelsInPreviewArea(shot), 20) << "the page's text is drawn";
}

// Documents through the converter beside the program.
TEST_F(Program, SnapshotOfADocumentShowsItsTextOrItsCard) {
    const RunResult doc =
        Snapshot({Fixture(QStringLiteral("documents-office/testWORD_phonetic.docx"))}, false);
    ASSERT_EQ(doc.exitCode, 0) << doc.stdErr.toStdString();
    const QJsonObject edit = doc.state["slots"][0]["ARichEditPreview"].toObject();
    EXPECT_TRUE(edit["visible"].toBool());
    // One word from the document is enough to show that the converter's text arrived in the view.
    EXPECT_TRUE(edit["text"].toString().contains(QStringLiteral("東京")))
        << edit["text"].toString().toStdString();

    const QString locked =
        Fixture(QStringLiteral("documents-office/testWORD_protected_passtika.docx"));
    const RunResult card = Snapshot({locked}, false);
    // A protected document is no failure of the run: the exit code is 0 and its card takes the
    // place of the text.
    ASSERT_EQ(card.exitCode, 0) << card.stdErr.toStdString();
    EXPECT_FALSE(card.state["slots"][0]["ARichEditPreview"]["visible"].toBool());
    EXPECT_TRUE(card.state["Label1"]["text"].toString().startsWith(
        QStringLiteral("testWORD_protected_passtika.docx")));
    EXPECT_EQ(card.state["SelectedItem"].toString(), locked);
    // After both conversions no text file of this name may lie in the program's own folder.
    EXPECT_FALSE(QFile::exists(QFileInfo(QStringLiteral(QUILLET_BIN)).absolutePath() +
                               QStringLiteral("/doc2txt.txt")));
}
