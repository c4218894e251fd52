// The four preview slots: their controls, where each goes, and clearing the area.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/MessageBox.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/FileInfo.h"
#include "shell/UsageHint.h"

#include <QCoreApplication>

namespace quillet {

namespace {

constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int LabelGap = 5;
// Longest wait for a web view to blank before the area is cleared anyway.
constexpr int BlankTimeoutMs = 2000;
constexpr int BlankStepMs = 10;

// The width a label's text has when the label is Width wide.
int TextRoom(const TLabel* label, int width) {
    const QMargins m = label->contentsMargins();
    // Margins count on both sides, and the floor of 1 keeps the result positive: width 200 with no
    // contents margins and a margin of 4 gives 192.
    return qMax(1, width - m.left() - m.right() - 2 * label->margin());
}

} // namespace

// Slot 0 keeps the designed names and is also reached through the members without an index; slots
// 1 to 3 get names such as "AImgPreview2". A slot's parts are children of Panel1, directly or
// through its panels, so PlaceInSlot's coordinates count from Panel1's corner.
void TQuilletMainForm::BuildSlots() {
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i);
        auto* picture = new TImage(Panel1);
        picture->SetStretch(true);
        picture->SetProportional(true);
        picture->hide();

        auto* rich = new TRichEdit(Panel1);
        rich->setFont(DesignFont(i == 0 ? 13 : 11));
        rich->SetBackgroundColour(clInfoBk);
        rich->hide();

        auto* webPanel = new TPanel(Panel1);
        webPanel->hide();
        auto* web = new TWebBrowser(webPanel);
        SetAlign(web, TAlign::Client);

        auto* card = new TPanel(Panel1);
        card->setFont(DesignFont(12, true));
        SetFontColour(card, clPurple);
        card->SetCaptionAlignment(Qt::AlignHCenter | Qt::AlignTop);
        card->hide();

        auto* cardLabel = new TLabel(card);
        cardLabel->setFont(card->font());
        SetFontColour(cardLabel, clPurple);
        cardLabel->SetWordWrap(true);

        auto* cardIcon = new TImage(card);
        cardIcon->resize(32, 32);
        cardIcon->SetAutoSize(true);

        auto* button = new TButton(card);
        button->setText(QStringLiteral("PLAY"));
        button->resize(ButtonWidth, ButtonHeight);
        // The Tag takes the slot number back to SlotButtonClick, which uses it as an array index.
        button->Tag = i;
        connect(button, &QPushButton::clicked, this, [this, button] { SlotButtonClick(button); });

        const bool designed = i == 0;
        picture->setObjectName(designed ? QStringLiteral("ImgPreview") : "AImgPreview" + n);
        rich->setObjectName(designed ? QStringLiteral("RichEditPreview") : "ARichEditPreview" + n);
        webPanel->setObjectName(designed ? QStringLiteral("PanelPreview") : "APanelPreview" + n);
        web->setObjectName(designed ? QStringLiteral("WebBrowserPreview")
                                    : "AWebBrowserPreview" + n);
        card->setObjectName(designed ? QStringLiteral("PanelForDir") : "APanelForDir" + n);
        cardLabel->setObjectName(designed ? QStringLiteral("LblForDir") : "ALblForDir" + n);
        cardIcon->setObjectName(designed ? QStringLiteral("ImgIconForDir") : "AImgIconForDir" + n);
        button->setObjectName(designed ? QStringLiteral("BtnPlay") : "ABtnPlay" + n);

        AImgPreview[i] = picture;
        ARichEditPreview[i] = rich;
        APanelPreview[i] = webPanel;
        AWebBrowserPreview[i] = web;
        APanelForDir[i] = card;
        ALblForDir[i] = cardLabel;
        AImgIconForDir[i] = cardIcon;
        ABtnPlay[i] = button;
    }
    ImgPreview = AImgPreview[0];
    RichEditPreview = ARichEditPreview[0];
    PanelPreview = APanelPreview[0];
    WebBrowserPreview = AWebBrowserPreview[0];
    PanelForDir = APanelForDir[0];
    LblForDir = ALblForDir[0];
    ImgIconForDir = AImgIconForDir[0];
    BtnPlay = ABtnPlay[0];

    // Pictures lie beneath everything; a slot's web panel lies in front of its card.
    for (int i = 0; i < 4; ++i) {
        AImgPreview[i]->lower();
        APanelForDir[i]->raise();
        APanelPreview[i]->raise();
    }
    // Raised last, so that the message and its icon lie above the slots' cards and web panels.
    Label1->raise();
    ImgIcon->raise();
}

// A negative slot fills the whole area; 0 to 3 are its quarters, row by row. In an area of 801 by
// 600, slot 3 gets x 400, y 300 and a size of 400 by 300; integer division leaves the odd pixel
// unused.
void TQuilletMainForm::PlaceInSlot(QWidget* control, int slot) {
    const int w = Panel1->width();
    const int h = Panel1->height();
    if (slot < 0) {
        SetAlign(control, TAlign::Client);
        control->setGeometry(0, 0, w, h);
        return;
    }
    // Drops the Client alignment that an earlier whole-area preview may have set on this control.
    SetAlign(control, TAlign::None);
    control->setGeometry((w / 2) * (slot % 2), (h / 2) * (slot / 2), w / 2, h / 2);
}

// Events are processed during the wait, so other handlers can run before this returns.
// HideAllPreviews calls it for four views in turn, which bounds the waits at about 8 seconds
// together.
void TQuilletMainForm::BlankWebView(TWebBrowser* view) {
    view->Navigate(QUrl(QStringLiteral("about:blank")));
    WaitForWebView(view, BlankTimeoutMs, BlankStepMs);
}

// Pictures, texts and web pages are emptied as well as hidden. Cards are just hidden and keep
// their old caption, icon and button, so ShowButtonCard and ShowInfoCard must set or hide each of
// these themselves.
void TQuilletMainForm::HideAllPreviews() {
    const int w = Panel1->width();
    for (int i = 0; i < 4; ++i) {
        SetAlign(AImgPreview[i], TAlign::None);
        AImgPreview[i]->ClearPicture();
        AImgPreview[i]->hide();
        SetAlign(ARichEditPreview[i], TAlign::None);
        ARichEditPreview[i]->Clear();
        ARichEditPreview[i]->hide();
        BlankWebView(AWebBrowserPreview[i]);
        SetAlign(APanelPreview[i], TAlign::None);
        // Parks the panel just past the right edge, at x 805 for a width of 800; PlaceInSlot
        // brings it back before the next use.
        APanelPreview[i]->move(w + 5, APanelPreview[i]->y());
        APanelPreview[i]->hide();
        APanelForDir[i]->hide();
    }
    QCoreApplication::processEvents();
    Label1->hide();
    ImgIcon->hide();
}

// Call this after the caption is set: the fitted size decides the position.
void TQuilletMainForm::CenterLabel1() {
    Label1->FitToWidth(Panel1->width());
    Label1->move((Panel1->width() - Label1->width()) / 2,
                 (Panel1->height() - Label1->height()) / 2);
}

// A given text wins; without one, the selected file's details and icon are shown if it exists,
// else the standard message. The hold lasts until the return, so it spans the clearing and the new
// layout.
void TQuilletMainForm::ShowCannotPreview(const QString& text) {
    const PaintHold::Scope hold = HoldPreviewArea();
    HideAllPreviews();
    Label1->setAlignment(Qt::AlignCenter);
    if (!text.isEmpty()) {
        Label1->SetCaption(text);
        ImgIcon->hide();
    } else if (!SelectedItem.isEmpty() && IsExistingFile(SelectedItem)) {
        // The whole area has room for a name over several lines.
        Label1->SetCaption(FitNameLine(BuildFileInfoText(SelectedItem), Label1->font(),
                                       TextRoom(Label1, Panel1->width()), 0));
        ImgIcon->SetPicture(FileLargeIcon(SelectedItem));
        ImgIcon->show();
    } else {
        Label1->SetCaption(QString::fromUtf16(CannotPreviewText));
        ImgIcon->hide();
    }
    Label1->show();
    CenterLabel1();
    ActivateMainWindow();
    // The icon stands on the label, so this must follow CenterLabel1: a label at y 300 puts a 32
    // pixel high icon at 263.
    if (ImgIcon->isVisible())
        ImgIcon->move((Panel1->width() - ImgIcon->width()) / 2,
                      Label1->y() - ImgIcon->height() - LabelGap);
}

// The close request is posted and not waited for. Clearing the handle with it keeps a later call
// from addressing the same window again.
void TQuilletMainForm::CloseMediaPlayer() {
    if (IsWindow(MediaPlayerHWND)) {
        PostCloseWindow(MediaPlayerHWND);
        MediaPlayerHWND = 0;
    }
}

// The hold lasts as long as the returned Scope, so callers keep it in a local variable. Holds can
// nest: ShowWebPreview has one when it calls ShowButtonCard, which takes another.
PaintHold::Scope TQuilletMainForm::HoldPreviewArea() {
    return previewHold_.Hold(Panel1);
}

// Run for a whole-area preview and for slot 0, but not for slots 1 to 3. Slot 0 must therefore be
// filled first, or it would wipe the others.
void TQuilletMainForm::ClearingStep() {
    if (!IsMediaPlayerShowing)
        CloseMediaPlayer();
    HideAllPreviews();
}

// The slot must be 0 to 3, as it indexes the arrays unchecked. The caller sets the button's text
// and SVFileName beforehand, since SlotButtonClick acts on both.
void TQuilletMainForm::ShowButtonCard(const QString& path, int slot) {
    const PaintHold::Scope hold = HoldPreviewArea();
    if (slot == 0)
        ClearingStep();
    TPanel* card = APanelForDir[slot];
    PlaceInSlot(card, slot);
    card->show();
    TButton* button = ABtnPlay[slot];
    button->move((card->width() - button->width()) / 2, (card->height() - button->height()) / 2);
    button->show();
    TLabel* label = ALblForDir[slot];
    label->SetCaption(DisplayName(ExtractFileName(path)));
    label->move((card->width() - label->width()) / 2, button->y() - label->height() - LabelGap);
    // An earlier ShowInfoCard may have left its icon showing on this card.
    AImgIconForDir[slot]->hide();
    if (slot == 0)
        ActivateMainWindow();
}

// The button's text selects the action, so this literal must stay the same as the one
// ShowWebPreview sets.
void TQuilletMainForm::SlotButtonClick(TButton* sender) {
    const int slot = sender->Tag;
    if (ABtnPlay[slot]->text() == QStringLiteral("表示"))
        ShowWebDocumentInSlot(slot);
    else
        PlayMedia(SVFileName[slot], -2);
}

// Unlike ShowButtonCard, this neither clears the area nor holds its painting; a caller that needs
// either must do it first.
void TQuilletMainForm::ShowInfoCard(const QString& path, int slot) {
    TPanel* card = APanelForDir[slot];
    PlaceInSlot(card, slot);
    TImage* icon = AImgIconForDir[slot];
    icon->SetPicture(FileLargeIcon(path));
    icon->move(3, 3);
    icon->show();
    TLabel* label = ALblForDir[slot];
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A quarter has room for the name on one line only.
    label->SetCaption(
        FitNameLine(BuildFileInfoText(path), label->font(), TextRoom(label, card->width() - 3), 1));
    label->FitToWidth(card->width());
    label->move(3, icon->y() + icon->height() + LabelGap);
    card->show();
    ABtnPlay[slot]->hide();
}

} // namespace quillet
