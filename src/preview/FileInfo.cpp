/*
 * Builds the text and the 32 by 32 icon that describe one file. BuildFileInfoText puts the name,
 * kind, size and modification time on CRLF-separated lines, and FitNameLine relies on the first
 * CRLF to find the name again. The kind and the icon both start from the file's MIME type and fall
 * back, to the extension or to a bundled picture, when the system has nothing suitable. Two pieces
 * of process-wide state are touched: the default locale, switched briefly to compare type
 * comments, and the icon theme, which must be set before an icon is looked up.
 */
#include "preview/FileInfo.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/FolderList.h"

#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QTextLayout>
#include <QTime>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The bundled icons are compiled into a static library, where nothing else would
// keep them from being dropped; the macro cannot be used inside a namespace.
static void RegisterBundledIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace quillet {

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;
constexpr qsizetype TypeNameRoom = 79; // longest kind name the card shows
constexpr QSize LargeIconSize(32, 32);

// Size / Unit rounded to a whole number, halves away from zero; exact for every size.
qint64 RoundedQuotient(qint64 size, qint64 unit) {
    // Working from the remainder avoids adding to size, which could overflow. 1536 bytes in KiB:
    // 1, and 512 * 2 reaches 1024, so 2.
    return size / unit + ((size % unit) * 2 >= unit ? 1 : 0);
}

// Size / Unit in hundredths, rounded like RoundedQuotient.
qint64 RoundedHundredths(qint64 size, qint64 unit) {
    // The fraction may round up to a full 100 and carry into the whole part: one byte less than 2
    // MiB gives 100 + 100 = 200, shown as 2 MB.
    return size / unit * 100 + ((size % unit) * 100 + unit / 2) / unit;
}

QString GroupThousands(qint64 value, const QLocale& locale) {
    QString digits = QString::number(value);
    // Going from right to left keeps the remaining positions valid after each insertion. 1234567
    // is split at 4, then at 1; three digits or fewer get no separator.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, locale.groupSeparator());
    return digits;
}

// "" for no hundredths, else the decimal separator and one or two digits.
QString DecimalPart(qint64 hundredths, const QLocale& locale) {
    if (hundredths == 0)
        return {};
    // Padding to two digits keeps 5 hundredths as "05", while 50 becomes "5" once its trailing
    // zero is dropped.
    QString digits = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    if (digits.endsWith(u'0'))
        digits.chop(1);
    return locale.decimalPoint() + digits;
}

// Locale formats may use the no-break and narrow no-break spaces where a plain space would be
// expected.
bool IsBlank(QChar c) {
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

// One unquoted run of a format letter, such as "HH" or "mm".
struct FormatField {
    QChar letter;
    qsizetype begin;
    qsizetype end;
};

// Splits a time format into its fields in order of appearance. Quoted text is skipped, and a
// doubled quote toggles the state twice, so it changes nothing.
std::vector<FormatField> FormatFields(const QString& format) {
    std::vector<FormatField> fields;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        // Letters outside ASCII are literal text in a format, even without quotes.
        if (quoted || c == u'\'' || !(c.isLetter() && c.unicode() < 128)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format[end] == c)
            ++end;
        fields.push_back({c, i, end});
        i = end;
    }
    return fields;
}

// Format with ":ss" (or ".ss") added after the minutes, when the hour and minute
// fields are joined by one plain separator; nothing otherwise.
std::optional<QString> WithSeconds(const QString& format) {
    const std::vector<FormatField> fields = FormatFields(format);
    for (const FormatField& field : fields) {
        if (field.letter == u's')
            return format;
    }
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        const FormatField& hour = fields[i];
        const FormatField& minute = fields[i + 1];
        if (hour.letter.toLower() != u'h' || minute.letter != u'm')
            continue;
        const QString separator = format.mid(hour.end, minute.begin - hour.end);
        // Words between the fields, as in "HH'h'mm", offer no separator to repeat before the
        // seconds, so the caller has to use another format.
        if (separator != u":" && separator != u".")
            return std::nullopt;
        QString extended = format;
        // Inserted right after the minutes, not at the end, so that an AM/PM marker stays last:
        // "h:mm AP" becomes "h:mm:ss AP".
        extended.insert(minute.end, separator + QStringLiteral("ss"));
        return extended;
    }
    return std::nullopt;
}

QDateTime ModifiedTime(const QString& path) {
    const QDateTime modified = LastWriteTime(path);
    // A missing time fails the whole text, whereas a missing size only drops its line.
    if (!modified.isValid()) {
        throw std::runtime_error(QStringLiteral("ファイルの更新日時を読めません: %1")
                                     .arg(DisplayName(path))
                                     .toStdString());
    }
    return modified;
}

// The type's comment when the database has one in the user's language. English
// is what the database falls back to, so for other languages an English comment
// means there is none.
QString CommentInUserLanguage(const QMimeType& mime) {
    const QString comment = mime.comment();
    // Qt returns the type's name when it has no comment at all.
    if (comment == mime.name())
        return {};
    const QLocale::Language language = QLocale().language();
    if (language == QLocale::English || language == QLocale::C)
        return comment;
    // Taken before the switch, so it still holds the locale to put back. The default is shared by
    // the whole process: nothing may leave this function between the two setDefault calls.
    const QLocale user;
    QLocale::setDefault(QLocale::c());
    const QString fallback = mime.comment();
    QLocale::setDefault(user);
    // A translation spelled exactly like the English comment also counts as missing.
    return comment == fallback ? QString() : comment;
}

QIcon ThemeIcon(const QMimeType& mime) {
    // The type's own icon is preferred to the generic one; a null result sends FileLargeIcon to
    // the bundled icons.
    for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
        if (name.isEmpty())
            continue;
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

// The returned word is the base name of a bundled SVG, so a new kind needs an icon file of that
// name. The tests run from special to general, and the first match wins.
QString FallbackKind(const QMimeType& mime) {
    if (!mime.isValid() || mime.isDefault())
        return QStringLiteral("unknown");
    if (mime.inherits(QStringLiteral("inode/directory")))
        return QStringLiteral("folder");
    const QString name = mime.name();
    const QString generic = mime.genericIconName();
    if (generic == u"package-x-generic")
        return QStringLiteral("archive");
    if (generic == u"application-x-executable")
        return QStringLiteral("program");
    // Media comes before text: an SVG image is XML, which the MIME database derives from plain
    // text, yet it should get the image icon.
    for (const QString& media :
         {QStringLiteral("image"), QStringLiteral("audio"), QStringLiteral("video")}) {
        if (name.startsWith(media + u'/') || generic == media + QStringLiteral("-x-generic"))
            return media;
    }
    if (name.startsWith(u"text/") || mime.inherits(QStringLiteral("text/plain")) ||
        generic.startsWith(u"text-"))
        return QStringLiteral("text");
    return QStringLiteral("document");
}

// Pixmap drawn 32 by 32, scaled and centred when the source has another size.
QPixmap FitLargeIcon(const QPixmap& pixmap) {
    // Compared in device-independent pixels, so a 64 by 64 pixmap with a pixel ratio of 2 already
    // fits and keeps its detail.
    if (pixmap.deviceIndependentSize().toSize() == LargeIconSize)
        return pixmap;
    QPixmap canvas(LargeIconSize);
    // A new pixmap's content is undefined; without the fill, the margins around the icon would
    // show it.
    canvas.fill(Qt::transparent);
    // A 64 by 32 source becomes 32 by 16 and is placed at (0, 8).
    const QSize fitted = pixmap.size().scaled(LargeIconSize, Qt::KeepAspectRatio);
    const QPoint corner((LargeIconSize.width() - fitted.width()) / 2,
                        (LargeIconSize.height() - fitted.height()) / 2);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(corner, fitted), pixmap);
    return canvas;
}

// True when Text, wrapped at word boundaries as a label wraps it, fits Width in
// at most MaxLines lines (0: any number).
bool WrapsWithin(const QString& text, const QFont& font, int width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    int lines = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A single word wider than the label cannot be broken in this mode, so its line overflows
        // even when the line count is fine.
        fits = fits && line.naturalTextWidth() <= width;
        ++lines;
    }
    layout.endLayout();
    return fits && (maxLines == 0 || lines <= maxLines);
}

void AddUnique(QStringList& list, const QString& item) {
    if (!list.contains(item))
        list.append(item);
}

} // namespace

// Anything under 1 KiB, an empty file included, reads "1KB". Just below 1 MiB the rounding gives
// "1024 KB"; 1572864 bytes make 150 hundredths, "1.5 MB" with a point as decimal separator.
QString FormatSizeLine(qint64 size, const QLocale& locale) {
    const QString prefix = QStringLiteral("サイズ: ");
    if (size < KiB)
        return prefix + QStringLiteral("1KB");
    if (size < MiB)
        return prefix + QString::number(RoundedQuotient(size, KiB)) + QStringLiteral(" KB");
    const qint64 hundredths = RoundedHundredths(size, MiB);
    return prefix + GroupThousands(hundredths / 100, locale) +
           DecimalPart(hundredths % 100, locale) + QStringLiteral(" MB");
}

// Removes each unquoted run of "t" with the brackets, blanks and comma that would be left
// dangling. In "HH:mm:ss (tttt)" the run at 10 to 14 grows to 9 to 15 with its brackets, then to 8
// with the blank, leaving "HH:mm:ss".
QString StripTimeZoneFields(const QString& format) {
    QString out = format;
    bool quoted = false;
    for (qsizetype i = 0; i < out.size();) {
        if (out[i] == u'\'')
            quoted = !quoted;
        if (quoted || out[i] != u't') {
            ++i;
            continue;
        }
        qsizetype begin = i;
        qsizetype end = i;
        while (end < out.size() && out[end] == u't')
            ++end;
        const bool bracketed = begin > 0 && end < out.size() &&
                               ((out[begin - 1] == u'(' && out[end] == u')') ||
                                (out[begin - 1] == u'[' && out[end] == u']'));
        if (bracketed) {
            --begin;
            ++end;
        }
        while (begin > 0 && IsBlank(out[begin - 1]))
            --begin;
        if (begin > 0 && out[begin - 1] == u',')
            --begin;
        // With nothing before the zone, the blanks after it would become leading ones.
        if (begin == 0) {
            while (end < out.size() && IsBlank(out[end]))
                ++end;
        }
        out.remove(begin, end - begin);
        // Scanning resumes at the cut. The removed text holds no quote, so the quoted state is
        // still right.
        i = begin;
    }
    return out;
}

// Prefers the short format with seconds added, "HH:mm" becoming "HH:mm:ss", and takes the long
// format only when the short one cannot be extended.
QString LongTimeFormat(const QLocale& locale) {
    const QString shortFormat = StripTimeZoneFields(locale.timeFormat(QLocale::ShortFormat));
    if (const std::optional<QString> extended = WithSeconds(shortFormat))
        return *extended;
    return StripTimeZoneFields(locale.timeFormat(QLocale::LongFormat));
}

QString FormatModifiedTime(const QDateTime& local, const QLocale& locale) {
    const QString date = locale.toString(local.date(), QLocale::ShortFormat);
    // Exactly midnight, to the millisecond, is shown as a date alone.
    if (local.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(local.time(), LongTimeFormat(locale));
}

QString LimitTypeName(const QString& name) {
    if (name.size() <= TypeNameRoom)
        return name;
    // When the cut would fall inside a surrogate pair, one unit less is kept, so the name never
    // ends in half a character.
    const bool splitsPair = name[TypeNameRoom - 1].isHighSurrogate();
    return name.left(splitsPair ? TypeNameRoom - 1 : TypeNameRoom);
}

QString UnregisteredTypeName(const QString& ext) {
    const QString suffix = QStringLiteral("ファイル");
    // ".abc" gives "ABC ファイル"; an empty extension or a lone dot gives the bare suffix.
    return ext.size() > 1 ? AsciiUpper(ext.mid(1)) + u' ' + suffix : suffix;
}

QString FileTypeName(const QString& path) {
    // comment() picks the translation from the default locale's UI languages, which
    // follow LANGUAGE, LC_ALL, LC_MESSAGES and LANG unless the program sets another.
    const QMimeType mime = FileMimeType(path);
    QString name;
    // The default type only says that nothing matched, so the extension describes the file better.
    if (mime.isValid() && !mime.isDefault())
        name = CommentInUserLanguage(mime);
    if (name.isEmpty())
        name = UnregisteredTypeName(FileExtOf(path));
    return LimitTypeName(name);
}

QString BuildFileInfoText(const QString& path) {
    const QString lineBreak = QStringLiteral("\r\n");
    // Read first, so that a failure throws before any other work is done.
    const QDateTime modified = ModifiedTime(path);
    // A name with line breaks of its own could pass for the lines below it.
    QString text = OneLine(DisplayName(ExtractFileName(path))) + lineBreak + lineBreak;
    text += QStringLiteral("種類: ") + FileTypeName(path) + lineBreak;
    if (const std::optional<qint64> size = ReadableFileSize(path))
        text += FormatSizeLine(*size, QLocale::system()) + lineBreak;
    text += QStringLiteral("更新日時: ") + FormatModifiedTime(modified, QLocale::system());
    return text;
}

QString FitNameLine(const QString& infoText, const QFont& font, int width, int maxLines) {
    const qsizetype end = infoText.indexOf(QStringLiteral("\r\n"));
    const QString name = end < 0 ? infoText : infoText.left(end);
    if (WrapsWithin(name, font, width, maxLines))
        return infoText;
    const QString rest = end < 0 ? QString() : infoText.mid(end);
    // The name is cut to the width of a single line even when maxLines allows more. Eliding the
    // middle keeps its beginning and its extension, and the rest still starts with its CRLF.
    return QFontMetrics(font).elidedText(name, Qt::ElideMiddle, width) + rest;
}

QString FallbackIconPath(const QMimeType& mime) {
    // The static initialiser registers the icons once, before the first ":/icons/" path is handed
    // out.
    static const bool registered = (RegisterBundledIcons(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/icons/") + FallbackKind(mime) + QStringLiteral(".svg");
}

void EnsureIconTheme() {
    // A theme that is already set is kept. This also makes later calls return here, since the
    // first one sets a name.
    if (!QIcon::themeName().isEmpty())
        return;
    // New directories go after the existing search paths, which therefore keep their priority.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        AddUnique(paths, IncludeTrailingDelimiter(dir) + QStringLiteral("icons"));
    AddUnique(paths, QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QPixmap FileLargeIcon(const QString& path) {
    EnsureIconTheme();
    const QMimeType mime = FileMimeType(path);
    const QIcon themed = ThemeIcon(mime);
    QPixmap pixmap = themed.isNull() ? QPixmap() : themed.pixmap(LargeIconSize);
    // A theme icon that is not null can still yield no pixmap, so the pixmap itself is tested.
    if (pixmap.isNull())
        pixmap = QIcon(FallbackIconPath(mime)).pixmap(LargeIconSize);
    // If the bundled icon fails as well, the caller receives a null pixmap, not a blank canvas.
    return pixmap.isNull() ? QPixmap() : FitLargeIcon(pixmap);
}

} // namespace quillet
