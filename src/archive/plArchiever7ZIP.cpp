/*
 * Builds the 7z command texts in free functions that need no loaded library, and answers the base
 * class's virtual calls with them, so that running the command and reading its output stay shared.
 */
#include "archive/plArchiever7ZIP.h"

#include "platform/Paths.h"

namespace quillet {

QString SevenZipUnPackCommand(const QString& src, const QString& dest, const QString& name) {
    // No blank stands between -o and the quoted folder, as switch and value form one argument.
    return QStringLiteral("x -r -hide -aoa -y ") + TplArchiever::QuoteArg(src) +
           QStringLiteral(" -o") + TplArchiever::QuoteArg(dest) + u' ' +
           TplArchiever::QuoteArg(name);
}

QString SevenZipPackSwitches(const QString& destFile) {
    // Trimmed and put in upper case first, so a.7z, a.7Z and a name with blanks after it choose
    // alike.
    const QString ext = AsciiUpper(FileExtOf(destFile.trimmed()));
    if (ext.isEmpty() || ext == u".7Z")
        return QStringLiteral("a -r -hide -y -ms=off ");
    if (ext == u".EXE")
        return QStringLiteral("a -r -hide -sfx -y ");
    return QStringLiteral("a -r -hide -y ");
}

TplArchiever7ZIP::TplArchiever7ZIP(QWidget* owner, const char* library)
    : TplArchiever(owner, library, "SevenZip") {}

QString TplArchiever7ZIP::UnPackCommand(const QString& src, const QString& dest,
                                        const QString& name) const {
    return SevenZipUnPackCommand(src, dest, name);
}

QString TplArchiever7ZIP::PackSwitches(const QString& destFile) const {
    return SevenZipPackSwitches(destFile);
}

std::optional<QString> TplArchiever7ZIP::VersionSuffix() const {
    if (!Entries().getSubVersion)
        return std::nullopt;
    // A sub-version of 3 gives ".3", which follows the main number directly.
    return u'.' + QString::number(unsigned(Entries().getSubVersion()) & 0xFFFFu);
}

} // namespace quillet
