/*
 * Checks for the built folder before touching the environment, so a throw leaves both variables as
 * they were; processes started afterwards inherit the new values.
 */
#include "support/HermeticDesktop.h"

#include <QByteArray>
#include <QFileInfo>

#include <stdexcept>

namespace quillet::test {

void UseHermeticDesktop() {
    const QByteArray root = QUILLET_TEST_DESKTOP;
    if (!QFileInfo(QString::fromUtf8(root + "/share/applications")).isDir())
        throw std::runtime_error("the build has not made the test desktop " + root.toStdString());
    qputenv("XDG_DATA_DIRS", root + "/share");
    qputenv("XDG_CONFIG_DIRS", root + "/etc-xdg");
}

} // namespace quillet::test
