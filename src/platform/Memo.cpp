/*
 * Shows a list of text lines with a caret and a selection, scrolled by whole lines vertically and
 * by pixels horizontally. Key and mouse handlers turn input into a Pos and hand it to MoveCaret,
 * which clamps it, moves or keeps the anchor, scrolls the caret into view and asks for a repaint.
 * The selection is the span between anchor_ and caret_, which may stand in either order, so
 * painting and copying sort them first. widest_ sets the horizontal range; it is measured when the
 * lines are replaced and grows when the caret goes beyond it.
 */
#include "platform/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace quillet {

namespace {

constexpr int Margin = 4;

// Wide characters (kana, kanji, full-width forms) count twice, so the heaviest
// line is the widest one closely enough to size the horizontal scroll bar.
qsizetype Weight(const QString& line) {
    // Counts UTF-16 units: two ASCII letters and one kanji weigh 3 + 1 = 4.
    const ushort* text = line.utf16();
    qsizetype wide = 0;
    for (qsizetype i = 0; i < line.size(); ++i)
        wide += text[i] >= 0x1100 ? 1 : 0;
    return line.size() + wide;
}

// Whether a double-click at Time is the second click of the press at PressTime.
bool IsSecondClick(quint64 pressTime, quint64 time, int interval) {
    // A negative interval counts as 0, since the cast would turn it into a huge number that
    // accepts every gap. With 400, a press at 1000 pairs with a click at 1400 but not with one at
    // 1401.
    return time >= pressTime && time - pressTime <= quint64(std::max(interval, 0));
}

} // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The viewport is filled before each paintEvent, which therefore draws only highlights, text
    // and caret.
    viewport()->setAutoFillBackground(true);
}

void TMemo::SetLines(QStringList lines) {
    lines_ = std::move(lines);
    caret_ = anchor_ = Pos{};
    // The stored scroll offset belongs to the old lines and must not place a double-click in the
    // new ones.
    press_.reset();
    // Measured first, as the horizontal range is computed from widest_.
    MeasureWidest();
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TMemo::setPlainText(const QString& text) {
    // Splitting an empty text would give one empty line, but LineCount has to be 0 for it.
    SetLines(text.isEmpty() ? QStringList() : text.split(u'\n'));
}

QString TMemo::toPlainText() const {
    return lines_.join(u'\n');
}

void TMemo::clear() {
    SetLines({});
}

// The first of the heaviest lines, each weighed once; a line too short to
// outweigh the heaviest so far is not weighed at all.
void TMemo::MeasureWidest() {
    const QString* heaviest = nullptr;
    qsizetype most = -1;
    for (const QString& line : lines_) {
        // A line weighs at most twice its length, so with a heaviest weight of 40 a line of 20
        // characters or fewer cannot win. Starting from -1 lets even an empty first line through.
        if (2 * line.size() <= most)
            continue;
        if (const qsizetype weight = Weight(line); weight > most) {
            most = weight;
            heaviest = &line;
        }
    }
    widest_ = heaviest ? fontMetrics().horizontalAdvance(*heaviest) : 0;
}

int TMemo::LineHeight() const {
    // At least 1, because VisibleLines and PosAt divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int TMemo::VisibleLines() const {
    // Whole lines only; paintEvent adds the one that may be cut off at the bottom.
    return std::max(1, viewport()->height() / LineHeight());
}

void TMemo::UpdateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    // The last value puts the last line at the bottom of the view: 100 lines with 30 visible give
    // 0 to 70.
    v->setRange(0, std::max(0, LineCount() - VisibleLines()));
    v->setPageStep(VisibleLines());
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    const int page = viewport()->width();
    // A widest line of 500 pixels in a view of 300 gives a range of 500 + 8 - 300 = 208.
    h->setRange(0, std::max(0, widest_ + 2 * Margin - page));
    h->setPageStep(page);
    h->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

QRect TMemo::LineRect(int line) const {
    const int top = (line - verticalScrollBar()->value()) * LineHeight();
    return QRect(Margin - horizontalScrollBar()->value(), top, std::max(widest_, 1), LineHeight());
}

int TMemo::TextX(const Pos& pos) const {
    // value() gives an empty string for a line that does not exist, so the caret of an empty list
    // measures 0.
    return fontMetrics().horizontalAdvance(lines_.value(pos.line), pos.column);
}

TMemo::Pos TMemo::Clamped(Pos pos) const {
    if (lines_.isEmpty())
        return Pos{};
    // Callers count on this to pull in positions outside the text, such as line -1 or column
    // INT_MAX. The line is clamped first because the column's limit depends on it.
    pos.line = std::clamp(pos.line, 0, LineCount() - 1);
    pos.column = std::clamp(pos.column, 0, int(lines_[pos.line].size()));
    return pos;
}

QPoint TMemo::ScrollOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The character boundary nearest to Point's x on its line, with the view
// scrolled to Scroll (columns, lines).
TMemo::Pos TMemo::PosAt(QPoint point, QPoint scroll) const {
    Pos pos{scroll.y() + point.y() / LineHeight(), 0};
    pos = Clamped(pos);
    const QString line = lines_.value(pos.line);
    const int x = point.x() - Margin + scroll.x();
    const QFontMetrics metrics = fontMetrics();
    int previous = 0;
    // Column i is taken once x reaches the middle of the character before it. With boundaries at
    // 0, 10 and 20, x = 14 passes the middle at 5 but not the one at 15, so the column is 1.
    for (int i = 1; i <= line.size(); ++i) {
        const int right = metrics.horizontalAdvance(line, i);
        if (x < (previous + right) / 2)
            break;
        pos.column = i;
        previous = right;
    }
    return pos;
}

void TMemo::MoveCaret(Pos to, bool extend) {
    caret_ = Clamped(to);
    // Without extend the anchor follows the caret, which drops the selection; with it the anchor
    // stays as the fixed end.
    if (!extend)
        anchor_ = caret_;
    EnsureCaretVisible();
    viewport()->update();
}

void TMemo::SetCaret(int line, int column) {
    MoveCaret(Pos{line, column}, false);
}

void TMemo::EnsureCaretVisible() {
    QScrollBar* v = verticalScrollBar();
    if (caret_.line < v->value())
        v->setValue(caret_.line);
    else if (caret_.line >= v->value() + VisibleLines())
        v->setValue(caret_.line - VisibleLines() + 1);
    QScrollBar* h = horizontalScrollBar();
    const int x = TextX(caret_);
    // The heaviest line is only an estimate of the widest, so the caret may lie beyond it. The
    // range has to grow before setValue, which would otherwise cut the value to the old maximum.
    widest_ = std::max(widest_, x);
    UpdateScrollBars();
    if (x < h->value())
        h->setValue(x);
    else if (x > h->value() + viewport()->width() - 2 * Margin)
        h->setValue(x - viewport()->width() + 2 * Margin);
}

QString TMemo::SelectedText() const {
    const Pos from = std::min(anchor_, caret_);
    const Pos to = std::max(anchor_, caret_);
    // Also covers an empty list, where both ends are at the start and there is no line to index.
    if (from == to)
        return {};
    if (from.line == to.line)
        return lines_[from.line].mid(from.column, to.column - from.column);
    QStringList parts{lines_[from.line].mid(from.column)};
    for (int i = from.line + 1; i < to.line; ++i)
        parts << lines_[i];
    parts << lines_[to.line].left(to.column);
    return parts.join(u'\n');
}

void TMemo::SelectAll() {
    if (lines_.isEmpty())
        return;
    // Set before MoveCaret, which keeps the anchor when extending.
    anchor_ = Pos{};
    MoveCaret(Pos{LineCount() - 1, int(lines_.last().size())}, true);
}

void TMemo::Copy() const {
    const QString text = SelectedText();
    // Without a selection the clipboard keeps what it holds.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TMemo::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = LineHeight();
    const int first = verticalScrollBar()->value();
    const int last = std::min(LineCount(), first + VisibleLines() + 1);
    const Pos from = std::min(anchor_, caret_);
    const Pos to = std::max(anchor_, caret_);
    const QFontMetrics metrics = fontMetrics();
    for (int i = first; i < last; ++i) {
        const QRect row = LineRect(i);
        const QString& line = lines_[i];
        if (from != to && i >= from.line && i <= to.line) {
            const int left = i == from.line ? TextX(from) : 0;
            // A line whose end is selected too is highlighted Margin pixels past its text, so that
            // selected empty lines can be seen.
            const int right = i == to.line ? TextX(to) : metrics.horizontalAdvance(line) + Margin;
            painter.fillRect(QRect(row.x() + left, row.y(), right - left, height),
                             palette().highlight());
        }
        painter.setPen(palette().color(QPalette::Text));
        // drawText expects the baseline, hence the ascent below the row's top.
        painter.drawText(row.x(), row.y() + metrics.ascent(), line);
    }
    if (hasFocus() && caret_.line >= first && caret_.line < last) {
        const QRect row = LineRect(caret_.line);
        painter.fillRect(QRect(row.x() + TextX(caret_), row.y(), 1, height),
                         palette().color(QPalette::Text));
    }
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

bool TMemo::MoveByKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool extend = modifiers & Qt::ShiftModifier;
    Pos to = caret_;
    switch (key) {
    case Qt::Key_Up:
        --to.line;
        break;
    case Qt::Key_Down:
        ++to.line;
        break;
    case Qt::Key_PageUp:
        to.line -= VisibleLines();
        break;
    case Qt::Key_PageDown:
        to.line += VisibleLines();
        break;
    case Qt::Key_Left:
        // At column 0 it goes to the end of the line before, as INT_MAX is clamped to that line's
        // length; at the very start, column -1 becomes 0.
        to =
            to.column > 0 || to.line == 0 ? Pos{to.line, to.column - 1} : Pos{to.line - 1, INT_MAX};
        break;
    case Qt::Key_Right:
        to = to.column < lines_.value(to.line).size() ? Pos{to.line, to.column + 1}
             : to.line + 1 < LineCount()              ? Pos{to.line + 1, 0}
                                                      : to;
        break;
    case Qt::Key_Home:
        to = ctrl ? Pos{} : Pos{to.line, 0};
        break;
    case Qt::Key_End:
        to = ctrl ? Pos{LineCount() - 1, INT_MAX} : Pos{to.line, INT_MAX};
        break;
    default:
        return false;
    }
    MoveCaret(to, extend);
    return true;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(event->key(), event->modifiers());
    if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (!MoveByKey(event->key(), event->modifiers())) {
        // Leaves the key to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void TMemo::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Taken before MoveCaret, which may scroll the view.
    press_ = Press{ScrollOffset(), event->timestamp()};
    MoveCaret(PosAt(event->position().toPoint(), press_->scroll),
              event->modifiers() & Qt::ShiftModifier);
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
    // Uses the present scroll offset, as the drag itself may have scrolled the view.
    if (event->buttons() & Qt::LeftButton)
        MoveCaret(PosAt(event->position().toPoint(), ScrollOffset()), true);
}

// Read against the view of its first press, when that press began it.
void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Qt sends the double-click in place of a second press, so press_ still holds the first one.
    // If that press scrolled the view by a line, the same pixel now lies over the next line, and
    // the stored offset leads back to the one clicked.
    const bool paired = press_ && IsSecondClick(press_->time, event->timestamp(), interval);
    const QPoint scroll = paired ? press_->scroll : ScrollOffset();
    press_.reset();
    MoveCaret(PosAt(event->position().toPoint(), scroll), false);
    emit DblClick();
}

void TMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is painted only while the control has the focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace quillet
