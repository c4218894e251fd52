// Test entry: a private home and desktop for the whole run, the offscreen
// platform, and the application object the program itself uses.

#include "app/Application.h"
#include "support/HermeticDesktop.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void UsePrivateHome(const QTemporaryDir& home) {
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    UsePrivateHome(home);
    quillet::test::UseHermeticDesktop();
    quillet::PrepareProcessEnvironment();
    quillet::TQuilletApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
