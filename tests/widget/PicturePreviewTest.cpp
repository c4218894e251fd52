// Pictures in the whole area and in quarters: sizing, formats, animation, failures.

#include "support/FormFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMovie>

using namespace quillet;

namespace {

// Shows picture files in the form, through PreviewPath for the whole area or ShowFilePreview for a
// quarter, and checks the TImage control that receives them: its place and size, the pixels drawn
// in it and the movie of an animated file. Sizes are judged against an area fixed during set-up,
// where a picture appears at twice its size unless that does not fit. The tests also follow the
// state that goes with a picture, such as SelectedItem, MenuRun and ShowingPictureFile. Unreadable
// files must leave the control hidden and raise no message.
QString Fixture(const char* name) {
    return QStringLiteral(QUILLET_FIXTURES "/pictures/") + QString::fromLatin1(name);
}

class PicturePreview : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // A preview area of 376 x 268, the size the sizing examples use.
        form->SetClientSize(376, 368);
        form->FormResize();
        // Comes after FormResize, so that the panel has exactly this size whatever that call did
        // to it. A quarter is then 188 x 134.
        form->Panel1->resize(376, 268);
    }
    TImage* Image(int i = 0) const { return form->AImgPreview[i]; }

    // Where the picture lands inside its control, found from the drawn pixels.
    QRect DrawnRect(int i = 0) const {
        // A pixel counts as drawn when it is opaque, not pure white and not the window colour of
        // Panel1. A picture with a white border would therefore measure too small.
        const QImage shot = Image(i)->grab().toImage();
        // Starts out null, and uniting a null rectangle with another gives the other, so the first
        // pixel found sets the corner. With no pixel found the result stays empty.
        QRect r;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAlpha(shot.pixel(x, y)) == 255 && shot.pixel(x, y) != 0xFFFFFFFF &&
                    shot.pixelColor(x, y) != form->Panel1->palette().color(QPalette::Window))
                    r |= QRect(x, y, 1, 1);
        return r;
    }
};

} // namespace

TEST_F(PicturePreview, SizingExamples) {
    // control is the expected size of the TImage, drawn the part of it that the picture covers.
    // Twice 150 x 400 would be 300 x 800, so the control is cut to 300 x 268 and the picture
    // shrinks in proportion: 150 * 268 / 400 = 100.5, about 100 wide. The 2000 x 1000 picture is
    // limited by the width instead: 376 wide, 188 high.
    const struct {
        const char* file;
        QSize control;
        QRect drawn;
    } rows[] = {
        {"wide-100x50.png", {200, 100}, {0, 0, 200, 100}},
        {"tall-150x400.jpg", {300, 268}, {0, 0, 100, 268}},
        {"big-2000x1000.jpeg", {376, 268}, {0, 0, 376, 188}},
    };
    for (const auto& r : rows) {
        form->PreviewPath(Fixture(r.file));
        ASSERT_FALSE(Image()->isHidden()) << r.file;
        EXPECT_EQ(Image()->pos(), QPoint(0, 0)) << r.file;
        EXPECT_EQ(Image()->size(), r.control) << r.file;
        const QRect drawn = DrawnRect();
        // One pixel of tolerance, since a scaled edge can fall between two pixels.
        EXPECT_NEAR(drawn.width(), r.drawn.width(), 1) << r.file;
        EXPECT_NEAR(drawn.height(), r.drawn.height(), 1) << r.file;
        EXPECT_EQ(drawn.topLeft(), QPoint(0, 0)) << r.file;
        EXPECT_EQ(form->SelectedItem, Fixture(r.file));
        EXPECT_TRUE(form->MenuRun->isEnabled());
        EXPECT_EQ(form->ShowingPictureFile[0], Fixture(r.file));
    }
}

TEST_F(PicturePreview, EveryFormatShows) {
    // The same form takes all the files in turn, so each one also has to replace what the previous
    // one left.
    for (const char* file :
         {"wide-100x50.png", "tall-150x400.jpg", "plain-64x48.bmp", "topdown-7x5.bmp",
          "page-80x60.tif", "two-sizes.ico", "three-frames.gif", "../metafiles/inkscape-shapes.emf",
          "../metafiles/inkscape-shapes.wmf"}) {
        form->PreviewPath(Fixture(file));
        EXPECT_TRUE(Image()->HasPicture()) << file;
        EXPECT_FALSE(Image()->isHidden()) << file;
        EXPECT_EQ(Image()->toolTip(), QFileInfo(Fixture(file)).fileName());
        // HasPicture tells only that something was loaded; this tells that it was drawn.
        EXPECT_FALSE(DrawnRect().isEmpty()) << file;
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PicturePreview, ExtensionsInAnyLetterCase) {
    for (const auto& [fixture, name] :
         {std::pair{"tall-150x400.jpg", "Photo.JPEG"}, std::pair{"three-frames.gif", "anim.GIF"}}) {
        const QString copy = Tmp(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(Fixture(fixture), copy));
        form->PreviewPath(copy);
        EXPECT_TRUE(Image()->HasPicture()) << name;
        // The GIF must have a movie and the JPEG must have none. endsWith is case-sensitive, which
        // suits the upper-case name in the table.
        EXPECT_EQ(Image()->Movie() != nullptr, QByteArray(name).endsWith("GIF")) << name;
    }
}

// A top-down bitmap reports its height negative before it is decoded; it shows
// at twice its real size with its first stored row on top, and the whole area
// offers it to its program.
TEST_F(PicturePreview, ATopDownBitmapShowsTheRightWayUp) {
    const QString path = Fixture("topdown-7x5.bmp");
    // The first pixel of each row from the top: red, green, blue, yellow, magenta. Read upside
    // down, magenta would come first.
    const QRgb rows[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};
    // slot is what the form is asked for, image the index of the control that shows it: the whole
    // area, -1, uses control 0. Slot 1 starts at 376 / 2 = 188.
    const struct {
        int slot, image;
        QPoint at;
    } places[] = {{-1, 0, {0, 0}}, {1, 1, {188, 0}}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.slot);
        // Switched off before each pass; otherwise the quarter would inherit the enabled state
        // that the whole-area pass left behind.
        form->MenuRun->setEnabled(false);
        if (place.slot == -1)
            form->PreviewPath(path);
        else
            form->ShowFilePreview(path, place.slot, true);
        ASSERT_FALSE(Image(place.image)->isHidden());
        EXPECT_EQ(Image(place.image)->pos(), place.at);
        EXPECT_EQ(Image(place.image)->size(), QSize(14, 10));
        EXPECT_EQ(DrawnRect(place.image), QRect(0, 0, 14, 10));
        const QImage picture = Image(place.image)->Picture().toImage();
        ASSERT_EQ(picture.size(), QSize(7, 5));
        for (int y = 0; y < 5; ++y) {
            EXPECT_EQ(picture.pixel(0, y), rows[y]) << "row " << y;
            // The last column is black in every row, so a mirrored or shifted row would show up as
            // well.
            EXPECT_EQ(picture.pixel(6, y), 0xFF000000) << "row " << y;
        }
        EXPECT_EQ(form->ShowingPictureFile[place.image], path);
        EXPECT_EQ(form->MenuRun->isEnabled(), place.slot == -1);
    }
    EXPECT_EQ(form->SelectedItem, path);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PicturePreview, IconShowsItsLargestImage) {
    form->PreviewPath(Fixture("two-sizes.ico"));
    EXPECT_EQ(Image()->size(), QSize(96, 96)) << "twice 48, not twice 16";
    // The size alone could also come from the small image enlarged; the colour tells which image
    // was drawn.
    EXPECT_EQ(Image()->grab().toImage().pixelColor(10, 10), QColor(Qt::green));
}

TEST_F(PicturePreview, AnimationPlaysItsFrames) {
    form->PreviewPath(Fixture("three-frames.gif"));
    ASSERT_NE(Image()->Movie(), nullptr);
    EXPECT_EQ(Image()->size(), QSize(8, 4));
    // A set, so that frames repeated by a looping animation count once.
    QSet<int> seen;
    QDeadlineTimer deadline(5000);
    while (seen.size() < 3 && !deadline.hasExpired()) {
        seen.insert(Image()->Movie()->currentFrameNumber());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(PicturePreview, AnimationKeepsPlayingWhileOtherQuartersFill) {
    form->ShowFilePreview(Fixture("three-frames.gif"), 0, true);
    form->ShowFilePreview(Fixture("wide-100x50.png"), 1, true);
    form->ShowFilePreview(Fixture("plain-64x48.bmp"), 2, true);
    ASSERT_NE(Image(0)->Movie(), nullptr);
    // Filling the other quarters must neither replace nor stop the movie in quarter 0.
    EXPECT_EQ(Image(0)->Movie()->state(), QMovie::Running);
    EXPECT_EQ(Image(1)->pos(), QPoint(188, 0));
    EXPECT_FALSE(Image(2)->isHidden());
}

TEST_F(PicturePreview, UnreadablePicturesLeaveAnEmptyAreaSilently) {
    QFile real(Fixture("tall-150x400.jpg"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray jpeg = real.readAll();
    // Each name has a picture extension, so it is the content that has to be found unreadable. The
    // cut JPEG keeps the first 20 bytes of a real one and so begins like a valid file.
    const struct {
        const char* name;
        QByteArray content;
    } bad[] = {
        {"text.png", "this is not a picture"},
        {"empty.gif", ""},
        {"cut.jpg", jpeg.left(20)},
        {"huge.png",
         QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000"
                             "00000000")},
        {"garbage.wmf", QByteArray(64, '\x55')},
        {"garbage.emf", QByteArray(200, '\x01')},
    };
    for (const auto& b : bad) {
        // Menu and selection are set to the opposite of what is expected, so that each pass proves
        // that PreviewPath itself reset them.
        form->MenuRun->setEnabled(true);
        form->SelectedItem = QStringLiteral("/before");
        form->PreviewPath(MakeFile(QString::fromLatin1(b.name), b.content));
        EXPECT_TRUE(Image()->isHidden()) << b.name;
        EXPECT_TRUE(form->Label1->isHidden()) << b.name;
        EXPECT_TRUE(form->SelectedItem.isEmpty()) << b.name;
        EXPECT_FALSE(form->MenuRun->isEnabled()) << b.name;
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PicturePreview, AnUnreadableQuarterLeavesTheOthers) {
    form->ShowFilePreview(Fixture("wide-100x50.png"), 0, true);
    // In the whole area an unreadable file clears SelectedItem; in a quarter the selection must
    // survive.
    form->SelectedItem = QStringLiteral("/folder");
    form->ShowFilePreview(MakeFile(QStringLiteral("bad.png"), "nope"), 1, true);
    EXPECT_FALSE(Image(0)->isHidden());
    EXPECT_TRUE(Image(1)->isHidden());
    EXPECT_EQ(form->SelectedItem, QStringLiteral("/folder"));
}
