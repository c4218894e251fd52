#include "platform/TrustedLauncher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace quillet {

namespace {

void SetMetadata(const QString& tool, const QString& path, const QString& key,
                 const QString& value) {
    QProcess::startDetached(tool,
                            {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"),
                             path, QStringLiteral("metadata::") + key, value});
}

} // namespace

void MarkLauncherTrusted(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QFile file(path);
    if (tool.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // One desktop trusts a flag; another the checksum of the entry it was shown.
    const QByteArray sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    SetMetadata(tool, path, QStringLiteral("trusted"), QStringLiteral("true"));
    SetMetadata(tool, path, QStringLiteral("xfce-exe-checksum"), QString::fromLatin1(sum.toHex()));
}

} // namespace quillet
