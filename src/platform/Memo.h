#pragma once
// The read-only list of lines below the preview area. It holds the lines as
// they are and paints only those on screen, so a list of a hundred thousand
// names fills at once. A caret marks the current line; the user moves it with
// the mouse or the keys, selects text and copies it.

#include <QAbstractScrollArea>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace quillet {

class TMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Replaces every line in one update; the caret goes to the start.
    void SetLines(QStringList lines);
    // The text split at "\n".
    void setPlainText(const QString& text);
    // The lines joined by "\n".
    QString toPlainText() const;
    void clear();

    const QStringList& Lines() const { return lines_; }
    // Lines of the text: 0 when it is empty.
    int LineCount() const { return int(lines_.size()); }
    // The line that holds the caret, or the first line of the selection,
    // counting from 0.
    int CaretLine() const { return std::min(anchor_, caret_).line; }
    QString Line(int index) const { return lines_.value(index); }

    // Puts the caret at Column of Line (both clamped) without a selection.
    void SetCaret(int line, int column = 0);
    QString SelectedText() const;
    void SelectAll();
    void Copy() const;
    // Where Line is drawn, in the viewport's coordinates.
    QRect LineRect(int line) const;

signals:
    // After the caret has moved to the double-clicked place.
    void DblClick();
    // Before the control handles the key; the key is not consumed.
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Pos {
        int line = 0;
        int column = 0;
        auto operator<=>(const Pos&) const = default;
    };
    int LineHeight() const;
    int VisibleLines() const;
    int TextX(const Pos& pos) const;
    QPoint ScrollOffset() const;
    Pos PosAt(QPoint point, QPoint scroll) const;
    Pos Clamped(Pos pos) const;
    void MoveCaret(Pos to, bool extend);
    bool MoveByKey(int key, Qt::KeyboardModifiers modifiers);
    void EnsureCaretVisible();
    void UpdateScrollBars();
    void MeasureWidest();

    QStringList lines_;
    Pos caret_;
    Pos anchor_;
    // Where the view stood when the left button last went down: the press may
    // scroll a cut line into view, and the double-click that follows means
    // the line that was under the pointer then.
    struct Press {
        QPoint scroll;
        quint64 time = 0;
    };
    std::optional<Press> press_;
    int widest_ = 0; // pixels of the widest line measured so far
};

} // namespace quillet
