// The resize handler: the settle wait, the minimum size, the flags that stop it,
// and where each shown preview goes for the new size.

#include "support/FormFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QTimer>

using namespace quillet;

namespace {

// Counts finished layouts through the form's LaidOut signal, so a test can tell a handler that ran
// to its end from one that stopped early. The expected numbers rest on a starting client area of
// 378 by 370 and a 100 pixel file name panel, which leaves 270 for Panel1.
class Layout : public FormFixture {
protected:
    // After the first idle event, with the layouts counted.
    void StartCounting() {
        StartWith(QString());
        // Connected after StartWith, so a layout during the start is not counted and every test
        // begins at zero.
        QObject::connect(form.get(), &TQuilletMainForm::LaidOut, [this] { ++layouts; });
    }
    // Resizes the client area; the handler runs and settles inside this call.
    void ResizeClient(int width, int height) {
        // The form's own height includes the menu bar, so its height is added to give the client
        // area exactly the size asked for.
        form->resize(width, height + form->menuBar()->height());
    }
    // Slots run left to right, then down: 0 and 1 on top, 2 and 3 below. It reads the present size
    // of Panel1, so call it after the resize under test. With Panel1 at 460 by 300, slot 3 is at
    // (230, 150) and 230 by 150 in size.
    QRect Quarter(int slot) const {
        const int w = form->Panel1->width() / 2;
        const int h = form->Panel1->height() / 2;
        return {w * (slot % 2), h * (slot / 2), w, h};
    }
    // QImage picks the file format from the name's suffix, so the name needs one that Qt can
    // write.
    QString MakePicture(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = Tmp(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Runs on through a whole test and is never reset: compare with an earlier value or with the
    // running total.
    int layouts = 0;
};

} // namespace

TEST_F(Layout, TooSmallClientAreaSnapsBackAfterTheWait) {
    StartCounting();
    const struct {
        const char* name;
        QSize asked;
        QSize kept;
    } rows[] = {
        {"narrow", {150, 400}, {200, 400}},
        {"low", {420, 250}, {420, 300}},
        {"both", {120, 120}, {200, 300}},
        {"large enough", {260, 330}, {260, 330}},
    };
    // Width and height are raised separately, to at least 200 and 300. The row asking for 120 by
    // 120 ends at 200 by 300, which leaves Panel1 200 by 200.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = layouts;
        ResizeClient(row.asked.width(), row.asked.height());
        EXPECT_EQ(QSize(form->ClientWidth(), form->ClientHeight()), row.kept);
        EXPECT_EQ(form->Panel1->size(), QSize(row.kept.width(), row.kept.height() - 100));
        EXPECT_EQ(form->PanelFileNameList->height(), 100);
        // A flag left set would stop the next row's resize, as the OwnResize case below shows.
        EXPECT_FALSE(form->FormResizing);
        EXPECT_EQ(layouts, before + 1) << "the handler's own resizes lay nothing out";
    }
}

TEST_F(Layout, StartUpOnlyFitsThePreviewAreaHeight) {
    ASSERT_TRUE(form->IsStart);
    // Connected by hand, since StartCounting would bring the first idle event and end the state
    // this test needs.
    QObject::connect(form.get(), &TQuilletMainForm::LaidOut, [this] { ++layouts; });
    ResizeClient(150, 250);
    EXPECT_EQ(QSize(form->ClientWidth(), form->ClientHeight()), QSize(150, 250))
        << "no minimum before the first idle event";
    // The 250 asked for less the 100 of the file name panel: this fit is made even during the
    // start.
    EXPECT_EQ(form->Panel1->height(), 150);
    EXPECT_EQ(form->Label1->width(), 378) << "Label1 keeps its place";
    EXPECT_EQ(layouts, 0);
}

struct StopCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    // Brings the window into the state and resizes it.
    void (*resize)(TQuilletMainForm&);
};

class LayoutStopped : public Layout, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LayoutStopped, NothingIsPlacedOrFitted) {
    StartCounting();
    GetParam().resize(*form);
    // Guards the checks below, which would also pass if no resize had happened. 370 is the client
    // height before it.
    EXPECT_NE(form->ClientHeight(), 370) << "the window was resized";
    EXPECT_EQ(form->Panel1->height(), 270);
    EXPECT_EQ(form->Label1->width(), 378);
    EXPECT_EQ(layouts, 0);
    EXPECT_FALSE(form->IsMinimized);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutStopped,
                         ::testing::Values(StopCase{"PreviewBeingBuilt",
                                                    [](TQuilletMainForm& f) {
                                                        // Set before the resize because the handler runs
                                                        // inside that call. This resize sets the whole form,
                                                        // menu bar included, so the client area ends lower
                                                        // than 250.
                                                        f.PreviewShowing = true;
                                                        f.resize(150, 250);
                                                    }},
                                           StopCase{"OwnResize",
                                                    [](TQuilletMainForm& f) {
                                                        f.FormResizing = true;
                                                        f.resize(150, 250);
                                                    }}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// Some window managers maximise the window although it asks for no maximise
// box: the maximised window is laid out like any other size, and so is the
// window put back to its size.
TEST_F(Layout, MaximisedWindowIsLaidOutLikeAnyResize) {
    StartCounting();
    // The count is the running total since StartCounting. A failed ASSERT leaves only this lambda,
    // and the test goes on after it.
    const auto expectLaidOut = [this](int count) {
        const QDeadlineTimer deadline(10000);
        // The window system may deliver the new size later, so events are pumped until the layout
        // comes or ten seconds pass.
        while (layouts < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(layouts, count);
        const QSize area(form->ClientWidth(), form->ClientHeight() - 100);
        EXPECT_EQ(form->Panel1->size(), area);
        EXPECT_EQ(form->Label1->width(), area.width());
        EXPECT_EQ(form->Label1->pos(), QPoint(0, (area.height() - form->Label1->height()) / 2));
    };
    form->showMaximized();
    expectLaidOut(1);
    ASSERT_TRUE(form->isMaximized());
    EXPECT_GT(form->ClientWidth(), 378) << "the window was resized";
    form->showNormal();
    expectLaidOut(2);
    EXPECT_EQ(form->ClientWidth(), 378);
}

TEST_F(Layout, FirstResizeAfterARestoreOnlyClearsTheMinimisedFlag) {
    StartCounting();
    form->showMinimized();
    form->FormResize(); // the event that minimising raises
    EXPECT_TRUE(form->IsMinimized);
    form->showNormal();
    // Below the minimum on purpose: the width staying at 150 shows that this call skipped the snap
    // back as well as the layout.
    ResizeClient(150, 250);
    EXPECT_FALSE(form->IsMinimized);
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(form->Label1->width(), 378);
    EXPECT_EQ(form->ClientWidth(), 150);

    // The flag is now clear, so the same kind of resize is handled in full and 160 by 260 grows to
    // 200 by 300.
    ResizeClient(160, 260);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(QSize(form->ClientWidth(), form->ClientHeight()), QSize(200, 300));
    EXPECT_EQ(form->Label1->width(), 200);
}

TEST_F(Layout, UsageHintAndIconAreCentredAgain) {
    StartCounting();
    form->SelectedItem = MakeFile(QStringLiteral("a rather long file name for wrapping.xyz"));
    form->ShowCannotPreview(QString());
    ASSERT_FALSE(form->ImgIcon->isHidden());
    const int heightAt378 = form->Label1->height();

    ResizeClient(230, 520);
    ASSERT_EQ(form->Panel1->size(), QSize(230, 420));
    TLabel* label = form->Label1;
    EXPECT_EQ(label->width(), 230);
    EXPECT_GT(label->height(), heightAt378) << "the text wraps at the new width";
    EXPECT_EQ(label->x(), 0);
    EXPECT_EQ(label->y(), (420 - label->height()) / 2);
    // The 32 pixel icon is centred by itself at x = 99 and ends 5 pixels above the label, so it
    // moves whenever the label's wrapped height changes.
    EXPECT_EQ(form->ImgIcon->pos(), QPoint((230 - 32) / 2, label->y() - 32 - 5));
}

TEST_F(Layout, CardsAreLaidOutInTheirQuarters) {
    StartCounting();
    form->Is4FilesShowing = true;
    form->ShowInfoCard(MakeFile(QStringLiteral("info.xyz"), QByteArray(2560, 'x')), 3);
    form->ShowButtonCard(MakeFile(QStringLiteral("song.mp3")), 1);

    ResizeClient(500, 420);
    ASSERT_EQ(form->Panel1->size(), QSize(500, 320));
    EXPECT_EQ(form->APanelForDir[3]->geometry(), QRect(250, 160, 250, 160));
    EXPECT_EQ(form->AImgIconForDir[3]->geometry(), QRect(3, 3, 32, 32));
    EXPECT_EQ(form->ALblForDir[3]->geometry().topLeft(), QPoint(3, 40));
    EXPECT_EQ(form->ALblForDir[3]->width(), 250);

    EXPECT_EQ(form->APanelForDir[1]->geometry(), QRect(250, 0, 250, 160));
    const TButton* button = form->ABtnPlay[1];
    const TLabel* name = form->ALblForDir[1];
    // The 75 by 25 button is centred in the 250 by 160 quarter, at (87, 67) after integer
    // division; the name sits 5 pixels above it.
    EXPECT_EQ(button->pos(), QPoint((250 - 75) / 2, (160 - 25) / 2));
    EXPECT_EQ(name->pos(), QPoint((250 - name->width()) / 2, button->y() - name->height() - 5));
}

TEST_F(Layout, TextViewsAndWebPanelsFollowSlotZero) {
    StartCounting();
    // Quarter layout: every control of a kind is placed in its quarter.
    for (int slot : {0, 2}) {
        form->PlaceInSlot(form->ARichEditPreview[slot], slot);
        form->ARichEditPreview[slot]->show();
    }
    for (int slot : {0, 3}) {
        form->PlaceInSlot(form->APanelPreview[slot], slot);
        form->APanelPreview[slot]->show();
    }
    ResizeClient(460, 400);
    for (int slot : {0, 2})
        EXPECT_EQ(form->ARichEditPreview[slot]->geometry(), Quarter(slot)) << slot;
    for (int slot : {0, 3})
        EXPECT_EQ(form->APanelPreview[slot]->geometry(), Quarter(slot)) << slot;
    EXPECT_EQ(form->APanelPreview[1]->x(), 460 + 5) << "hidden web panels are parked";
    EXPECT_EQ(GetAlign(form->APanelPreview[1]), TAlign::None);

    // Single mode: slot 0 fills the area, and no other control of its kind moves.
    form->PlaceInSlot(form->ARichEditPreview[0], -1);
    form->PlaceInSlot(form->APanelPreview[0], -1);
    const QRect richBefore = form->ARichEditPreview[2]->geometry();
    const QRect webBefore = form->APanelPreview[3]->geometry();
    ResizeClient(520, 380);
    const QRect area(0, 0, 520, 280);
    EXPECT_EQ(form->ARichEditPreview[0]->geometry(), area);
    EXPECT_EQ(form->APanelPreview[0]->geometry(), area);
    EXPECT_EQ(form->ARichEditPreview[2]->geometry(), richBefore);
    EXPECT_EQ(form->APanelPreview[3]->geometry(), webBefore);
    EXPECT_EQ(layouts, 2);
}

TEST_F(Layout, OnlyTheInnermostOfNestedResizesLaysOut) {
    StartCounting();
    // The second size arrives while the first one is still settling.
    QTimer::singleShot(0, form.get(), [this] { ResizeClient(420, 330); });
    ResizeClient(150, 250);
    // The outer call must drop its own 150 by 250 when it resumes: acting on it would snap the
    // window to 200 by 300 or count a second layout.
    EXPECT_EQ(QSize(form->ClientWidth(), form->ClientHeight()), QSize(420, 330));
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(form->Label1->width(), 420);
    EXPECT_EQ(form->Panel1->height(), 230);
}

TEST_F(Layout, PicturesArePlacedAndDrawnAgain) {
    StartCounting();
    const QString file = MakePicture(QStringLiteral("wide.png"), {400, 200});
    form->Is4FilesShowing = true;
    form->ShowPicturePreview(file, 2);
    ASSERT_FALSE(form->AImgPreview[2]->isHidden());

    ResizeClient(600, 500);
    // Panel1 is 600 by 400, so slot 2 is the 300 by 200 quarter at the lower left. The control
    // fills it, while the 400 by 200 picture is scaled by 0.75 to 300 by 150.
    EXPECT_EQ(form->AImgPreview[2]->geometry(), QRect(0, 200, 300, 200));
    EXPECT_EQ(form->AImgPreview[2]->Picture().size(), QSize(300, 150));
    EXPECT_EQ(form->AImgPreview[2]->File(), file);
}

TEST_F(Layout, APictureDeletedSinceItWasShownEndsTheLayoutWithAnError) {
    StartCounting();
    const QString file = MakePicture(QStringLiteral("gone.png"), {400, 200});
    form->Is4FilesShowing = true;
    form->ShowPicturePreview(file, 0);
    form->ShowInfoCard(MakeFile(QStringLiteral("info.xyz")), 3);
    const QRect cardBefore = form->APanelForDir[3]->geometry();
    // The layout draws the picture from its file again, so removing the file makes the next resize
    // fail partway.
    ASSERT_TRUE(QFile::remove(file));

    ResizeClient(600, 500);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(file)) << errors[0].toStdString();
    EXPECT_EQ(form->APanelForDir[3]->geometry(), cardBefore) << "the rest is skipped";
    EXPECT_EQ(layouts, 0);
    // Called directly, the handler lets the exception out to its caller; during the resize above
    // the same failure was reported in errors instead.
    EXPECT_THROW(form->FormResize(), std::exception);
}
