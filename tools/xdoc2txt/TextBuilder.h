#pragma once
// Collects a document's text: paragraphs on lines, table cells tab-separated,
// rows on lines. Text past the cap is dropped: a preview needs no more.

#include <QString>

namespace xdoc2txt {

class TextBuilder {
public:
    static constexpr qsizetype DefaultCap = 16 << 20; // characters

    explicit TextBuilder(qsizetype cap = DefaultCap) : cap_(cap) {}

    void text(QStringView s);
    void tab() { text(u"\t"); }
    void lineBreak() { text(u"\n"); }
    // In a table cell a paragraph ends with a space so the row stays on one line.
    void endParagraph();
    void beginCell() { ++cellDepth_; }
    void endCell();
    void endRow();
    void heading(QStringView s);
    void blankLine();

    bool full() const { return out_.size() >= cap_; }
    const QString& result() const { return out_; }

private:
    void trimEnd(QStringView chars);

    QString out_;
    qsizetype cap_;
    int cellDepth_ = 0;
};

} // namespace xdoc2txt
