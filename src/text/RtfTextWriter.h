#pragma once
// Writes the text that a rich text format reader finds into a text document:
// code-page bytes are collected and decoded together, so that double-byte
// characters whose two bytes come as separate escapes (or as an escape and a
// literal character) decode whole, and text of equal formatting goes in as one run.
// What a rich document may hold is limited, so that its layout stays quick; the
// same writer also gathers the text alone, which has no limits.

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

// What a rich document may hold. Its layout costs time per character and
// paragraph, and per run quadratically within a paragraph; and a document whose
// laid-out height nears 2^23 pixels never finishes its layout.
struct RtfLimits {
    qint64 characters = 200'000;
    qint64 paragraphs = 10'000;
    qint64 runs = 20'000; // runs of one formatting, pictures included
    qint64 runsPerParagraph = 300;
    // Pixels, as if every character and paragraph took a line of its own.
    qint64 height = 6'000'000;
};

// The font sizes a document may ask for, in half points.
inline constexpr int RtfMinHalfPoints = 2;
inline constexpr int RtfMaxHalfPoints = 800;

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
    RtfTextWriter(QTextDocument& document, const RtfColorTable& colors, const RtfLimits& limits);
    // Gathers the text alone into Plain: paragraphs and lines end in '\n'.
    explicit RtfTextWriter(QString& plain);
    void AppendBytes(QByteArrayView bytes, int codePage, const RtfCharProps& props);
    void AppendText(QStringView text, const RtfCharProps& props);
    // A picture in the text, drawn at Shown pixels.
    void AppendImage(const QImage& image, QSize shown, const RtfCharProps& props);
    // Table cells become tab-separated text, rows paragraphs.
    void EndCell() { ++pendingCells; }
    void EndRow(Qt::Alignment alignment) { EndParagraph(alignment); }
    void EndParagraph(Qt::Alignment alignment);
    void Finish(Qt::Alignment alignment);
    // True once an insertion did not fit the limits: nothing more goes in.
    bool Full() const { return full; }
    bool TakesPictures() const { return !plain; }

private:
    void CheckPending();
    bool Spend(qint64 characters, qint64 runs, qint64 paragraphs, qint64 height);
    void StartRun(const RtfCharProps& props);
    void SetAlignment(Qt::Alignment alignment);
    void DecodeBytes();
    void Flush();
    QTextCharFormat Format(const RtfCharProps& props) const;

    QTextCursor cursor;
    QString* plain = nullptr;
    const RtfColorTable* colors = nullptr;
    RtfLimits left; // what the document may still take
    qint64 runsInParagraph = 0;
    bool full = false;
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
