// quillet_bench_micro: Google Benchmark over the detector, the RTF reader, the
// .lnk codec, the profile file and the folder walk. Takes the usual
// --benchmark_* options; bench/run-micro runs it with repetitions.

#include "Micro.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace quillet::micro {

QByteArray ReadFixture(const QString& relative) {
    QFile file(QStringLiteral(QUILLET_FIXTURES "/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quillet::micro

int main(int argc, char** argv) {
    // Text documents and decoded pictures need a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QGuiApplication app(argc, argv);
    using namespace quillet::micro;
    RegisterEncodingBenchmarks();
    RegisterRtfBenchmarks();
    RegisterLnkBenchmarks();
    RegisterProfileBenchmarks();
    RegisterFolderBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
