// Text, CSV, INI and rich text files in a slot's text view.

#include "app/Unit1.h"

#include "platform/Paths.h"
#include "text/EncodeDetect.h"

#include <QBuffer>
#include <QFile>
#include <stdexcept>

namespace quillet {

namespace {

constexpr qint32 SampleLimit = 1024;

// The whole file; an error names the file and the reason.
QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("ファイルを読み込めません: %1\n%2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("ファイルを読み込めません: %1\n%2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    return bytes;
}

} // namespace

void TQuilletMainForm::ShowTextPreview(const QString& path, int slot) {
    if (slot == -1 || slot == 0)
        ClearingStep();
    TRichEdit* edit = ARichEditPreview[slot < 0 ? 0 : slot];
    PlaceInSlot(edit, slot);
    edit->Clear();
    edit->PlainText = AsciiLower(ExtractFileExt(path)) != u".rtf";
    // One read serves the detector and the decoder.
    QByteArray bytes = ReadWholeFile(path);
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
    edit->setToolTip(ExtractFileName(path));
}

} // namespace quillet
