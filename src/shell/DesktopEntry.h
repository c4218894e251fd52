#pragma once
// Desktop entry files (.desktop): the shortcuts of Linux desktops. Reads the
// keys a shortcut needs, writes them, and applies the quoting of the Exec key.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillet {

// The keys of the [Desktop Entry] group this program uses, unescaped.
struct DesktopEntry {
    QString type; // "Application" or "Link"
    QString name;
    QString exec; // command line, still in Exec quoting
    QString path; // working folder
    QString url;  // target of a Link entry
};

// Parses UTF-8 desktop entry text; nullopt when it has no [Desktop Entry] group.
// Localized keys (Name[ja]) and other groups are skipped.
std::optional<DesktopEntry> ParseDesktopEntry(const QByteArray& data);

// The file text: the group header and every non-empty key, values escaped.
QByteArray FormatDesktopEntry(const DesktopEntry& entry);

// One Exec argument in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, so that it never reads as a field code.
QString QuoteExecArgument(const QString& argument);

// The arguments of an Exec command line, unquoted, with field codes such as
// %f and %U removed; nullopt when a quote is not closed.
std::optional<QStringList> SplitExecLine(const QString& exec);

// The target of an entry: for a Link entry the local path of its file URL ("" for
// other URLs); otherwise the program of Exec, looked up on PATH when it is not
// absolute, as stored when it is not found there.
QString DesktopEntryTarget(const DesktopEntry& entry);

// Escapes of string values (\s \n \t \r \\) and their inverse.
QString EscapeDesktopValue(const QString& value);
QString UnescapeDesktopValue(const QString& value);

} // namespace quillet
