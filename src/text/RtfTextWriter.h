#pragma once
// Writes the text that a rich text format reader finds into a text document:
// code-page bytes are collected and decoded together, so that double-byte
// characters whose two bytes come as separate escapes (or as an escape and a
// literal character) decode whole, and text of equal formatting goes in as one run.

#include <QColor>
#include <QImage>
#include <QString>
#include <QTextCursor>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

class QTextDocument;
class QTextCharFormat;

namespace quillet {

// The character formatting that a group carries.
struct RtfCharProps {
    enum class Position { Normal, Super, Sub };
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    Position position = Position::Normal;
    int halfPoints = 0; // 0: the size of the view's own font
    int foreground = 0; // colour table indices; an entry without colour is automatic
    int background = 0;
    bool operator==(const RtfCharProps&) const = default;
};

// The colour table; an entry without a colour is the automatic colour.
using RtfColorTable = std::vector<std::optional<QColor>>;

// Decodes code-page bytes; single-byte code pages go through a table built once.
class RtfTextDecoder {
public:
    QString Decode(QByteArrayView bytes, int codePage);

private:
    const std::array<char16_t, 128>* HighHalf(int codePage);
    std::unordered_map<int, std::array<char16_t, 128>> highHalves;
};

class RtfTextWriter {
public:
    RtfTextWriter(QTextDocument& document, const RtfColorTable& colors);
    void AppendBytes(QByteArrayView bytes, int codePage, const RtfCharProps& props);
    void AppendText(QStringView text, const RtfCharProps& props);
    // A picture in the text, drawn at Shown pixels.
    void AppendImage(const QImage& image, QSize shown, const RtfCharProps& props);
    // Table cells become tab-separated text, rows paragraphs.
    void EndCell() { ++pendingCells; }
    void EndRow(Qt::Alignment alignment) { EndParagraph(alignment); }
    void EndParagraph(Qt::Alignment alignment);
    void Finish(Qt::Alignment alignment);

private:
    void StartRun(const RtfCharProps& props);
    void SetAlignment(Qt::Alignment alignment);
    void DecodeBytes();
    void Flush();
    QTextCharFormat Format(const RtfCharProps& props) const;

    QTextCursor cursor;
    const RtfColorTable& colors;
    RtfTextDecoder decoder;
    QString text;
    QByteArray bytes;
    int bytesCodePage = 0;
    RtfCharProps runProps;
    int pendingCells = 0;
    int images = 0;
    Qt::Alignment blockAlignment; // none yet: the first block gets its format set
};

} // namespace quillet
