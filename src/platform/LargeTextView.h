#pragma once
// A read-only plain-text view for texts of any size. It keeps the bytes (shared,
// not copied: a file's are mapped) and an index of line starts, and decodes and
// lays out only what is on screen, so a big file shows at once and costs little
// memory. The start of the text is indexed before the first paint and the rest
// in the background; until then the view scrolls over the lines known so far.

#include "platform/LineIndex.h"
#include "platform/TextSource.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QTextLayout;

namespace quillet {

class LineIndexer;

class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;

    // Shows Source from its start; bytes its encoding cannot decode show as U+FFFD.
    void SetSource(TextSource source);
    // Shows Utf8. The bytes are shared.
    void SetUtf8(QByteArray utf8);
    void SetText(const QString& text);
    void Clear();

    // The text with "\n" line ends, at most Max characters (all when negative),
    // indexed or not.
    QString Text(qsizetype max = -1) const;
    // Whether every line is known; Indexed is sent when it becomes so. Lines and
    // rows count those known so far.
    bool IsIndexed() const;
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
    // Shows the last lines known, and the last line of the text once it is known,
    // unless the view has been scrolled elsewhere by then.
    void ScrollToEnd();
    // Scrolls by screen lines (wrapped lines count one each); negative is up.
    void ScrollLines(int lines);

    // Selection by mouse (a drag, Shift+click) or Ctrl+A; Ctrl+C copies it
    // with "\n" line ends. Select All takes the whole text, indexed or not.
    void SelectAll();
    QString SelectedText() const;
    void Copy() const;

signals:
    void Indexed();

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
    Cursor LastCursor() const;
    Cursor CursorAt(QPointF point) const;
    qreal LayoutRow(qint64 row, QTextLayout& layout) const;
    int ScreenLinesOfRow(qint64 row) const;
    qreal TextWidth() const;
    qreal TextHeight() const;
    Position EndPosition() const;
    void Relayout();
    void UpdateRange();
    void TakeLines(const std::vector<qint64>& starts, bool finished);
    void ScrollTo(Position pos);
    void SyncScrollBar();

    TextSource source_;
    LineIndex index_;
    std::unique_ptr<LineIndexer> indexer_;
    Position top_;
    Position end_;
    Cursor anchor_;
    Cursor caret_;
    std::vector<PaintedRow> painted_;
    bool syncing_ = false;
    // End was asked for before every line was known; any scroll by the user ends it.
    bool followEnd_ = false;
    bool paintedToEnd_ = true;
    int wheelDelta_ = 0;
    qsizetype lastVisibleLine_ = 0;
    mutable qint64 laidOut_ = 0;
};

} // namespace quillet
