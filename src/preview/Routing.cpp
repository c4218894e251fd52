// Where each row of the presentation table leads. Presentations that are not
// built yet give the information card of their slot, as any other file does.

#include "app/Unit1.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QCoreApplication>

namespace quillet {

void TQuilletMainForm::PresentRow(PreviewRow row, const QString& path, int slot) {
    const bool single = slot == -1;
    switch (row) {
    case PreviewRow::ThumbsDb:
        if (single) {
            ShowSingleCard(path);
            MenuRun->setEnabled(false);
        } else {
            ShowQuarterCard(path, slot);
        }
        return;
    case PreviewRow::Picture:
        ShowPicturePreview(path, slot);
        return;
    case PreviewRow::Text:
        ShowTextPreview(path, slot);
        return;
    case PreviewRow::Web:
        ShowWebPreview(path, slot);
        return;
    case PreviewRow::Converted:
        ShowConvertedPreview(path, slot);
        return;
    case PreviewRow::Sound:
    case PreviewRow::Video:
        PlayMedia(path, slot);
        return;
    case PreviewRow::ZipFamily:
    case PreviewRow::Cab:
    case PreviewRow::Lzh:
    case PreviewRow::SevenZip:
        // Archives among four files get their card only.
        if (single) {
            ShowArchivePreview(path, row);
            return;
        }
        break;
    case PreviewRow::Card:
        break;
    }
    if (single)
        ShowSingleCard(path);
    else
        ShowQuarterCard(path, slot);
}

} // namespace quillet
