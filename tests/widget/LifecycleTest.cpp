// Start-up variants, closing, activation and the hand-off receiver.

#include "support/FormFixture.h"

#include "app/VisualStyle.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "shell/Shortcuts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QScreen>
#include <stdexcept>

using namespace quillet;

namespace {

// Builds main forms under different settings files, shortcuts, version probes and environments,
// and checks the state each is left in; then closes, activates and hands text to a running one.
// The fixture's own form exists before a test body runs, so start-up tests write the settings file
// first and then construct a second TQuilletMainForm that reads it. Both forms share one settings
// path and one desktop folder, so what a test leaves there would steer the next start-up.
const QString KeyHint = QStringLiteral(
    "デスクトップ上のアイコン/"
    "エクスプローラのファイルをクリックしてから[Space]キーを押せばプレビューが表示されます。");
const QString DropHint = QStringLiteral("デスクトップ上の本アプリのショートカットへ、アイコンをドラ"
                                        "ッグ&&ドロップしてもプレビューが表示されます。");
const QString CrLf2 = QStringLiteral("\r\n\r\n");

class Lifecycle : public FormFixture {
protected:
    // Config() asks the form for its path, so the files go before the base teardown. Removing a
    // file that does not exist just returns false, so tests that made neither need no special
    // case.
    void TearDown() override {
        QFile::remove(Config());
        QFile::remove(KnownFolderPath(KnownFolder::Desktop) + QStringLiteral("/Quillet.desktop"));
        FormFixture::TearDown();
    }
    QString Config() const { return form->ConfigFile(); }
    // Opening WriteOnly truncates, so each call replaces the earlier text. The file is closed when
    // f goes out of scope, which puts the whole text on disk before the caller constructs a form.
    // A failed ASSERT here leaves only this helper, not the test.
    void WriteConfig(const QByteArray& text) {
        QFile f(Config());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void MakeDesktopShortcut() {
        ASSERT_TRUE(CreateShortcut(RunningProgramPath(), KnownFolderPath(KnownFolder::Desktop),
                                   QStringLiteral("Quillet")));
    }
    QByteArray ConfigText() const {
        QFile f(Config());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

// Width=0x200 is read as hexadecimal, 2 * 256 = 512, and Value=2 counts as true like any non-zero
// number. The desktop shortcut must exist before the second form is built, or the stored option
// would be overridden.
TEST_F(Lifecycle, SettingsFileSetsSizeAndOptionAtStart) {
    WriteConfig("[Form]\r\nWidth=0x200\r\nHeight=150\r\n[NoPreviewByKey]\r\nValue=2\r\n");
    MakeDesktopShortcut();
    TQuilletMainForm again;
    EXPECT_EQ(again.size(), QSize(512, 150)) << "below the minimum, applied unchanged";
    EXPECT_TRUE(again.MenuNoPreviewByKey->isChecked());
    EXPECT_TRUE(again.MenuNoPreviewByKey->isEnabled());
    EXPECT_EQ(again.Label1->Caption(), CrLf2 + DropHint) << "empty key hint, then the drop hint";
}

// The usage hint is laid out after the saved size is applied: for the preview
// area of that size, not the designed one.
TEST_F(Lifecycle, UsageHintIsCentredInTheSavedSize) {
    // One size is smaller and one larger than the designed 378 x 370 client area, so a label laid
    // out for the design is off in both rounds.
    const QSize sizes[] = {{250, 330}, {500, 450}};
    for (const QSize saved : sizes) {
        SCOPED_TRACE(saved.width());
        WriteConfig(QStringLiteral("[Form]\r\nWidth=%1\r\nHeight=%2\r\n")
                        .arg(saved.width())
                        .arg(saved.height())
                        .toLatin1());
        TQuilletMainForm again;
        // The menu bar's height depends on style and font, so it is measured. With a 20-pixel bar,
        // the 250 x 330 window leaves a preview area of 330 - 20 - 100 = 210 pixels; the 100 is
        // the file list panel below.
        const int menu = again.height() - again.ClientHeight();
        const auto expectCentred = [&] {
            EXPECT_EQ(again.size(), saved);
            const QSize area(saved.width(), saved.height() - menu - 100);
            EXPECT_EQ(again.Panel1->size(), area);
            const TLabel* label = again.Label1;
            EXPECT_EQ(label->width(), area.width()) << "wrapped at the area's width";
            EXPECT_EQ(label->pos(), QPoint(0, (area.height() - label->height()) / 2));
        };
        expectCentred();
        again.show();
        // Runs the layout and resize events that show() queues, so the second check sees the
        // geometry after them.
        QCoreApplication::processEvents();
        expectCentred();
    }
}

// 30000 x 30000 took 3.5 GB and half a minute to start.
TEST_F(Lifecycle, StoredSizeIsKeptWithinTheScreen) {
    WriteConfig("[Form]\r\nWidth=30000\r\nHeight=30000\r\n");
    TQuilletMainForm again;
    // The limit is the available area, which leaves out space reserved by desktop panels.
    const QSize screen = again.screen()->availableGeometry().size();
    EXPECT_EQ(again.size(), screen);
    EXPECT_EQ(again.Panel1->width(), screen.width());
}

// Section and key names match in any case, and bare line feeds are accepted. Only the width, which
// is no number, falls back; the height beside it is still used.
TEST_F(Lifecycle, UnreadableValuesFallBackOneByOne) {
    WriteConfig("[form]\nwidth=abc\nHEIGHT=420\n");
    TQuilletMainForm again;
    // The fixture's form was built before the file was written, so its width is the default.
    EXPECT_EQ(again.width(), form->width());
    EXPECT_EQ(again.height(), 420);
    EXPECT_FALSE(again.MenuNoPreviewByKey->isChecked());
}

TEST_F(Lifecycle, WithoutDesktopShortcutTheStoredOptionIsOverriddenNotRewritten) {
    const QByteArray text = "[NoPreviewByKey]\r\nValue=1\r\n";
    WriteConfig(text);
    TQuilletMainForm again;
    EXPECT_FALSE(again.MenuNoPreviewByKey->isChecked());
    EXPECT_FALSE(again.MenuNoPreviewByKey->isEnabled());
    EXPECT_TRUE(again.Label1->Caption().endsWith(CrLf2 + KeyHint));
    // Compares the raw bytes: switching the option off for want of a shortcut must not reach the
    // file, so the stored choice is back once a shortcut exists.
    EXPECT_EQ(ConfigText(), text);
}

TEST_F(Lifecycle, MissingFileKeepsTheDesign) {
    ASSERT_FALSE(QFile::exists(Config()));
    EXPECT_EQ(form->ClientWidth(), 378);
    EXPECT_EQ(form->ClientHeight(), 370);
    EXPECT_FALSE(QFile::exists(Config())) << "reading never creates the file";
}

// The window is minimised when it closes, yet the size from before that is stored. The default of
// 0 makes a missing key fail the comparison.
TEST_F(Lifecycle, ClosingSavesTheRestoredSize) {
    form->resize(450, 430);
    form->showMinimized();
    form->close();
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Width"), 0, Config()),
              450);
    EXPECT_EQ(ReadProfileInteger(QStringLiteral("Form"), QStringLiteral("Height"), 0, Config()),
              430);
}

TEST_F(Lifecycle, ASizeThatCannotBeSavedIsReportedAndTheWindowStillCloses) {
    // A folder where the file should be: no one, not even root, can write it.
    ASSERT_TRUE(QDir().mkpath(Config()));
    form->close();
    // Cleared before the first assertion that can end the test, because TearDown's QFile::remove
    // does not delete a folder.
    QDir().rmdir(Config());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(Config()));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Lifecycle, VersionTexts) {
    // Only the last version in the list decides: 10 followed by 6.3 is false, 6.3 followed by
    // 10.0.22631 is true. Surrounding white space is ignored, a bare 10 is enough, and neither 1
    // nor an empty list counts.
    const struct {
        QStringList versions;
        bool win10;
    } rows[] = {
        {{QStringLiteral("10.0.19045")}, true},
        {{QStringLiteral(" 10.0")}, true},
        {{QStringLiteral("\t10\n")}, true},
        {{QStringLiteral("11.0")}, false},
        {{QStringLiteral("6.1.7601")}, false},
        {{QStringLiteral("1")}, false},
        {{}, false},
        {{QStringLiteral("10"), QStringLiteral("6.3")}, false},
        {{QStringLiteral("6.3"), QStringLiteral("10.0.22631")}, true},
    };
    for (const auto& row : rows) {
        TQuilletMainForm probe(nullptr, [&] { return row.versions; });
        EXPECT_EQ(probe.IsWin10, row.win10) << row.versions.join(u',').toStdString();
    }
}

// The exception does not leave the constructor: its text lands in errors and the form stays
// usable. IsStart, true after a normal start-up until the first idle event, is false here.
TEST_F(Lifecycle, AFailingProbeEndsStartUpButTheWindowOpens) {
    TQuilletMainForm probe(
        nullptr, []() -> QStringList { throw std::runtime_error("management query failed"); });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("management query failed"));
    EXPECT_FALSE(probe.IsStart);
    EXPECT_TRUE(probe.DataFolda.isEmpty()) << "later steps are skipped";
    ASSERT_NE(probe.AImgPreview[3], nullptr) << "the slots still exist";
    probe.show();
    probe.ShowCannotPreview(QStringLiteral("x"));
    EXPECT_EQ(probe.Label1->Caption(), QStringLiteral("x"));
}

TEST_F(Lifecycle, WarnsWhenNoProgramPlaysSoundOrVideo) {
    // The MIME database is already loaded; only the program folders change.
    QMimeDatabase().mimeTypeForName(QStringLiteral("audio/x-wav"));
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", Tmp().toUtf8());
    // Drops what the fixture's own start-up reported, so the count below belongs to the second
    // form.
    messages.clear();
    TQuilletMainForm bare;
    // Restored before the first ASSERT, so a failure cannot leave later tests without their
    // program folders.
    qputenv("XDG_DATA_DIRS", saved);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("サウンドファイルのプレビューは再生できない可能性があります。"));
    EXPECT_EQ(messages[1].text,
              QStringLiteral("ビデオファイルのプレビューは表示できない可能性があります。"));
    for (const ShownMessage& m : messages) {
        EXPECT_EQ(m.caption, QStringLiteral("Quillet"));
        EXPECT_EQ(m.flags, 0x40040u);
    }
    EXPECT_TRUE(bare.WavExeFile.isEmpty());
    EXPECT_TRUE(bare.AviExeFile.isEmpty());
}

TEST_F(Lifecycle, ActivationRestoresAMinimisedWindow) {
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    form->ActivateMainWindow();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

// Off X11 the hand-off's token goes to the toolkit's activation request, which
// reads it from the environment; it serves one activation only.
TEST_F(Lifecycle, AHandedOverTokenServesTheNextActivationOnly) {
    // Starts without the variable, so the value found below can only have come from the form.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    form->HandOffActivationToken = "mutter/17_TIME0";
    form->ActivateMainWindow();
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "mutter/17_TIME0");
    EXPECT_TRUE(form->HandOffActivationToken.isEmpty());
    // The first activation leaves the variable set. It is removed by hand so that the second one
    // would show if it set the token again.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    form->ActivateMainWindow();
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

TEST_F(Lifecycle, HandedOverTextIsPreviewedAndErrorsAreShown) {
    const QString file = MakeFile(QStringLiteral("handed.xyz"));
    form->ReceiveHandOff(file);
    EXPECT_EQ(form->EditReceve->text(), file);
    EXPECT_EQ(form->SelectedItem, file);
    // As a start-up argument /S minimises the window; here it is a path like any other, and the
    // title shows the part after the slash.
    form->ReceiveHandOff(QStringLiteral("/S"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sのプレビュー"))
        << "the receiver does not check";
    EXPECT_FALSE(form->isMinimized());
    // A path with a NUL inside is reported once and leaves the title alone. The count of 1 also
    // shows that the two earlier hand-offs raised nothing.
    form->ReceiveHandOff(QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b.txt"));
    EXPECT_EQ(errors.size(), 1);
    form->ReceiveHandOff(QString());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sのプレビュー"));
}

namespace {

// QImage::pixel returns alpha in the top byte, so it is masked off: 0xFF123456 compares as
// 0x123456. Colour must therefore come without alpha.
bool HasPixel(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == colour)
                return true;
    return false;
}

} // namespace

TEST_F(Lifecycle, StyledLabelsAndTextViewsKeepTheirColours) {
    ApplyVisualStyle(*qApp);
    TQuilletMainForm styled;
    styled.show();
    // Solid blocks give pixels in the pure text colour, where the smoothed edges of thin strokes
    // could hold only blends.
    styled.Label1->SetCaption(QStringLiteral("■■■■"));
    styled.CenterLabel1();
    styled.PlaceInSlot(styled.RichEditPreview, -1);
    styled.RichEditPreview->show();
    const QImage label = styled.Label1->grab().toImage();
    const QImage text = styled.RichEditPreview->grab().toImage();
    // The style sheet belongs to the whole application, so it is emptied for later tests, after
    // both images have been taken.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(HasPixel(label, clPurple));
    // The view holds no text, so its centre pixel is plain background.
    EXPECT_EQ(text.pixel(text.width() / 2, text.height() / 2) & 0xFFFFFF, clInfoBk);
}
