// The profile file on a config.ini of 50 keys in the program's own form (CR LF,
// UTF-8): one value read and one written, each straight from and to the file.

#include "Micro.h"

#include "platform/PrivateProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace quillet::micro {
namespace {

// Recent files first, then the window, so the key read sits mid-file.
QByteArray ConfigIni() {
    QByteArray ini = "[History]\r\n";
    for (int i = 1; i <= 20; ++i)
        ini += "File" + QByteArray::number(i) +
               "=C:\\Users\\yamada\\Documents\\\xE8\xB3\x87\xE6\x96\x99\\report-" +
               QByteArray::number(2000 + i) + ".txt\r\n";
    ini += "[Form]\r\nLeft=120\r\nTop=80\r\nWidth=1024\r\nHeight=720\r\nState=0\r\n"
           "Splitter=240\r\nListWidth=300\r\nWordWrap=1\r\nStayOnTop=0\r\nMonitor=1\r\n";
    ini += "[Text]\r\nFontName=Noto Sans Mono CJK JP\r\nFontSize=10\r\nTabWidth=8\r\n"
           "ShowLineNumbers=0\r\nMaxBytes=33554432\r\nEncoding=auto\r\nColor=0x000000\r\n"
           "Background=0xFFFFFF\r\nSelection=0x3399FF\r\nMargin=4\r\nLineSpacing=100\r\n";
    ini += "[Picture]\r\nFit=1\r\nSmooth=1\r\nBackground=0x808080\r\nMaxPixels=100000000\r\n"
           "ShowInfo=1\r\nRotate=0\r\nAnimate=1\r\nZoom=100\r\n";
    ini += "[NoPreviewByKey]\r\nValue=0\r\n";
    return ini;
}

struct ProfileFolder {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("config.ini"));
};

// A fresh file per run, so that runs do not start from each other's writes.
std::unique_ptr<ProfileFolder> MakeProfile() {
    auto folder = std::make_unique<ProfileFolder>();
    QFile out(folder->file);
    const QByteArray ini = ConfigIni();
    if (!folder->dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(ini) != ini.size())
        return nullptr;
    return folder;
}

void ReadValue(benchmark::State& state) {
    const QString section = QStringLiteral("Form");
    const QString key = QStringLiteral("Width");
    const auto folder = MakeProfile();
    if (!folder || ReadProfileInteger(section, key, 0, folder->file) != 1024) {
        state.SkipWithError("config.ini cannot be written or read");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadProfileInteger(section, key, 0, folder->file));
    state.SetItemsProcessed(state.iterations());
}

// Every write changes the value, as saving the window size does after a resize.
void WriteValue(benchmark::State& state) {
    const auto folder = MakeProfile();
    if (!folder) {
        state.SkipWithError("config.ini cannot be written");
        return;
    }
    const QString section = QStringLiteral("Form");
    const QString key = QStringLiteral("Width");
    int width = 1024;
    for (auto _ : state)
        WriteProfileInteger(section, key, width ^= 1, folder->file);
    if (ReadProfileInteger(section, key, 0, folder->file) != width)
        state.SkipWithError("the value written does not read back");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

void RegisterProfileBenchmarks() {
    benchmark::RegisterBenchmark("Profile/ReadValue", ReadValue)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Profile/WriteValue", WriteValue)->Unit(benchmark::kMicrosecond);
}

} // namespace quillet::micro
