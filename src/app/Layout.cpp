// The main window's resize handler: it waits for the size to settle, keeps the
// preview area at least 200 by 200 pixels and places the shown previews again.

#include "app/Unit1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QThread>

namespace quillet {

namespace {

constexpr qint64 SettleMs = 500;
constexpr unsigned long SettlePauseMs = 10;
constexpr int MinClientWidth = 200;
constexpr int MinPreviewHeight = 200;
constexpr int ParkingGap = 5;
constexpr int IconGap = 5;
constexpr int CardLabelGap = 5;
constexpr int CardMargin = 3;

struct ResizeFlags {
    bool isStart;
    bool minimised;
    bool formResizing;
    bool previewShowing;
};

enum class ResizeGate { StartUp, Skip, LayOut };

// What a resize event does, given the window's flags and state; it also keeps
// IsMinimized as the events must. Some window managers maximise a window that
// asks for no maximise box, so a maximised window is laid out as a normal one.
ResizeGate DecideResize(const ResizeFlags& flags, bool& isMinimized) {
    if (flags.isStart)
        return ResizeGate::StartUp;
    if (flags.minimised)
        isMinimized = true;
    if (isMinimized) {
        // The first resize after a restore lays nothing out: the size is the old one.
        if (!flags.minimised)
            isMinimized = false;
        return ResizeGate::Skip;
    }
    if (flags.formResizing || flags.previewShowing)
        return ResizeGate::Skip;
    return ResizeGate::LayOut;
}

// Visible as the control itself is set, whether or not its window is shown.
bool Shown(const QWidget* w) {
    return !w->isHidden();
}

// Offset that centres Inner in Outer; negative when Inner is larger.
int Centred(int outer, int inner) {
    return (outer - inner) / 2;
}

void FitPanel1Height(TQuilletMainForm& f) {
    f.Panel1->resize(f.Panel1->width(), f.ClientHeight() - f.PanelFileNameList->height());
}

void ParkHiddenWebPanels(TQuilletMainForm& f) {
    for (TPanel* panel : f.APanelPreview) {
        if (Shown(panel))
            continue;
        SetAlign(panel, TAlign::None);
        panel->move(f.Panel1->width() + ParkingGap, panel->y());
    }
}

// Busy wait that keeps the message loop running, so that the further resizes of
// a drag are handled, each by a nested call, while this one waits.
bool SizeSettled(const TQuilletMainForm& f) {
    const QSize before = f.size();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < SettleMs) {
        QCoreApplication::processEvents();
        QThread::msleep(SettlePauseMs);
    }
    return f.size() == before;
}

// The resize this causes must not start another layout.
void SetClientSizeQuietly(TQuilletMainForm& f, int width, int height) {
    f.FormResizing = true;
    f.SetClientSize(width, height);
    QCoreApplication::processEvents();
    f.FormResizing = false;
}

void EnforceMinimumSize(TQuilletMainForm& f) {
    if (f.ClientWidth() < MinClientWidth)
        SetClientSizeQuietly(f, MinClientWidth, f.ClientHeight());
    const int minHeight = f.PanelFileNameList->height() + MinPreviewHeight;
    if (f.ClientHeight() < minHeight)
        SetClientSizeQuietly(f, f.ClientWidth(), minHeight);
}

void PlaceUsageHint(TQuilletMainForm& f) {
    if (Shown(f.Label1))
        f.CenterLabel1();
    if (Shown(f.ImgIcon))
        f.ImgIcon->move(Centred(f.Panel1->width(), f.ImgIcon->width()),
                        f.Label1->y() - f.ImgIcon->height() - IconGap);
}

// Pictures are drawn for their control's size, so they are loaded again.
void PlacePictures(TQuilletMainForm& f) {
    for (int i = 0; i < 4; ++i) {
        if (!Shown(f.AImgPreview[i]))
            continue;
        f.PlaceInSlot(f.AImgPreview[i], f.Is4FilesShowing ? i : -1);
        f.LoadPicture(i, f.ShowingPictureFile[i]);
    }
}

void PlaceCardInside(TQuilletMainForm& f, int slot) {
    const TPanel* card = f.APanelForDir[slot];
    TLabel* label = f.ALblForDir[slot];
    const TButton* button = f.ABtnPlay[slot];
    if (Shown(button)) {
        f.ABtnPlay[slot]->move(Centred(card->width(), button->width()),
                               Centred(card->height(), button->height()));
        label->move(Centred(card->width(), label->width()),
                    button->y() - label->height() - CardLabelGap);
        return;
    }
    TImage* icon = f.AImgIconForDir[slot];
    icon->move(CardMargin, CardMargin);
    label->FitToWidth(card->width());
    label->move(CardMargin, icon->y() + icon->height() + CardLabelGap);
}

// Slot 0's control decides for each kind: aligned to the whole area it follows
// by itself; in the quarter layout every control of that kind is placed.
void PlaceSlotControls(TQuilletMainForm& f) {
    const bool placeRich = GetAlign(f.ARichEditPreview[0]) == TAlign::None;
    const bool placeWeb = GetAlign(f.APanelPreview[0]) == TAlign::None;
    for (int i = 0; i < 4; ++i) {
        if (Shown(f.ARichEditPreview[i])) {
            if (placeRich)
                f.PlaceInSlot(f.ARichEditPreview[i], i);
            f.ARichEditPreview[i]->repaint();
        }
        if (Shown(f.APanelPreview[i]) && placeWeb)
            f.PlaceInSlot(f.APanelPreview[i], i);
        if (Shown(f.APanelForDir[i])) {
            f.PlaceInSlot(f.APanelForDir[i], i);
            PlaceCardInside(f, i);
        }
    }
}

} // namespace

void TQuilletMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

// Errors are not caught here: they end the layout and reach the error box.
void TQuilletMainForm::FormResize() {
    const ResizeFlags flags{IsStart, isMinimized(), FormResizing, PreviewShowing};
    switch (DecideResize(flags, IsMinimized)) {
    case ResizeGate::StartUp:
        FitPanel1Height(*this);
        return;
    case ResizeGate::Skip:
        return;
    case ResizeGate::LayOut:
        break;
    }
    ParkHiddenWebPanels(*this);
    // A resize handled during the wait has the newer size and was laid out there.
    if (!SizeSettled(*this))
        return;
    EnforceMinimumSize(*this);
    FitPanel1Height(*this);
    PlaceUsageHint(*this);
    PlacePictures(*this);
    PlaceSlotControls(*this);
    emit LaidOut();
}

} // namespace quillet
