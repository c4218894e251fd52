#pragma once
// A read-only plain-text view for texts of any size. It keeps the UTF-8 bytes
// (shared, not copied) and an index of line starts, and decodes and lays out
// only what is on screen, so a big file shows at once and costs little memory.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <vector>

class QTextLayout;

namespace quillet {

// Where the line ends of a text are and how they scroll. A row is what the
// vertical scroll bar counts: a line, or a piece of a line longer than
// SegmentBytes, so that a huge line never has to be laid out whole.
class LineIndex {
public:
    static constexpr qsizetype SegmentBytes = 4096;

    // One linear pass over Utf8; "\n", "\r\n" and a lone "\r" end a line.
    // There is always one line more than there are line ends.
    void Build(const QByteArray& utf8);
    void Clear();

    qsizetype LineCount() const { return qsizetype(starts_.size()); }
    qint64 RowCount() const { return rows_; }
    // The bytes of a line without its line end, as [begin, end).
    std::pair<qint64, qint64> LineBytes(qsizetype line) const;
    std::pair<qint64, qint64> RowBytes(qint64 row) const;
    qsizetype LineOfRow(qint64 row) const;
    qint64 FirstRowOfLine(qsizetype line) const;

private:
    struct LongLine {
        qsizetype line;
        qint64 firstRow;
        qint64 segments;
    };
    const LongLine* LongLineAtOrBefore(qint64 row) const;
    void AddLine(qint64 start, qint64 contentEnd);

    qint64 Start(qsizetype line) const;

    const char* data_ = nullptr;
    qint64 size_ = 0;
    // Line starts are kept in 32 bits, half the memory of full offsets; Wraps_
    // holds the first line of each further 4 GiB of text.
    std::vector<quint32> starts_{0};
    std::vector<qsizetype> wraps_;
    std::vector<LongLine> longLines_;
    qint64 rows_ = 1;
};

class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;

    // Shows Utf8; invalid sequences show as U+FFFD. The bytes are shared.
    void SetUtf8(QByteArray utf8);
    void SetText(const QString& text);
    void Clear();

    // The text with "\n" line ends, at most Max characters (all when negative).
    QString Text(qsizetype max = -1) const;
    qsizetype LineCount() const { return index_.LineCount(); }
    QString LineText(qsizetype line) const;
    qint64 RowCount() const { return index_.RowCount(); }
    QString RowText(qint64 row) const;

    // What the last paint showed: the top line, the last line shown to its end
    // (one before the top line when none is), and how many characters it laid out.
    qsizetype FirstVisibleLine() const;
    qsizetype LastVisibleLine() const { return lastVisibleLine_; }
    qint64 LaidOutCharacters() const { return laidOut_; }

    void ScrollToTop();
    void ScrollToEnd();
    // Scrolls by screen lines (wrapped lines count one each); negative is up.
    void ScrollLines(int lines);

    // Selection by mouse (a drag, Shift+click) or Ctrl+A; Ctrl+C copies it
    // with "\n" line ends.
    void SelectAll();
    QString SelectedText() const;
    void Copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The top of the screen: a row and the wrapped line within it.
    struct Position {
        qint64 row = 0;
        int sub = 0;
        auto operator<=>(const Position&) const = default;
    };
    // A place between characters: a row and a UTF-16 offset in its text.
    struct Cursor {
        qint64 row = 0;
        qsizetype offset = 0;
        auto operator<=>(const Cursor&) const = default;
    };
    struct PaintedRow {
        qint64 row;
        qreal top;
    };
    Cursor EndCursor() const;
    Cursor CursorAt(QPointF point) const;
    qreal LayoutRow(qint64 row, QTextLayout& layout) const;
    int ScreenLinesOfRow(qint64 row) const;
    qreal TextWidth() const;
    qreal TextHeight() const;
    Position EndPosition() const;
    void Relayout();
    void ScrollTo(Position pos);
    void SyncScrollBar();

    QByteArray bytes_;
    LineIndex index_;
    Position top_;
    Position end_;
    Cursor anchor_;
    Cursor caret_;
    std::vector<PaintedRow> painted_;
    bool syncing_ = false;
    int wheelDelta_ = 0;
    qsizetype lastVisibleLine_ = 0;
    mutable qint64 laidOut_ = 0;
};

} // namespace quillet
