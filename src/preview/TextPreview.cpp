// Text, CSV, INI and rich text files in a slot's text view.

#include "app/Unit1.h"

#include "platform/FileBytes.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "text/EncodeDetect.h"
#include "text/EncodingFallback.h"

#include <QBuffer>
#include <memory>
#include <stdexcept>

namespace quillet {

namespace {

// Bounds both the detector's sample and the bytes handed to the fallback.
constexpr qint32 SampleLimit = 1024;

// The file's bytes, mapped; an error names the file and the reason.
std::shared_ptr<const FileBytes> OpenTextFile(const QString& path) {
    QString why;
    std::shared_ptr<const FileBytes> bytes = FileBytes::Open(path, &why);
    if (!bytes)
        throw std::runtime_error(QStringLiteral("ファイルを読み込めません: %1\n%2")
                                     .arg(DisplayName(path), why)
                                     .toStdString());
    return bytes;
}

} // namespace

// Slots -1 and 0 share the first view and clear the whole area; slots 1 to 3 empty just their own
// view. PlainText is set here so that it is in force before LoadFromBytes.
TRichEdit* TQuilletMainForm::PrepareTextView(int slot, bool plainText) {
    if (slot == -1 || slot == 0)
        ClearingStep();
    TRichEdit* edit = ARichEditPreview[slot < 0 ? 0 : slot];
    PlaceInSlot(edit, slot);
    edit->Clear();
    edit->PlainText = plainText;
    return edit;
}

void TQuilletMainForm::ShowTextView(TRichEdit* edit, const QString& path, int slot) {
    edit->show();
    if (slot == -1 || slot == 0)
        ActivateMainWindow();
    // A whole-area preview also makes the file the selected item, which ShowCannotPreview falls
    // back on.
    if (slot == -1) {
        SelectedItem = path;
        MenuRun->setEnabled(true);
    }
    edit->setToolTip(DisplayName(ExtractFileName(path)));
}

void TQuilletMainForm::ShowTextPreview(const QString& path, int slot) {
    const PaintHold::Scope hold = HoldPreviewArea();
    // The area is cleared before the file is opened, so when OpenTextFile throws, the old preview
    // is already gone.
    TRichEdit* edit = PrepareTextView(slot, AsciiLower(ExtractFileExt(path)) != u".rtf");
    // One mapping serves the detector and the view, which decodes what it shows.
    std::shared_ptr<const FileBytes> bytes = OpenTextFile(path);
    int encoding = EncodingUnknown;
    {
        // fromRawData does not copy, so this array must not outlive the mapping; the block ends
        // before bytes is moved away.
        QByteArray all = QByteArray::fromRawData(bytes->Data(), bytes->Size());
        QBuffer stream(&all);
        stream.open(QIODevice::ReadOnly);
        encoding = DetectEncoding(stream, SampleLimit, 0);
        // first() must not ask for more than there is: a 300 byte file passes 300 bytes, not 1024.
        encoding =
            SettleDetectedEncoding(all.first(qMin<qsizetype>(all.size(), SampleLimit)), encoding);
    }
    edit->LoadFromBytes(std::move(bytes), CodePageForEncoding(encoding));
    ShowTextView(edit, path, slot);
}

} // namespace quillet
