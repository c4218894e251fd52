/*
 * Turns a raw cell number into display text in two steps. ClassifyNumberFormat reduces a format
 * code to a CellFormat by tokenizing its first section and reading the order of the date and time
 * letters, or looks up the built-in id when there is no code. FormatCellValue then uses that
 * CellFormat to write a percentage, a date, a time or a plain decimal. Text that is no finite
 * number passes through unchanged, and a date serial out of range falls back to the plain decimal.
 * No state is kept between calls.
 */
#include "CellFormat.h"

#include <QDate>
#include <array>
#include <charconv>
#include <cmath>

namespace xdoc2txt {

namespace {

// Letters of date and time codes, in order, with literals, colours and
// conditions left out; '%' and the decimals of the number before it too.
struct CodeTokens {
    // The order matters, because the neighbours of an m decide between month and minutes.
    QString letters; // runs collapsed to one letter each: "ymdhms"
    bool percent = false;
    bool spacedPercent = false;
    bool elapsed = false;
    int decimals = 0;
};

// A semicolon inside quotes or after a backslash does not end the section: "0.0;-0.0" gives "0.0",
// while a quoted "a;b" stays whole.
QStringView FirstSection(QStringView code) {
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\\')
            ++i;
        else if (!quoted && c == u';')
            return code.left(i);
    }
    return code;
}

// Inside brackets only [h], [mm], [ss] (elapsed time) are date or time codes.
qsizetype SkipBracket(QStringView code, qsizetype i, CodeTokens& t) {
    const qsizetype close = code.indexOf(u']', i);
    const QStringView inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1);
    if (!inside.isEmpty() && QStringLiteral("hHmMsS").contains(inside[0])) {
        t.letters.append(inside[0].toLower());
        t.elapsed = true;
    }
    // The index of the bracket itself is returned, as the caller's loop then steps past it. An
    // unclosed bracket swallows the rest of the code.
    return close < 0 ? code.size() : close;
}

// Each branch leaves i on the last character it used, and the loop moves on from there. For
// example "yyyy/mm/dd hh:mm" gives the letters "ymdhm", and "[h]:mm:ss" gives "hms" with elapsed
// set.
CodeTokens Tokenize(QStringView code) {
    CodeTokens t;
    bool afterPoint = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        const QChar lower = c.toLower();
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // an escaped literal, or the character a pad or fill repeats
        } else if (c == u'[') {
            i = SkipBracket(code, i, t);
        } else if (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            // Skipped whole, or its M would count as a month or minutes letter.
            i += 4;
        } else if (code.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            i += 2;
        } else if (QStringLiteral("ymdhs").contains(lower)) {
            // Comparing with the character just before collapses a run such as "yyyy" while
            // keeping a later, separate m.
            if (i == 0 || code[i - 1].toLower() != lower)
                t.letters.append(lower);
        } else if (c == u'%') {
            t.percent = true;
            t.spacedPercent = i > 0 && code[i - 1] == u' ';
        } else if (c == u'.') {
            afterPoint = true;
        } else if (afterPoint && (c == u'0' || c == u'#' || c == u'?') && !t.percent) {
            // Digit places count between the point and the percent sign, so "0.00%" has two
            // decimals.
            ++t.decimals;
        }
    }
    return t;
}

// An m right after an h or right before an s is minutes, otherwise the month.
CellFormat FromLetters(const CodeTokens& t) {
    bool date = false;
    bool time = false;
    bool seconds = false;
    for (qsizetype i = 0; i < t.letters.size(); ++i) {
        const QChar c = t.letters[i];
        if (c == u'm') {
            // In "ymdhm" the first m stands between y and d and is the month; the second follows h
            // and is minutes.
            const bool minute = (i > 0 && t.letters[i - 1] == u'h') ||
                                (i + 1 < t.letters.size() && t.letters[i + 1] == u's');
            (minute ? time : date) = true;
        } else if (c == u'y' || c == u'd') {
            date = true;
        } else {
            // Just h and s are left here, since the tokenizer adds no letters beyond y, m, d, h
            // and s.
            time = true;
            seconds = seconds || c == u's';
        }
    }
    CellFormat f;
    f.kind = date && time ? CellKind::DateTime
             : date       ? CellKind::Date
             : time       ? CellKind::Time
                          : CellKind::Number;
    f.seconds = seconds;
    f.elapsed = t.elapsed && time;
    return f;
}

// The values follow the field order kind, seconds, elapsed, decimals, spacedPercent, so id 10 is a
// percentage with two decimals and id 46 an elapsed time with seconds. An id without a case is a
// plain number.
CellFormat BuiltIn(int id) {
    switch (id) {
    case 9:
        return {CellKind::Percent, false, false, 0, false};
    case 10:
        return {CellKind::Percent, false, false, 2, false};
    case 14:
    case 15:
    case 16:
    case 17:
        return {CellKind::Date, false, false, 0, false};
    case 18:
    case 20:
        return {CellKind::Time, false, false, 0, false};
    case 19:
    case 21:
    case 45:
    case 47:
        return {CellKind::Time, true, false, 0, false};
    case 46:
        return {CellKind::Time, true, true, 0, false};
    case 22:
        return {CellKind::DateTime, false, false, 0, false};
    default:
        return {};
    }
}

// The 1900 system counts a 1900-02-29 that never was (serial 60); the sheet
// shows it, and so does this. Serial 0 is shown as the day before 1900-01-01.
QString DateText(qint64 day, bool date1904) {
    if (!date1904 && day == 60)
        return QStringLiteral("1900/02/29");
    if (!date1904 && day == 0)
        return QStringLiteral("1900/01/00");
    // The base moves back a day after serial 60 to make up for the extra date: 59 gives 1900/02/28
    // and 61 gives 1900/03/01.
    const QDate base = date1904   ? QDate(1904, 1, 1)
                       : day < 60 ? QDate(1899, 12, 31)
                                  : QDate(1899, 12, 30);
    return base.addDays(day).toString(QStringLiteral("yyyy/MM/dd"));
}

// Two digits are a minimum width, so 100 elapsed hours are written in full. The second argument is
// expected to be below 3600.
QString TimeText(qint64 hours, qint64 secondsOfHour, bool seconds) {
    QString text = QStringLiteral("%1:%2")
                       .arg(hours, 2, 10, QChar(u'0'))
                       .arg(secondsOfHour / 60, 2, 10, QChar(u'0'));
    if (seconds)
        text += QStringLiteral(":%1").arg(secondsOfHour % 60, 2, 10, QChar(u'0'));
    return text;
}

// Past 9999-12-31, or before the first day, the sheet shows no date.
bool InDateRange(double serial, bool date1904) {
    // The upper bound is the first serial past the last day, so a time of day on 9999-12-31 still
    // passes.
    return serial >= 0 && serial < (date1904 ? 2957004.0 : 2958466.0);
}

QString DateTimeText(double serial, const CellFormat& f, bool date1904) {
    // Whole seconds, so 23:59:59.9 rolls into the next day as the sheet does.
    const auto total = static_cast<qint64>(std::llround(serial * 86400.0));
    const qint64 day = total / 86400;
    const qint64 second = total % 86400;
    // Serial 1.5 is 129600 seconds: 36 hours when elapsed, otherwise day 1 and 12 hours.
    const qint64 hours = f.elapsed ? total / 3600 : second / 3600;
    const QString time = TimeText(hours, (f.elapsed ? total : second) % 3600, f.seconds);
    if (f.kind == CellKind::Time)
        return time;
    const QString date = DateText(day, date1904);
    return f.kind == CellKind::Date ? date : date + u' ' + time;
}

QString PercentText(double value, const CellFormat& f) {
    const double scale = std::pow(10.0, f.decimals);
    const double rounded = std::round(value * 100.0 * scale) / scale; // half away from zero
    // Adding 0.0 turns a negative zero into zero, so -0.001 with no decimals gives "0%" without a
    // minus sign.
    return QString::number(rounded + 0.0, 'f', f.decimals) +
           (f.spacedPercent ? QStringLiteral(" %") : QStringLiteral("%"));
}

} // namespace

CellFormat ClassifyNumberFormat(int numFmtId, QStringView code) {
    if (code.isEmpty())
        return BuiltIn(numFmtId);
    const CodeTokens t = Tokenize(FirstSection(code));
    // A percent sign wins over any date letters in the section. The code "0.0 %" gives one decimal
    // and a spaced sign.
    if (t.percent) {
        CellFormat f;
        f.kind = CellKind::Percent;
        f.decimals = t.decimals;
        f.spacedPercent = t.spacedPercent;
        return f;
    }
    return FromLetters(t);
}

QString ShortestDecimal(double value) {
    value += 0.0; // no "-0"
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    // Fixed notation is held to this range so that its digits fit the buffer; 1e300 would need
    // over 300 characters. Outside it to_chars picks the shorter notation, which may have an
    // exponent.
    const bool plain = value == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    const auto r =
        plain ? std::to_chars(buffer.begin(), buffer.end(), value, std::chars_format::fixed)
              : std::to_chars(buffer.begin(), buffer.end(), value);
    return QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
}

QString FormatCellValue(QStringView value, const CellFormat& format, bool date1904) {
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    // Spellings such as "nan" and "inf" parse as numbers but cannot be formatted, so they are
    // returned as text too, with their spaces.
    if (!ok || !std::isfinite(number))
        return value.toString();
    switch (format.kind) {
    case CellKind::Percent:
        return PercentText(number, format);
    case CellKind::Date:
    case CellKind::Time:
    case CellKind::DateTime:
        if (InDateRange(number, date1904))
            return DateTimeText(number, format, date1904);
        break;
    case CellKind::Number:
        break;
    }
    return ShortestDecimal(number);
}

} // namespace xdoc2txt
