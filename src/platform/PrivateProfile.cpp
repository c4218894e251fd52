/*
 * Reads and changes single values in an INI file while leaving its other bytes alone. Locate walks
 * the lines and gives byte positions: the entry's line, or the place where a new one belongs.
 * FindProfileValue and SetProfileValue build on it and work on bytes in memory; the functions that
 * take a file name wrap them with reading, checking and saving. The integer and boolean functions
 * go through the string functions, so they share the same matching and cutting. A write reads the
 * whole file, edits the bytes and replaces the file in one step.
 */
#include "platform/PrivateProfile.h"

#include "platform/FileAccess.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QSaveFile>
#include <climits>
#include <stdexcept>

namespace quillet {

namespace {

constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");

// One line of the file: its text is [begin, end) without the line break,
// and the next line starts at next.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

Line LineAt(const QByteArray& content, qsizetype begin) {
    const qsizetype lf = content.indexOf('\n', begin);
    // A last line without a line feed ends at the end of the content, and so does next, which
    // stops the walk in Locate.
    Line line{begin, lf < 0 ? content.size() : lf, lf < 0 ? content.size() : lf + 1};
    // The CR is left out of the text but stays counted in next: "a=1\r\n" gives begin 0, end 3,
    // next 5. The test against begin keeps an empty line from looking at the byte before it.
    if (line.end > begin && content[line.end - 1] == '\r')
        --line.end;
    return line;
}

// With the mark left in, a "[name]" on the first line would not start with "[" and the section
// would be missed.
qsizetype BodyStart(const QByteArray& content) {
    return content.startsWith(Utf8Bom) ? Utf8Bom.size() : 0;
}

enum class LineKind { Other, Section, Entry };

// Name and value are views into the file's bytes and are valid only while those bytes live.
struct Parsed {
    LineKind kind = LineKind::Other;
    QByteArrayView name;
    QByteArrayView value;
};

Parsed ParseLine(QByteArrayView text) {
    const QByteArrayView trimmed = text.trimmed();
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.lastIndexOf(']');
        // "[a]b]" gives the name "a]b", and text after the last bracket is ignored. A line with
        // "[" but no "]" is not an entry either, even when it holds "=".
        if (close > 0)
            return {LineKind::Section, trimmed.sliced(1, close - 1), {}};
        return {};
    }
    if (trimmed.isEmpty() || trimmed.startsWith(';'))
        return {};
    // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c".
    const qsizetype eq = trimmed.indexOf('=');
    if (eq < 0)
        return {};
    return {LineKind::Entry, trimmed.first(eq).trimmed(), trimmed.sliced(eq + 1).trimmed()};
}

QByteArrayView TextOf(const QByteArray& content, const Line& line) {
    return QByteArrayView(content).sliced(line.begin, line.end - line.begin);
}

// Decoded before comparing, so that letters outside ASCII also match without regard to case.
bool SameName(QByteArrayView raw, const QString& wanted) {
    return QString::fromUtf8(raw).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where Key of Section lives in the content, or where it would go.
struct Spot {
    bool sectionFound = false;
    std::optional<Line> entry;
    qsizetype insertAt = 0; // after the section's last non-blank line
};

// Only the first section of the name counts; the walk ends with it.
Spot Locate(const QByteArray& content, const QString& section, const QString& key) {
    Spot spot;
    for (qsizetype pos = BodyStart(content); pos < content.size();) {
        const Line line = LineAt(content, pos);
        pos = line.next;
        const Parsed parsed = ParseLine(TextOf(content, line));
        if (parsed.kind == LineKind::Section) {
            // Any header after the wanted section ends the search, so a second section of the same
            // name is not reached.
            if (spot.sectionFound)
                break;
            spot.sectionFound = SameName(parsed.name, section);
            // A section without entries takes its first key directly below the header.
            spot.insertAt = line.next;
            continue;
        }
        if (!spot.sectionFound)
            continue;
        if (parsed.kind == LineKind::Entry && SameName(parsed.name, key)) {
            spot.entry = line;
            break;
        }
        // Blank lines do not move the place, so a new key joins the others above the gap: for
        // "[s]\na=1\n\n[t]" it goes in at byte 8, before the blank line. Comments and unmatched
        // lines do move it.
        if (!TextOf(content, line).trimmed().isEmpty())
            spot.insertAt = line.next;
    }
    return spot;
}

// Only one pair goes, and both ends must be the same quote. The size test keeps a lone quote,
// which is its own first and last character, from being taken for a pair.
QString Unquote(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// The line break for lines we add: the one of the first line, CR LF when none.
QByteArray LineBreakOf(const QByteArray& content) {
    const qsizetype lf = content.indexOf('\n');
    return lf < 0 || (lf > 0 && content[lf - 1] == '\r') ? QByteArray("\r\n") : QByteArray("\n");
}

// True when the text before the position lacks its line feed, as after an unfinished last line. An
// empty file, or one holding only the byte order mark, needs no break; the first comparison also
// prevents reading before the start.
bool EndsOpen(const QByteArray& content, qsizetype at) {
    return at > BodyStart(content) && content[at - 1] != '\n';
}

QByteArray ReplaceValue(const QByteArray& content, const Line& entry, const QString& value) {
    // The line came from Locate as an entry, so it holds an "=". Blanks after it are kept, while
    // the old value with its quotes and trailing blanks is replaced: "a = 1 " set to 2 becomes "a
    // = 2", with the line break untouched.
    qsizetype valueStart = content.indexOf('=', entry.begin) + 1;
    while (valueStart < entry.end && (content[valueStart] == ' ' || content[valueStart] == '\t'))
        ++valueStart;
    return content.first(valueStart) + value.toUtf8() + content.sliced(entry.end);
}

QByteArray InsertLines(const QByteArray& content, qsizetype at, QByteArray lines) {
    // Without this, adding "b=2" to a file ending in "a=1" would give "a=1b=2".
    if (EndsOpen(content, at))
        lines.prepend(LineBreakOf(content));
    return content.first(at) + lines + content.sliced(at);
}

// The value of an ASCII digit in Base, -1 for any other character.
int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    // A hexadecimal letter has a value of 10 or more, so it is refused in base 10.
    return digit < base ? digit : -1;
}

std::optional<int> ParseDigits(QStringView digits, int base, bool negative) {
    if (digits.isEmpty())
        return std::nullopt;
    // A negative number may be one larger: "-2147483648" is accepted, "2147483648" is not.
    const qint64 limit = negative ? qint64(INT_MAX) + 1 : INT_MAX;
    qint64 number = 0;
    for (QChar c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        number = number * base + digit;
        // Checking after each digit stops long input early, so the 64-bit number cannot overflow.
        if (number > limit)
            return std::nullopt;
    }
    return int(negative ? -number : number);
}

QString ErrorText(const char* what, const QString& file) {
    return QString::fromUtf8(what) + file;
}

[[noreturn]] void ThrowWriteError(const QString& file) {
    throw std::runtime_error(ErrorText("設定ファイルに書き込めません: ", file).toStdString());
}

// Lines are written as they come, so a value such as "x\n[t]" would start a new section in the
// file.
void CheckNoLineBreak(const QString& text, const QString& file) {
    if (text.contains(u'\n') || text.contains(u'\r'))
        throw std::invalid_argument(
            ErrorText("設定ファイルに改行を含む値は書き込めません: ", file).toStdString());
}

// The file's bytes; empty when it does not exist. Throws when it exists but
// cannot be read, so that a write never drops lines it could not see.
QByteArray ReadForUpdate(const QString& file) {
    if (!QFileInfo::exists(file))
        return {};
    // The one byte beyond the limit tells a file that is too big from one that just fits. A file
    // cut at the limit must not be written back, as its remaining lines would be lost.
    const std::optional<QByteArray> bytes = ReadRegularFile(file, MaxSettingsFileBytes + 1);
    if (!bytes || bytes->size() > MaxSettingsFileBytes)
        ThrowWriteError(file);
    return *bytes;
}

} // namespace

std::optional<QString> FindProfileValue(const QByteArray& content, const QString& section,
                                        const QString& key) {
    const Spot spot = Locate(content, section, key);
    if (!spot.entry)
        return std::nullopt;
    const Line& line = *spot.entry;
    const Parsed parsed = ParseLine(TextOf(content, line));
    return Unquote(QString::fromUtf8(parsed.value));
}

QByteArray SetProfileValue(const QByteArray& content, const QString& section, const QString& key,
                           const QString& value) {
    const Spot spot = Locate(content, section, key);
    const QByteArray lineBreak = LineBreakOf(content);
    // Used only when a line has to be added; an existing entry has just its value replaced, which
    // keeps the key's spelling and spacing.
    const QByteArray entry = key.toUtf8() + '=' + value.toUtf8() + lineBreak;
    if (spot.entry)
        return ReplaceValue(content, *spot.entry, value);
    if (spot.sectionFound)
        return InsertLines(content, spot.insertAt, entry);
    // The section is missing: an empty file given a=1 in section s becomes "[s]\r\na=1\r\n".
    return InsertLines(content, content.size(), '[' + section.toUtf8() + ']' + lineBreak + entry);
}

std::optional<int> ParseProfileInteger(const QString& text) {
    // A bare "0x" goes on to the decimal branch and fails at the "x", as does a signed "-0x10".
    // Hexadecimal is not wrapped to negative: "0x80000000" is out of range.
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X")))
        return ParseDigits(QStringView(text).sliced(2), 16, false);
    const bool negative = text.startsWith(u'-');
    const bool sign = negative || text.startsWith(u'+');
    // A sign alone leaves no digits, which ParseDigits refuses.
    return ParseDigits(QStringView(text).sliced(sign ? 1 : 0), 10, negative);
}

QString CutToProfileBuffer(const QString& text) {
    qsizetype keep = ProfileBufferSize - 1;
    if (text.size() <= keep)
        return text;
    // The cut keeps 2047 units. When the last of them is the first half of a surrogate pair, 2046
    // are kept, so no half character remains.
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.first(keep);
}

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& file) {
    const std::optional<QString> value = FindProfileValue(ReadSettingsFile(file), section, key);
    return CutToProfileBuffer(value.value_or(defaultValue));
}

void WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file) {
    for (const QString* text : {&section, &key, &value})
        CheckNoLineBreak(*text, file);
    const QFileInfo info(file);
    if (info.exists() && !info.isWritable())
        ThrowWriteError(file);
    const QByteArray content = SetProfileValue(ReadForUpdate(file), section, key, value);
    QSaveFile out(file);
    // QSaveFile collects the bytes in a temporary file that takes the real name only at commit, so
    // a failure at any of the three steps leaves the old file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        ThrowWriteError(file);
}

int ReadProfileInteger(const QString& section, const QString& key, int defaultValue,
                       const QString& file) {
    // The empty default is not a number, so a missing key and unreadable text both end in
    // defaultValue.
    return ParseProfileInteger(GetPrivateProfileString(section, key, QString(), file))
        .value_or(defaultValue);
}

bool ReadProfileBool(const QString& section, const QString& key, bool defaultValue,
                     const QString& file) {
    // "2" is true and "0" false, while words such as "yes" are not numbers and give the default.
    return ReadProfileInteger(section, key, defaultValue ? 1 : 0, file) != 0;
}

void WriteProfileInteger(const QString& section, const QString& key, int value,
                         const QString& file) {
    WritePrivateProfileString(section, key, QString::number(value), file);
}

void WriteProfileBool(const QString& section, const QString& key, bool value, const QString& file) {
    WritePrivateProfileString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"),
                              file);
}

} // namespace quillet
