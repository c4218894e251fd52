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
    QString icon; // an icon theme name or the absolute path of an icon file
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

// What the field codes of an Exec line stand for when one target is opened.
struct ExecFields {
    QString file;      // %f %F: a local path (an address when the target has no file)
    QString url;       // %u %U
    QString icon;      // %i: "--icon" and the icon, or nothing when empty
    QString name;      // %c
    QString entryFile; // %k: where the desktop entry file is
};

// The arguments of an Exec command line, unquoted, with its field codes
// expanded from Fields and "%%" read as "%"; codes inside quotes stay as
// written, deprecated and unknown codes are removed. A line without a file or
// URL code gets the target (the file, else the URL) as its last argument.
// nullopt when a quote is not closed.
std::optional<QStringList> ExpandExecLine(const QString& exec, const ExecFields& fields);

// The unescaped value of Key in the [Desktop Entry] group of UTF-8 desktop entry
// text; a null string when the key is missing. Localized keys are not matched.
QString DesktopEntryValue(const QByteArray& data, const QString& key);

// The target of an entry: for a Link entry the local path of its file URL ("" for
// other URLs); otherwise the program of Exec, looked up on PATH when it is not
// absolute, as stored when it is not found there.
QString DesktopEntryTarget(const DesktopEntry& entry);

// Escapes of string values (\s \n \t \r \\) and their inverse.
QString EscapeDesktopValue(const QString& value);
QString UnescapeDesktopValue(const QString& value);

} // namespace quillet
