#include "platform/KnownFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillet {

namespace {

QString ExistingOrEmpty(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

// Autostart entries go to $XDG_CONFIG_HOME/autostart. The folder belongs to the
// user's session, so it is made when missing, as the session itself would.
QString StartupFolder() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    const QString path = config + QStringLiteral("/autostart");
    if (!QDir().mkpath(path))
        return {};
    return QDir::cleanPath(path);
}

} // namespace

QString KnownFolderPath(KnownFolder folder) {
    switch (folder) {
    case KnownFolder::Desktop:
        return ExistingOrEmpty(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case KnownFolder::Documents: {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return docs.isEmpty() ? QString() : QDir::cleanPath(docs);
    }
    case KnownFolder::Startup:
        return StartupFolder();
    case KnownFolder::Temp:
        return QDir::cleanPath(QDir::tempPath());
    case KnownFolder::Cache: {
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        return cache.isEmpty() ? QString() : QDir::cleanPath(cache);
    }
    }
    return {};
}

} // namespace quillet
