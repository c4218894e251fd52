#include "platform/TrustedLauncher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace quillet {

namespace {

// Without a desktop that keeps file metadata the tool complains; that is no news
// for the user, so its output goes nowhere.
void SetMetadata(const QString& tool, const QString& path, const QString& key,
                 const QString& value) {
    QProcess process;
    process.setProgram(tool);
    process.setArguments({QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"),
                          path, QStringLiteral("metadata::") + key, value});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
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
