#pragma once
// The seed of a stress test's random choices: $QUILLET_STRESS_SEED when set, to
// run a failure again, else a fresh one. Tests name it in their failures.

#include <QByteArray>
#include <QtGlobal>
#include <random>
#include <string>

inline unsigned StressSeed() {
    bool ok = false;
    const unsigned given = qEnvironmentVariable("QUILLET_STRESS_SEED").toUInt(&ok);
    return ok ? given : std::random_device{}();
}

inline std::string SeedNote(unsigned seed) {
    return "seed " + std::to_string(seed) + " (QUILLET_STRESS_SEED runs it again)";
}
