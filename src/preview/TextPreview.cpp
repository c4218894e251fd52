// Text, CSV, INI and rich text files in a slot's text view.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "text/EncodeDetect.h"

#include <QBuffer>
#include <optional>
#include <stdexcept>

namespace quillet {

namespace {

constexpr qint32 SampleLimit = 1024;
// The most of a file the text view shows: plain text is laid out lazily and shown
// from its bytes, rich text becomes a whole document.
constexpr qint64 PlainTextLimit = qint64(256) << 20;
constexpr qint64 RichTextLimit = qint64(32) << 20;

// The file's first Limit bytes; an error names the file and the reason.
QByteArray ReadTextFile(const QString& path, qint64 limit) {
    QString why;
    std::optional<QByteArray> bytes = ReadRegularFile(path, limit, &why);
    if (!bytes)
        throw std::runtime_error(QStringLiteral("ファイルを読み込めません: %1\n%2")
                                     .arg(DisplayName(path), why)
                                     .toStdString());
    return std::move(*bytes);
}

} // namespace

void TQuilletMainForm::ShowTextPreview(const QString& path, int slot) {
    const PaintHold::Scope hold = HoldPreviewArea();
    if (slot == -1 || slot == 0)
        ClearingStep();
    TRichEdit* edit = ARichEditPreview[slot < 0 ? 0 : slot];
    PlaceInSlot(edit, slot);
    edit->Clear();
    edit->PlainText = AsciiLower(ExtractFileExt(path)) != u".rtf";
    // One read serves the detector and the decoder.
    QByteArray bytes = ReadTextFile(path, edit->PlainText ? PlainTextLimit : RichTextLimit);
    int encoding = EncodingUnknown;
    {
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        encoding = DetectEncoding(stream, SampleLimit, 0);
    }
    edit->LoadFromBytes(std::move(bytes), CodePageForEncoding(encoding));
    edit->show();
    if (slot == -1 || slot == 0)
        ActivateMainWindow();
    if (slot == -1) {
        SelectedItem = path;
        MenuRun->setEnabled(true);
    }
    edit->setToolTip(DisplayName(ExtractFileName(path)));
}

} // namespace quillet
