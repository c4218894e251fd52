/*
 * Checks the version window: its frame, the place and look of its controls, the stretched picture,
 * and the link that opens the documentation. The fixture replaces the message sink before each
 * test, so a failure box becomes an entry in a list, and afterwards puts back both the sink and
 * the application's style sheet. Mouse and hover events are built by hand and sent straight to the
 * link. What a click starts is decided by an XdgSandbox, which either has no handler or one whose
 * recorded run is read back.
 */
#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "shell/AboutAddress.h"
#include "shell/Unit2.h"
#include "support/XdgSandbox.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace quillet {
namespace {

using test::HandlerRun;
using test::XdgSandbox;

// A style that would recolour every label and fill the window with its own colours.
const QString LoudStyle =
    QStringLiteral("QWidget { color: #00ff00; } QLabel { color: #00ff00; background: #202020; }");

class VersionFormTest : public testing::Test {
protected:
    void SetUp() override {
        oldStyle = qApp->styleSheet();
        // Owner and message go into two lists in step, so owners[0] belongs to messages[0].
        oldSink = SetMessageSink({[this](QWidget* owner, const ShownMessage& m) {
                                      owners.append(owner);
                                      messages.append(m);
                                  },
                                  {}});
    }
    // The sink holds a pointer to this fixture, which is destroyed after the test. Left in place,
    // it would write into a dead object at the next message.
    void TearDown() override {
        SetMessageSink(oldSink);
        qApp->setStyleSheet(oldStyle);
    }

    static QColor TextColour(QWidget* control) {
        // Style sheets take effect when a widget is polished, which normally happens on showing.
        // These forms are mostly not shown, so it is forced here before the palette is read.
        control->ensurePolished();
        return control->palette().color(control->foregroundRole());
    }

    // A left click (or another button) released at Where on the link.
    static void Click(QWidget* control, QPoint where, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF global = control->mapToGlobal(QPointF(where));
        // On a press the button counts among those held down; on the release it does not, hence
        // NoButton there. sendEvent delivers at once, so callers can check the outcome straight
        // after the click.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(where), global, button, button,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(where), global, button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &press);
        QApplication::sendEvent(control, &release);
    }

    QString oldStyle;
    MessageSink oldSink;
    QList<ShownMessage> messages;
    QList<QWidget*> owners;
};

TEST_F(VersionFormTest, WindowIsAFixedDialogWithOnlyACloseButton) {
    TVersionForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("TVersionForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quilletのバージョン情報"));
    EXPECT_EQ(form.size(), QSize(407, 200));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), QSize(407, 200));
    EXPECT_EQ(form.maximumSize(), QSize(407, 200));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Dialog));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.autoFillBackground());
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.font(), DesignFont(11));
}

struct ControlRow {
    const char* name;
    QRect bounds;
    const char16_t* text; // nullptr: the picture, or a text of its own test
    // Zero marks a control without text; the test then stops after comparing its place.
    int pixelSize;
    std::optional<QRgb> colour; // nullopt: the window text colour
};

void PrintTo(const ControlRow& row, std::ostream* os) {
    *os << row.name;
}

const ControlRow ControlRows[] = {
    {"Label1", {24, 8, 367, 42}, u"Quillet", 35, std::nullopt},
    {"Label2", {268, 72, 113, 33}, u"Ver 1.51", 27, 0xFF0000},
    {"Image1", {24, 56, 65, 65}, nullptr, 0, std::nullopt},
    {"Label3", {182, 136, 199, 25}, u"Vantreel", 21, 0x0000FF},
    {"LblURL", {83, 167, 298, 16}, nullptr, 13, 0x000000},
};

class VersionFormControlTest : public VersionFormTest,
                               public testing::WithParamInterface<ControlRow> {};

// Under an application style that recolours labels, the labels keep theirs.
TEST_P(VersionFormControlTest, IsPlacedAsDesigned) {
    const ControlRow& row = GetParam();
    // Taken from a form made before the loud style is set. Under that style the palette would give
    // the style's green, and the comparison would be with the wrong colour.
    const QColor windowText = TVersionForm().palette().color(QPalette::WindowText);
    // Set before the form is made, so its labels have to hold their colours against a style that
    // is already there.
    qApp->setStyleSheet(LoudStyle);
    TVersionForm form;
    auto* control = form.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), row.bounds);
    if (row.pixelSize == 0)
        return;
    auto* label = qobject_cast<QLabel*>(control);
    ASSERT_NE(label, nullptr);
    if (row.text != nullptr) {
        EXPECT_EQ(label->text(), QString::fromUtf16(row.text));
    }
    EXPECT_EQ(label->font().pixelSize(), row.pixelSize);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().families(), DesignFont(row.pixelSize).families());
    // The table gives colours without alpha, such as 0xFF0000. QColor ignores the alpha of such a
    // value and makes it opaque, so they compare equal to solid label colours.
    EXPECT_EQ(TextColour(label), row.colour ? QColor(*row.colour) : windowText);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionFormControlTest, testing::ValuesIn(ControlRows),
                         [](const testing::TestParamInfo<ControlRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(VersionFormTest, MembersAreTheNamedControls) {
    TVersionForm form;
    const std::pair<QWidget*, const char*> members[] = {{form.Label1, "Label1"},
                                                        {form.Label2, "Label2"},
                                                        {form.Image1, "Image1"},
                                                        {form.Label3, "Label3"},
                                                        {form.LblURL, "LblURL"}};
    // Compares pointers: each member must be the very widget that carries the name, not another
    // one like it.
    for (const auto& [member, name] : members)
        EXPECT_EQ(member, form.findChild<QWidget*>(QString::fromLatin1(name))) << name;
}

// The picture fills the control whole: where the picture scaled to 65 x 65 is
// opaque, the control shows it (smoothing differs a little along thin lines).
TEST_F(VersionFormTest, PictureIsStretchedOverTheControl) {
    TVersionForm form;
    ASSERT_TRUE(form.Image1->HasPicture());
    EXPECT_EQ(form.Image1->Picture().size(), QSize(256, 256));
    const QImage expected = form.Image1->Picture().toImage().scaled(65, 65, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
    // On a screen with a higher pixel ratio the grabbed image is larger than 65 x 65, so it is
    // scaled back to line up with the expected one.
    const QImage shown = form.Image1->grab().toImage().scaled(65, 65);
    qint64 difference = 0;
    int compared = 0;
    for (int y = 0; y < 65; ++y) {
        for (int x = 0; x < 65; ++x) {
            const QColor want = expected.pixelColor(x, y);
            const QColor got = shown.pixelColor(x, y);
            // Where the picture is not fully opaque the window shows through, so the colours there
            // cannot be compared.
            if (want.alpha() < 255)
                continue;
            difference += std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                          std::abs(got.blue() - want.blue());
            ++compared;
        }
    }
    // At least 2113 of the 4225 pixels must have been compared. This gives the average a fair
    // basis and rules out a division by zero below.
    ASSERT_GT(compared, 65 * 65 / 2);
    // The average is of the three channel differences added up: 10 off in each channel gives 30
    // and passes.
    EXPECT_LT(difference / compared, 40); // drawn unscaled it is about 270
}

// Pixels of the link's text that are mostly Red (or dark, for black text).
int TextPixels(QLabel* link, const std::function<bool(const QColor&)>& matches) {
    // Grabbing renders the widget into an image, so the link need not be on the screen.
    const QImage image = link->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

bool IsRed(const QColor& c) {
    // The limits leave out the pale pixels at the edges of smoothed letters: 255, 100, 100 does
    // not count. Thus the count stays below the number of pixels the text touches.
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

TEST_F(VersionFormTest, LinkIsRedWhileTheMouseIsOverIt) {
    qApp->setStyleSheet(LoudStyle);
    TVersionForm form;
    QLabel* link = form.LblURL;
    EXPECT_EQ(TextColour(link), QColor(Qt::black));
    EXPECT_EQ(TextPixels(link, IsRed), 0);
    // The second round shows that leaving restores the state completely and that the change works
    // again.
    for (int round = 0; round < 2; ++round) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(TextColour(link), QColor(Qt::red));
        // The palette only says which colour is meant; a style sheet could still draw another.
        // Counting red pixels checks what is really drawn.
        EXPECT_GT(TextPixels(link, IsRed), 20);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(TextColour(link), QColor(Qt::black));
        EXPECT_EQ(TextPixels(link, IsRed), 0);
    }
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(VersionFormTest, LinkWithoutHandlerShowsTheFailureOnTop) {
    // No handler is added to this sandbox, so opening the address has to fail.
    XdgSandbox box;
    TVersionForm form;
    // The link is 298 pixels wide, so x 300 lies just past its right edge.
    Click(form.LblURL, QPoint(300, 8)); // released outside the link
    Click(form.LblURL, QPoint(20, 8), Qt::RightButton);
    EXPECT_TRUE(messages.isEmpty());
    Click(form.LblURL, QPoint(20, 8));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("作者サイトの表示に失敗しました。"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Quillet"));
    EXPECT_EQ(messages[0].flags, MB_TOPMOST | MB_ICONINFORMATION);
    // The box belongs to the version window, so it appears over that window and not over another.
    EXPECT_EQ(owners[0], &form);
}

// There is no web site: the address is the Japanese documentation, which a
// build tree keeps beside the program, and it fits the label whole.
TEST_F(VersionFormTest, AddressIsTheDocumentationBesideTheProgram) {
    TVersionForm form;
    const QString document = ExtractFilePath(RunningProgramPath()) + QStringLiteral("README.ja.md");
    EXPECT_TRUE(QFileInfo(document).isFile()) << document.toStdString();
    // Two forms of one address are in play: the link keeps the fully encoded one for opening,
    // while the label shows a readable one.
    EXPECT_EQ(form.LinkAddress, QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded));
    EXPECT_EQ(QUrl(form.LinkAddress).toLocalFile(), document);
    const QString shown = form.LblURL->text();
    const QString readable = QUrl::fromLocalFile(document).toString();
    // The folder of the build may have a long path. Only if the address fits the 298 pixels must
    // it be shown unchanged; otherwise the check below, that the shown text fits, has to do.
    if (QFontMetrics(form.LblURL->font()).horizontalAdvance(readable) <= 298) {
        EXPECT_EQ(shown, readable);
    }
    EXPECT_LE(QFontMetrics(form.LblURL->font()).horizontalAdvance(shown), 298)
        << shown.toStdString();
    // The package's address fits whole.
    const QString packaged = QStringLiteral("file:///usr/share/doc/quillet/README.ja.md");
    EXPECT_EQ(ShownAddress(packaged, form.LblURL->font(), form.LblURL->width()), packaged);
}

// The document opens in its program, whatever the label could show of its
// address: a long one is shortened in the middle, keeping the document's name.
TEST_F(VersionFormTest, LinkOpensTheWholeAddressWithTheDocumentsProgram) {
    XdgSandbox box;
    // With %f the handler receives a plain local path, not a URL, which is why the run is compared
    // with the document's path.
    box.AddHandler(QStringLiteral("reader"), QStringLiteral("text/markdown"), QStringLiteral("%f"));
    // The sandbox's name is random and may be wide: the short address is below
    // a folder whose name is as short as the installed one's.
    const QTemporaryDir shortRoot(QStringLiteral("/tmp/qXXXXXX"));
    ASSERT_TRUE(shortRoot.isValid());
    const struct {
        const char* label;
        QString document;
        bool shortened;
    } rows[] = {
        {"short", shortRoot.filePath(QStringLiteral("doc/README.ja.md")), false},
        {"too_wide",
         box.Path(QStringLiteral("share/doc/") + QString(120, u'd') +
                  QStringLiteral("/ドキュメント 100% #1/README.ja.md")),
         true},
    };
    for (const auto& row : rows) {
        const QString& document = row.document;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(document).path())) << row.label;
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("# Quillet\n") > 0) << row.label;
        file.close();
        TVersionForm form;
        // The wide row has a percent sign and a hash in its folder name. Encoded, they are %25 and
        // %23; a bare hash would begin a fragment and cut the path short.
        form.SetAddress(QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded));
        const QString shown = form.LblURL->text();
        EXPECT_LE(QFontMetrics(form.LblURL->font()).horizontalAdvance(shown), 298) << row.label;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("file:///"))) << row.label;
        EXPECT_EQ(shown.contains(u'…'), row.shortened) << row.label << ": " << shown.toStdString();
        // Together with the check of the start, this pins the ellipsis to the middle: both the
        // scheme and the file name have to survive.
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/README.ja.md")))
            << row.label << ": " << shown.toStdString();
        Click(form.LblURL, QPoint(20, 8));
        // The reader is a separate process, so its record can appear some time after the click
        // returns.
        const std::optional<HandlerRun> run = box.WaitForRun(QStringLiteral("reader"));
        ASSERT_TRUE(run) << row.label << ": the reader was not started";
        EXPECT_EQ(run->arguments, QStringList{document}) << row.label;
        EXPECT_TRUE(messages.isEmpty()) << row.label;
        QFile::remove(box.Path(QStringLiteral("records/reader.done"))); // the next row's run
    }
}

TEST_F(VersionFormTest, IsCentredOnTheScreenEveryTimeItIsShown) {
    TVersionForm form;
    for (int round = 0; round < 2; ++round) {
        form.show();
        const QPoint centre = form.screen()->availableGeometry().center();
        // Allows two pixels in all, across and down together, for rounding when sizes are odd.
        EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 2) << round;
        form.hide();
        // Moves the hidden window to the corner, so the second round passes only if showing it
        // centres it again.
        form.move(0, 0);
    }
}

} // namespace
} // namespace quillet
