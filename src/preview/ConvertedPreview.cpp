// Files no other presentation claims: the converter beside the program writes
// their text, which is shown in the slot's text view.

#include "app/Unit1.h"

#include "platform/FileAccess.h"
#include "platform/FileBytes.h"
#include "platform/HiddenProcess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/Conversion.h"
#include "text/EncodeDetect.h"
#include "text/EncodingFallback.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace quillet {

namespace {

constexpr int WaitStepMs = 100;
// A converter that has not ended by then never will: the file is not previewed.
constexpr int ConverterTimeoutMs = 30000;

// The detector's result for the file's first bytes; only they are read.
int DetectFileEncoding(const QString& path) {
    QString why;
    const std::unique_ptr<QFile> file = OpenRegularFile(path, &why);
    if (!file)
        throw std::runtime_error(QStringLiteral("ファイルを読み込めません: %1\n%2")
                                     .arg(DisplayName(path), why)
                                     .toStdString());
    QByteArray sample = file->read(EncodingSampleLimit);
    QBuffer stream(&sample);
    stream.open(QIODevice::ReadOnly);
    return SettleDetectedEncoding(sample, DetectEncoding(stream, EncodingSampleLimit, 0));
}

void DeleteOutput(const QString& output) {
    QFile file(output);
    if (file.exists() && !file.remove())
        throw std::runtime_error(QStringLiteral("ファイルを削除できません: %1\n%2")
                                     .arg(DisplayName(output), file.errorString())
                                     .toStdString());
}

} // namespace

QString TQuilletMainForm::ConverterOutputFile() const {
    return WorkHome() + QStringLiteral("doc2txt.txt");
}

void TQuilletMainForm::ShowConvertedPreview(const QString& path, int slot) {
    const PaintHold::Scope hold = HoldPreviewArea();
    TRichEdit* edit = PrepareTextView(slot, true);
    const QString option = ConverterOption(DetectFileEncoding(path));
    const QString output = ConverterOutputFile();
    QDir().mkpath(ExtractFilePath(output));
    const HiddenRunOutcome run =
        RunHiddenAndWait(Folda + QStringLiteral("xdoc2txt"), {option, path}, output, WaitStepMs,
                         ConverterTimeoutMs, [] { QCoreApplication::processEvents(); });
    if (run != HiddenRunOutcome::Finished) {
        ShowConversionFailure(path, slot);
        return;
    }
    QCoreApplication::processEvents();
    std::shared_ptr<const FileBytes> bytes = FileBytes::Open(output);
    if (!bytes) {
        ShowConversionFailure(path, slot);
        return;
    }
    const int codePage = OutputCodePage(QByteArrayView(bytes->Data(), bytes->Size()));
    edit->LoadFromBytes(std::move(bytes), codePage);
    if (edit->Text(1).isEmpty()) {
        ShowConversionFailure(path, slot);
        return;
    }
    ShowTextView(edit, path, slot);
    DeleteOutput(output);
}

void TQuilletMainForm::ShowConversionFailure(const QString& path, int slot) {
    if (slot == -1) {
        if (!IsMediaPlayerShowing)
            CloseMediaPlayer();
        // The file is the current item before the card is made, so the card is
        // the file's own information, not a bare "cannot preview".
        SelectedItem = path;
        ShowCannotPreview(QString());
        MenuRun->setEnabled(true);
    } else {
        ShowInfoCard(path, slot);
        if (slot == 0)
            ActivateMainWindow();
    }
    DeleteOutput(ConverterOutputFile());
}

} // namespace quillet
