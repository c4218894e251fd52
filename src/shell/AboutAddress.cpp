/*
 * Locates the program's Japanese README, makes a file URL of its path and shortens that URL for
 * display. The encoded address and the shown text are separate results, as an elided text no
 * longer opens anything.
 */
#include "shell/AboutAddress.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFontMetrics>
#include <QUrl>

namespace quillet {

QString AboutDocumentPath(const QString& programFolder, const FileProbe& isFile) {
    // cleanPath resolves the ".." as text: /opt/q/lib/quillet/ leads to
    // /opt/q/share/doc/quillet/README.ja.md.
    const QString installed =
        QDir::cleanPath(IncludeTrailingDelimiter(programFolder) +
                        QStringLiteral("../../share/doc/quillet/README.ja.md"));
    const QString beside = IncludeTrailingDelimiter(programFolder) + QStringLiteral("README.ja.md");
    if (!isFile(installed) && isFile(beside))
        return beside;
    return installed;
}

QString RunningProgramAboutAddress() {
    const QString path = AboutDocumentPath(ExtractFilePath(RunningProgramPath()), IsRegularFile);
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString ShownAddress(const QString& address, const QFont& font, int width) {
    const QString readable = QUrl(address).toString(QUrl::PrettyDecoded);
    return QFontMetrics(font).elidedText(readable, Qt::ElideMiddle, width);
}

} // namespace quillet
