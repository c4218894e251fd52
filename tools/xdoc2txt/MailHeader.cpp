/*
 * Splits a mail header block into name and value pairs, then turns single values into readable
 * text. ParseHeaderFields keeps values as raw bytes, because a charset may be named inside the
 * value itself; FieldValue picks one out, and DecodeFieldValue, MainValue or FieldParameter
 * interpret it. Encoded words and charset-marked parameters both end in DecodeCharset. The
 * functions share no changing state, so fields may be decoded in any order.
 */
#include "MailHeader.h"

#include "text/CodePage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace xdoc2txt {

namespace {

struct CharsetName {
    const char* name;
    int codePage;
};

// Names are compared after trimming and lower-casing the message's charset, so an entry must be
// lower case to match.
constexpr CharsetName Charsets[] = {
    {"iso-2022-jp", quillet::CP_ISO_2022_JP},
    {"shift_jis", quillet::CP_SHIFT_JIS},
    {"shift-jis", quillet::CP_SHIFT_JIS},
    {"sjis", quillet::CP_SHIFT_JIS},
    {"x-sjis", quillet::CP_SHIFT_JIS},
    {"windows-31j", quillet::CP_SHIFT_JIS},
    {"cp932", quillet::CP_SHIFT_JIS},
    {"euc-jp", quillet::CP_EUC_JP},
    {"utf-8", quillet::CP_UTF8},
    {"windows-1252", 1252},
    {"gb2312", 936},
    {"gbk", 936},
    {"big5", 950},
    {"euc-kr", 949},
};

bool IsLatin1(const QByteArray& lower) {
    return lower == "us-ascii" || lower == "iso-8859-1" || lower == "latin1" || lower == "ascii";
}

// Turns the Q form into bytes: an underscore is a space and "=" with two hex digits is one byte,
// so "a_=41" gives "a A". An "=" without hex digits after it is kept as it stands.
QByteArray DecodeQ(QByteArrayView text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out.append(' ');
        } else if (c == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.sliced(i + 1, 2).toByteArray().toInt(&ok, 16);
            out.append(ok ? char(byte) : c);
            i += ok ? 2 : 0;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString DecodeRaw(QByteArrayView bytes) {
    // UTF-8 has to come first: Shift_JIS text seldom passes as valid UTF-8, while UTF-8 bytes
    // often decode as Shift_JIS without complaint.
    auto utf8 = QStringDecoder(QStringDecoder::Utf8);
    const QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    return quillet::DecodeCodePage(bytes, quillet::CP_SHIFT_JIS);
}

} // namespace

QList<HeaderField> ParseHeaderFields(QByteArrayView block) {
    QList<HeaderField> fields;
    for (QByteArrayView line : QByteArray(block.data(), block.size()).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            // A folded line continues the field after one space.
            const QByteArray rest = line.toByteArray().trimmed();
            if (!fields.isEmpty() && !rest.isEmpty())
                fields.last().value.append(' ' + rest);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        fields.append({line.first(colon).toByteArray().trimmed(),
                       line.sliced(colon + 1).toByteArray().trimmed()});
    }
    return fields;
}

QByteArray FieldValue(const QList<HeaderField>& fields, QByteArrayView name) {
    for (const HeaderField& f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.value;
    }
    return {};
}

QString DecodeCharset(QByteArrayView bytes, QByteArrayView charset) {
    const QByteArray lower = charset.toByteArray().trimmed().toLower();
    // Latin-1 gives every byte value a character, so this branch cannot fail, even when text
    // labelled us-ascii holds 8-bit bytes.
    if (IsLatin1(lower))
        return QString::fromLatin1(bytes);
    for (const CharsetName& c : Charsets) {
        if (lower == c.name)
            return quillet::DecodeCodePage(bytes, c.codePage);
    }
    return QString::fromUtf8(bytes);
}

QString DecodeFieldValue(QByteArrayView value) {
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    // Latin-1 maps one byte to one character, so match positions in this string are also byte
    // offsets into value, which the sliced calls below rely on.
    const QString latin = QString::fromLatin1(value);
    QString out;
    qsizetype pos = 0;
    bool lastWasWord = false;
    for (auto it = word.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        const QString between = latin.mid(pos, m.capturedStart() - pos);
        // Whitespace between two encoded words is not part of the text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += DecodeRaw(value.sliced(pos, m.capturedStart() - pos));
        // A charset may carry a language after an asterisk: "utf-8*en" becomes "utf-8".
        const QByteArray charset = m.captured(1).section(u'*', 0, 0).toLatin1();
        const QByteArray text = m.captured(3).toLatin1();
        const QByteArray bytes =
            m.captured(2).toUpper() == u"B" ? QByteArray::fromBase64(text) : DecodeQ(text);
        out += DecodeCharset(bytes, charset);
        pos = m.capturedEnd();
        lastWasWord = true;
    }
    out += DecodeRaw(value.sliced(pos));
    return out;
}

QByteArray MainValue(QByteArrayView value) {
    const qsizetype semi = value.indexOf(';');
    return (semi < 0 ? value : value.first(semi)).toByteArray().trimmed().toLower();
}

// The parameter must stand at the start or after a semicolon, so "name" does not match inside
// "filename".
QString FieldParameter(QByteArrayView value, QByteArrayView parameter) {
    const QString pattern = QStringLiteral("(?:^|;)\\s*%1(\\*?)\\s*=\\s*(\"([^\"]*)\"|[^;\\s]*)")
                                .arg(QRegularExpression::escape(QString::fromLatin1(parameter)));
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return {};
    // Group 3 is the text inside quotes, which may hold spaces and semicolons. Testing for the
    // opening quote lets an empty quoted value come out empty, not as its two quote marks.
    const QString raw =
        m.capturedLength(3) > 0 || m.captured(2).startsWith(u'"') ? m.captured(3) : m.captured(2);
    if (m.captured(1).isEmpty())
        return DecodeFieldValue(raw.toLatin1());
    // charset'language'percent-encoded
    const QString charset = raw.section(u'\'', 0, 0);
    // Everything after the second apostrophe counts, so later ones survive: "utf-8''a%20b's" gives
    // "a b's".
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw.section(u'\'', 2).toLatin1());
    return DecodeCharset(bytes, charset.toLatin1());
}

} // namespace xdoc2txt
