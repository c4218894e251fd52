// Where slot controls go, how the area is cleared, and the cards' layout.

#include "support/FormFixture.h"

#include "preview/FileInfo.h"

#include <QFile>

using namespace quillet;

namespace {

// Pins down where the form puts its preview controls and what its cards say, on a preview area of
// 378 x 270. Slots 0 to 3 are the quarters, left to right and then top to bottom, and -1 is the
// whole area. The slot also indexes the arrays of controls, so a test fills a slot and reads back
// the control with that index. Further tests cover clearing the area, the stacking order and a
// media player whose window is gone.
class Slots : public FormFixture {};

} // namespace

TEST_F(Slots, QuartersOfThePreviewArea) {
    // The figures in these tests rest on this size: half of it gives quarters of 189 x 135.
    ASSERT_EQ(form->Panel1->size(), QSize(378, 270));
    const QRect expected[] = {
        {0, 0, 189, 135}, {189, 0, 189, 135}, {0, 135, 189, 135}, {189, 135, 189, 135}};
    for (int slot = 0; slot < 4; ++slot) {
        form->PlaceInSlot(form->AImgPreview[slot], slot);
        EXPECT_EQ(form->AImgPreview[slot]->geometry(), expected[slot]) << "slot " << slot;
        EXPECT_EQ(GetAlign(form->AImgPreview[slot]), TAlign::None);
    }
}

TEST_F(Slots, OddSizesLeaveOnePixelUncovered) {
    form->Panel1->resize(377, 271);
    form->PlaceInSlot(form->ARichEditPreview[3], 3);
    // Halves are rounded down: 377 / 2 = 188 and 271 / 2 = 135. Slot 3 therefore ends at column
    // 375 and row 269, which leaves column 376 and row 270 free.
    EXPECT_EQ(form->ARichEditPreview[3]->geometry(), QRect(188, 135, 188, 135));
}

TEST_F(Slots, WholeAreaFollowsLaterResizes) {
    form->PlaceInSlot(form->ARichEditPreview[0], -1);
    EXPECT_EQ(form->ARichEditPreview[0]->geometry(), QRect(0, 0, 378, 270));
    // PlaceInSlot is not called again: the control has to follow the panel by itself.
    form->Panel1->resize(500, 300);
    EXPECT_EQ(form->ARichEditPreview[0]->geometry(), QRect(0, 0, 500, 300));
}

TEST_F(Slots, HideAllPreviewsHidesAndParksEverything) {
    // These controls are shown first, so that the checks below cannot pass merely because a
    // control was hidden all along.
    for (int i = 0; i < 4; ++i) {
        form->AImgPreview[i]->show();
        form->ARichEditPreview[i]->LoadPlainText(QStringLiteral("text"));
        form->ARichEditPreview[i]->show();
        form->APanelPreview[i]->show();
        form->APanelForDir[i]->show();
    }
    form->ImgIcon->show();
    form->HideAllPreviews();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(form->AImgPreview[i]->isHidden());
        EXPECT_FALSE(form->AImgPreview[i]->HasPicture());
        EXPECT_TRUE(form->ARichEditPreview[i]->isHidden());
        EXPECT_TRUE(form->ARichEditPreview[i]->Text().isEmpty());
        EXPECT_TRUE(form->APanelPreview[i]->isHidden());
        // Parked 5 pixels beyond the right edge of the area, at x = 383, where the panel would
        // clip it even if it were shown.
        EXPECT_EQ(form->APanelPreview[i]->x(), 378 + 5);
        EXPECT_EQ(form->AWebBrowserPreview[i]->LocationURL(), QStringLiteral("about:blank"));
        EXPECT_GE(form->AWebBrowserPreview[i]->ReadyState(), 3);
        EXPECT_TRUE(form->APanelForDir[i]->isHidden());
    }
    EXPECT_TRUE(form->Label1->isHidden());
    EXPECT_TRUE(form->ImgIcon->isHidden());
}

TEST_F(Slots, CannotPreviewTexts) {
    // A text that is passed in goes on the label as it is, without an icon. With an empty text the
    // method chooses: the card of SelectedItem if that is an existing file, otherwise a fixed
    // sentence.
    form->ShowCannotPreview(QStringLiteral("プレビュー表示中..."));
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("プレビュー表示中..."));
    EXPECT_TRUE(form->ImgIcon->isHidden());

    form->SelectedItem.clear();
    form->ShowCannotPreview(QString());
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("プレビューは表示できません。"));
    EXPECT_TRUE(form->ImgIcon->isHidden());

    form->SelectedItem = tmp.path(); // a folder is not an existing file
    form->ShowCannotPreview(QString());
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("プレビューは表示できません。"));
}

TEST_F(Slots, SingleCardCentresLabelWithIconAbove) {
    // Japanese text can break between characters, so this long name wraps and the caption stays
    // exactly what BuildFileInfoText returns, with nothing elided.
    const QString file =
        MakeFile(QStringLiteral("とても長い名前のファイル").repeated(4) + QStringLiteral(".xyz"));
    form->SelectedItem = file;
    form->ShowCannotPreview(QString());
    EXPECT_EQ(form->Label1->Caption(), BuildFileInfoText(file));
    EXPECT_EQ(form->Label1->width(), 378);
    EXPECT_EQ(form->Label1->x(), 0);
    // The label's height depends on the font and the number of lines, so the expected position is
    // worked out from it rather than fixed.
    EXPECT_EQ(form->Label1->y(), (270 - form->Label1->height()) / 2);
    ASSERT_FALSE(form->ImgIcon->isHidden());
    EXPECT_EQ(form->ImgIcon->size(), QSize(32, 32));
    EXPECT_EQ(form->ImgIcon->x(), (378 - 32) / 2);
    // The icon's lower edge is 5 pixels above the label, so the icon moves up as the caption
    // grows.
    EXPECT_EQ(form->ImgIcon->y(), form->Label1->y() - 32 - 5);
}

TEST_F(Slots, QuarterInfoCardLayout) {
    // 2560 bytes are 2.5 KB, and the caption is expected to say 3 KB, so the size must not be cut
    // down to 2.
    const QString file = MakeFile(QStringLiteral("card.xyz"), QByteArray(2560, 'x'));
    form->ShowInfoCard(file, 3);
    TPanel* card = form->APanelForDir[3];
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(card->geometry(), QRect(189, 135, 189, 135));
    EXPECT_EQ(form->AImgIconForDir[3]->geometry(), QRect(3, 3, 32, 32));
    // The icon ends at 3 + 32 = 35, and the label starts 5 pixels below it.
    EXPECT_EQ(form->ALblForDir[3]->geometry().topLeft(), QPoint(3, 40));
    // As wide as the card although it starts at x = 3, so its last 3 pixels lie outside the card.
    EXPECT_EQ(form->ALblForDir[3]->width(), 189);
    EXPECT_TRUE(form->ALblForDir[3]->Caption().contains(QStringLiteral("サイズ: 3 KB")));
    EXPECT_TRUE(form->ABtnPlay[3]->isHidden());
}

// A name without blanks cannot wrap: it is shortened in the middle, so that the
// kind, size and date stay in sight in the whole area and in a quarter.
TEST_F(Slots, LongNamesWithoutBlanksAreElidedInTheMiddle) {
    // 12 times 7 characters plus 9 make a name of 93 characters, too wide for one line even in the
    // whole area.
    const QString name = QStringLiteral("report_").repeated(12) + QStringLiteral("final.xyz");
    const QString file = MakeFile(name, QByteArray(2560, 'x'));
    // The caption's lines are separated by CR LF, and the name is the first of them.
    const auto nameLine = [](const QString& caption) {
        return caption.section(QStringLiteral("\r\n"), 0, 0);
    };
    form->SelectedItem = file;
    form->ShowCannotPreview(QString());
    const QString whole = form->Label1->Caption();
    EXPECT_TRUE(nameLine(whole).startsWith(QStringLiteral("report_"))) << whole.toStdString();
    EXPECT_TRUE(nameLine(whole).contains(QChar(0x2026)));
    EXPECT_TRUE(nameLine(whole).endsWith(QStringLiteral("final.xyz")));
    EXPECT_TRUE(whole.contains(QStringLiteral("\r\nサイズ: 3 KB\r\n更新日時: ")));
    // Measured with the label's own font, so the check holds whatever font is in use.
    EXPECT_LE(form->Label1->fontMetrics().horizontalAdvance(nameLine(whole)),
              form->Label1->width());

    form->ShowInfoCard(file, 1);
    TLabel* label = form->ALblForDir[1];
    const QString quarter = label->Caption();
    EXPECT_TRUE(nameLine(quarter).contains(QChar(0x2026))) << quarter.toStdString();
    // A quarter leaves less room than the whole area, so only the extension is required to survive
    // at the end.
    EXPECT_TRUE(nameLine(quarter).endsWith(QStringLiteral(".xyz")));
    // The 3 pixels taken off are the part of the label that lies beyond the card's right edge.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(nameLine(quarter)), label->width() - 3);
    // The label must end within the card's height, or the date in the last line would be clipped.
    EXPECT_LE(label->y() + label->height(), form->APanelForDir[1]->height())
        << "the last line is out of sight";

    // A short name stays whole.
    const QString shortFile = MakeFile(QStringLiteral("short.xyz"));
    form->ShowInfoCard(shortFile, 2);
    EXPECT_TRUE(ShowsQuarterCard(*form, 2, QStringLiteral("short.xyz")));
}

TEST_F(Slots, ButtonCardCentresButtonUnderTheName) {
    const QString file = MakeFile(QStringLiteral("song.mp3"));
    form->ABtnPlay[1]->setText(QStringLiteral("PLAY"));
    form->ShowButtonCard(file, 1);
    TPanel* card = form->APanelForDir[1];
    TButton* button = form->ABtnPlay[1];
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(button->size(), QSize(75, 25));
    // Relative to the card, not to the area: (189 - 75) / 2 = 57 and (135 - 25) / 2 = 55, the same
    // in whichever quarter the card stands.
    EXPECT_EQ(button->pos(), QPoint((189 - 75) / 2, (135 - 25) / 2));
    EXPECT_EQ(form->ALblForDir[1]->Caption(), QStringLiteral("song.mp3"));
    // The name hangs above the button with a gap of 5 pixels, so a taller label starts higher and
    // the button stays put.
    EXPECT_EQ(form->ALblForDir[1]->y(), button->y() - form->ALblForDir[1]->height() - 5);
    EXPECT_TRUE(form->AImgIconForDir[1]->isHidden());
    EXPECT_EQ(button->Tag, 1);
}

TEST_F(Slots, StackingKeepsWebPanelInFrontOfCard) {
    QWidget* panel1 = form->Panel1;
    // Qt keeps child widgets in stacking order, the later ones in front, so a higher index here
    // means nearer to the viewer.
    const QObjectList order = panel1->children();
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(order.indexOf(form->APanelPreview[i]), order.indexOf(form->APanelForDir[i]));
        EXPECT_LT(order.indexOf(form->AImgPreview[i]), order.indexOf(form->ARichEditPreview[i]));
    }
}

TEST_F(Slots, ClosingAMediaPlayerThatIsGoneChangesNothing) {
    form->MediaPlayerHWND = 0x7fffff01; // no such window
    form->CloseMediaPlayer();
    // The handle has to stay as it was, not be reset to zero, when there is no window to close.
    EXPECT_EQ(form->MediaPlayerHWND, 0x7fffff01u);
}
