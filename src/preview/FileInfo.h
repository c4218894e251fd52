#pragma once
// The information card shown for files without a presentation of their own: the
// text with name, kind, size and modification time, and the file's large icon.

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QMimeType>
#include <QPixmap>
#include <QString>

namespace quillet {

// "サイズ: ..." for a file of Size bytes: "1KB" below one kilobyte, whole
// kilobytes below one megabyte, else megabytes with up to two decimals, grouped by
// thousands with Locale's separators.
QString FormatSizeLine(qint64 size, const QLocale& locale);

// A time format without its time-zone fields (t to tttt) and the blanks, comma or
// brackets that only framed them.
QString StripTimeZoneFields(const QString& format);

// The locale's time format with seconds and without zone, such as "H:mm:ss" or
// "h:mm:ss AP": its short time format with seconds added after the minutes, or its
// long time format without zone when the short one cannot be extended plainly.
QString LongTimeFormat(const QLocale& locale);

// Short date, one space and long time of Local; the date alone at 00:00:00.000.
QString FormatModifiedTime(const QDateTime& local, const QLocale& locale);

// Type name cut to the 79 characters the card has room for, never inside a
// surrogate pair.
QString LimitTypeName(const QString& name);

// The kind name of an unregistered type: the extension without its dot in upper
// case and " ファイル" ("DAT ファイル"); "ファイル" without an extension.
QString UnregisteredTypeName(const QString& ext);

// The kind name of the file in the user's language; for a kind the type database
// does not know, or names in no language of the user's, UnregisteredTypeName.
QString FileTypeName(const QString& path);

// Name, empty line, kind, size (when the file can be opened and its size read) and
// modification time, separated by CR LF. Throws std::runtime_error when the file
// does not exist.
QString BuildFileInfoText(const QString& path);

// Info Text with its first line, the file name, shortened in the middle ("…") to
// one line of Width in Font when, wrapped at Width as a label wraps it, it would
// be wider than Width (a name without break opportunities) or take more than
// MaxLines lines (0: any number). Otherwise the name would be cut at both sides,
// or push the kind, size and date lines out of sight.
QString FitNameLine(const QString& infoText, const QFont& font, int width, int maxLines);

// Bundled icon (":/icons/...") for a MIME type that the icon theme has no icon for.
QString FallbackIconPath(const QMimeType& mime);

// Points Qt at the system icon themes when no platform theme has named one.
void EnsureIconTheme();

// The file's 32 by 32 icon: the theme's icon for its MIME type, else the bundled
// one for its kind; null when neither can be drawn.
QPixmap FileLargeIcon(const QString& path);

} // namespace quillet
