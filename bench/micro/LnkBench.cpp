// The .lnk codec on a typical shortcut: a Windows desktop link to a program,
// with an ID list, LinkInfo, string data and an environment-variable block.

#include "Micro.h"

#include "shell/LnkFile.h"

#include <benchmark/benchmark.h>

namespace quillet::micro {
namespace {

QByteArray Shortcut() {
    return ReadFixture(QStringLiteral("lnk/ez_Misc_local.file.env.lnk"));
}

// What resolving a shortcut does with its bytes: parse, then pick the target.
void Read(benchmark::State& state) {
    const QByteArray data = Shortcut();
    const auto info = ReadLnk(data);
    if (!info || LnkTargetPath(*info).isEmpty()) {
        state.SkipWithError("the shortcut is missing or names no target");
        return;
    }
    for (auto _ : state) {
        const auto read = ReadLnk(data);
        benchmark::DoNotOptimize(LnkTargetPath(*read));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * data.size());
}

// Writing back what was read from it.
void Write(benchmark::State& state) {
    const auto info = ReadLnk(Shortcut());
    if (!info || !ReadLnk(WriteLnk(*info))) {
        state.SkipWithError("the shortcut does not read back");
        return;
    }
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray written = WriteLnk(*info);
        size = written.size();
        benchmark::DoNotOptimize(written.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

void RegisterLnkBenchmarks() {
    benchmark::RegisterBenchmark("Lnk/Read", Read);
    benchmark::RegisterBenchmark("Lnk/Write", Write);
}

} // namespace quillet::micro
