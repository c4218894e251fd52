#pragma once
// What the micro benchmarks share: the fixtures they read and the registration
// of each area's cases, called from main once the application object exists.

#include <QByteArray>
#include <QString>

namespace quillet::micro {

// The bytes of a file below tests/fixtures; empty when it cannot be read.
QByteArray ReadFixture(const QString& relative);

void RegisterEncodingBenchmarks();
void RegisterRtfBenchmarks();
void RegisterLnkBenchmarks();
void RegisterProfileBenchmarks();
void RegisterFolderBenchmarks();

} // namespace quillet::micro
