/*
 * Turns HTML into plain text in one forward scan, without building a tree. At each position the
 * scan takes a tag, a character reference, a white-space character or a plain character, and moves
 * past it. The output doubles as state: whether a space or line break is added depends on what the
 * text so far ends with.
 */
#include "HtmlText.h"

#include <array>

namespace xdoc2txt {

namespace {

bool IsBlockTag(QStringView tag) {
    static constexpr std::array<std::u16string_view, 16> blocks = {
        u"p",  u"div", u"br", u"li",    u"tr",         u"h1",  u"h2", u"h3",
        u"h4", u"h5",  u"h6", u"table", u"blockquote", u"pre", u"hr", u"title"};
    for (std::u16string_view b : blocks) {
        if (tag.compare(QStringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Takes what stands between & and ;, so "#x41" and "#65" both give "A". A number out of range or a
// name not in the table gives an empty string, and the reference leaves nothing in the text.
QString Reference(QStringView name) {
    if (name.startsWith(u"#x") || name.startsWith(u"#X")) {
        bool ok = false;
        const uint code = name.mid(2).toUInt(&ok, 16);
        return ok && code > 0 && code < 0x110000
                   ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)
                   : QString();
    }
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.mid(1).toUInt(&ok);
        return ok && code > 0 && code < 0x110000
                   ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)
                   : QString();
    }
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 6> named = {
        {{u"amp", u'&'},
         {u"lt", u'<'},
         {u"gt", u'>'},
         {u"quot", u'"'},
         {u"apos", u'\''},
         {u"nbsp", u' '}}};
    for (const auto& [n, c] : named) {
        if (name == QStringView(n.data(), qsizetype(n.size())))
            return QString(QChar(c));
    }
    return {};
}

// "/p" gives "p", "br/" gives "br" and "h1 class=x" gives "h1". A comment or doctype starts with
// "!" and gives an empty name, which matches no tag.
QStringView TagName(QStringView tag) {
    qsizetype start = tag.startsWith(u'/') ? 1 : 0;
    qsizetype end = start;
    while (end < tag.size() && tag[end].isLetterOrNumber())
        ++end;
    return tag.mid(start, end - start);
}

} // namespace

QString HtmlToText(QStringView html) {
    QString out;
    qsizetype i = 0;
    // Does nothing at the start of a line, so opening and closing tags can both call it: two
    // paragraphs "a" and "b" give "a\nb\n" without an empty line between.
    auto newline = [&out] {
        while (out.endsWith(u' '))
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out.append(u'\n');
    };
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype close = html.indexOf(u'>', i);
            // A tag that is not closed ends the text; what follows is dropped.
            if (close < 0)
                break;
            const QStringView inside = html.mid(i + 1, close - i - 1);
            const QStringView tag = TagName(inside);
            i = close + 1;
            if (tag.compare(u"script", Qt::CaseInsensitive) == 0 ||
                tag.compare(u"style", Qt::CaseInsensitive) == 0) {
                // An opening tag: skip to its end tag.
                if (!inside.startsWith(u'/') && !inside.endsWith(u'/')) {
                    const qsizetype end =
                        html.indexOf(QStringLiteral("</") + tag.toString(), i, Qt::CaseInsensitive);
                    // Stops on the end tag, not past it: the next turn reads it as a common tag,
                    // and its slash keeps it from starting another skip. Without an end tag the
                    // rest is dropped.
                    i = end < 0 ? html.size() : end;
                }
            } else if (IsBlockTag(tag)) {
                newline();
            }
        } else if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i);
            // Leaves room for nine characters, enough for "#x10FFFF"; with a later or missing
            // semicolon the & is plain text.
            if (semi > i && semi - i <= 10) {
                out += Reference(html.mid(i + 1, semi - i - 1));
                i = semi + 1;
            } else {
                out += c;
                ++i;
            }
        } else if (c.isSpace()) {
            // Line breaks in the source count as spaces too, and none is added at the start of a
            // line.
            if (!out.isEmpty() && !out.back().isSpace())
                out.append(u' ');
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    newline();
    return out;
}

} // namespace xdoc2txt
