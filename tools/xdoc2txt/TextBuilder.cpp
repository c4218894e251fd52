/*
 * Appends go through text(), which enforces the cap, while the separators look at the end of the
 * text written so far to decide what to add.
 */
#include "TextBuilder.h"

namespace xdoc2txt {

void TextBuilder::text(QStringView s) {
    if (full())
        return;
    out_.append(s.left(cap_ - out_.size()));
}

void TextBuilder::trimEnd(QStringView chars) {
    qsizetype n = out_.size();
    while (n > 0 && chars.contains(out_.at(n - 1)))
        --n;
    out_.truncate(n);
}

void TextBuilder::endParagraph() {
    if (cellDepth_ == 0)
        text(u"\n");
    else if (!out_.isEmpty() && !out_.endsWith(u'\t') && !out_.endsWith(u' '))
        text(u" ");
}

void TextBuilder::endCell() {
    if (cellDepth_ > 0)
        --cellDepth_;
    trimEnd(u" ");
    text(u"\t");
}

void TextBuilder::endRow() {
    // Empty cells at the end of a row have left only tabs, so they vanish here: "a\t\t" becomes
    // "a\n".
    trimEnd(u"\t ");
    text(u"\n");
}

void TextBuilder::heading(QStringView s) {
    if (!out_.isEmpty() && !out_.endsWith(u'\n'))
        text(u"\n");
    text(u"[");
    text(s);
    text(u"]\n");
}

void TextBuilder::blankLine() {
    if (!out_.isEmpty() && !out_.endsWith(u"\n\n"))
        text(out_.endsWith(u'\n') ? u"\n" : u"\n\n");
}

} // namespace xdoc2txt
