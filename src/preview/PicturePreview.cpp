// Picture files in a slot's picture control; animated GIFs play.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/PictureDecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QMovie>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillet {

namespace {

// Never larger than twice the picture's own size: a small picture narrows or
// lowers its control.
void LimitToTwiceTheSize(TImage* image, QSize own) {
    // Each side is limited on its own, so the control need not keep the picture's proportions: a
    // 30 x 100 picture in a 200 x 150 control narrows it to 60 and leaves the height at 150.
    if (2 * own.width() < image->width()) {
        SetAlign(image, TAlign::None);
        image->resize(2 * own.width(), image->height());
    }
    if (2 * own.height() < image->height()) {
        SetAlign(image, TAlign::None);
        image->resize(image->width(), 2 * own.height());
    }
}

// Writes own only on success; a file that cannot be opened and a first frame without a usable size
// both end in the same exception.
std::unique_ptr<QMovie> OpenAnimation(const QString& path, QSize& own) {
    std::unique_ptr<QFile> file = OpenRegularFile(path);
    auto movie = std::make_unique<QMovie>();
    if (file) {
        movie->setDevice(file.get());
        file.release()->setParent(movie.get()); // the movie reads from it as long as it lives
    }
    // Without a device the movie is not valid, which covers the failed open. Jumping to frame 0
    // decodes it, so that currentImage has a size to measure.
    const std::optional<QSize> size = movie->isValid() && movie->jumpToFrame(0)
                                          ? ShownPictureSize(movie->currentImage().size(), false)
                                          : std::nullopt;
    if (!size)
        throw std::runtime_error(
            QStringLiteral("画像を読み込めません: %1").arg(DisplayName(path)).toStdString());
    own = *size;
    return movie;
}

} // namespace

void TQuilletMainForm::LoadPicture(int slot, const QString& path) {
    TImage* image = AImgPreview[slot];
    image->ClearPicture();
    if (AsciiLower(ExtractFileExt(path)) == u".gif") {
        QSize own;
        std::unique_ptr<QMovie> movie = OpenAnimation(path, own);
        LimitToTwiceTheSize(image, own);
        image->SetMovie(movie.release());
    } else {
        const QSize own = PictureFileSize(path);
        // The limit comes before decoding because the control's size is the bound for the decoder.
        // A 100 x 50 picture in a 400 x 300 control first shrinks it to 200 x 100, then is decoded
        // at its own 100 x 50.
        LimitToTwiceTheSize(image, own);
        image->SetPicture(QPixmap::fromImage(DecodePictureFile(path, image->size())));
    }
    image->SetFile(path);
}

void TQuilletMainForm::ShowPicturePreview(const QString& path, int slot) {
    const int i = slot < 0 ? 0 : slot;
    // Declared outside the try block, so the hold outlasts the catch branch too and covers the
    // events processed below.
    const PaintHold::Scope hold = HoldPreviewArea();
    // Every failure leaves the slot empty, without a message.
    try {
        // Slots -1 and 0 share control 0 and start a new preview, so only they clear the area; a
        // later slot must leave the earlier ones standing.
        if (slot == -1 || slot == 0) {
            ClearingStep();
            QCoreApplication::processEvents();
        }
        TImage* image = AImgPreview[i];
        PlaceInSlot(image, slot);
        // Throws on an unreadable picture, which skips showing the control and recording its path.
        LoadPicture(i, path);
        image->show();
        Label1->stackUnder(image);
        ImgIcon->stackUnder(image);
        ShowingPictureFile[i] = path;
        if (slot == -1 || slot == 0)
            ActivateMainWindow();
        if (slot == -1) {
            SelectedItem = path;
            MenuRun->setEnabled(true);
        }
        image->setToolTip(DisplayName(ExtractFileName(path)));
    } catch (const std::exception&) {
        // Only a single preview sets the selection, so only its failure takes it back; otherwise
        // MenuRun could stay enabled for an earlier item.
        if (slot == -1) {
            SelectedItem.clear();
            MenuRun->setEnabled(false);
        }
    }
}

} // namespace quillet
