#include "platform/LargeTextView.h"

#include "platform/LineIndexer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <limits>

namespace quillet {

namespace {

// Room between the frame and the text, as the platform's text control leaves.
constexpr qreal Margin = 4;
// What is indexed before the first paint: more than a screen needs, in any case
// (a line longer than this makes many rows), and quick to scan.
constexpr qint64 HeadBytes = qint64(1) << 20;
// The caret of Select All: the end of the text, wherever indexing has got to.
constexpr qint64 EndRow = std::numeric_limits<qint64>::max();

} // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
}

LargeTextView::~LargeTextView() = default;

void LargeTextView::SetSource(TextSource source) {
    indexer_.reset();
    source_ = std::move(source);
    index_.Reset(&source_);
    std::vector<qint64> starts;
    const qint64 head = ScanLineStarts(source_, 0, std::min(source_.Size(), HeadBytes), starts);
    index_.AddStarts(starts);
    if (head >= source_.Size())
        index_.Finish();
    else
        indexer_ = std::make_unique<LineIndexer>(
            source_, head,
            [this](const std::vector<qint64>& more, bool finished) { TakeLines(more, finished); });
    top_ = {};
    anchor_ = caret_ = {};
    followEnd_ = false;
    painted_.clear();
    Relayout();
}

void LargeTextView::TakeLines(const std::vector<qint64>& starts, bool finished) {
    // A screen that ended with the lines known so far shows the new ones.
    const bool screenShort = paintedToEnd_;
    index_.AddStarts(starts);
    if (finished)
        index_.Finish();
    UpdateRange();
    if (finished && followEnd_)
        ScrollToEnd();
    else if (screenShort)
        viewport()->update();
    if (finished)
        emit Indexed();
}

bool LargeTextView::IsIndexed() const {
    return index_.Finished();
}

void LargeTextView::SetUtf8(QByteArray utf8) {
    SetSource(TextSource::Utf8(std::move(utf8)));
}

void LargeTextView::SetText(const QString& text) {
    SetUtf8(text.toUtf8());
}

void LargeTextView::Clear() {
    SetUtf8({});
}

QString LargeTextView::LineText(qsizetype line) const {
    if (line < 0 || line >= LineCount())
        return {};
    const auto [begin, end] = index_.LineBytes(line);
    return source_.Decode(begin, end);
}

QString LargeTextView::RowText(qint64 row) const {
    if (row < 0 || row >= RowCount())
        return {};
    const auto [begin, end] = index_.RowBytes(row);
    return source_.Decode(begin, end);
}

QString LargeTextView::Text(qsizetype max) const {
    return source_.Text(max);
}

qsizetype LargeTextView::FirstVisibleLine() const {
    return index_.LineOfRow(top_.row);
}

qreal LargeTextView::TextWidth() const {
    return std::max<qreal>(1, viewport()->width() - 2 * Margin);
}

qreal LargeTextView::TextHeight() const {
    return std::max<qreal>(1, viewport()->height() - 2 * Margin);
}

qreal LargeTextView::LayoutRow(qint64 row, QTextLayout& layout) const {
    layout.setText(RowText(row));
    laidOut_ += layout.text().size();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    const qreal width = TextWidth();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int LargeTextView::ScreenLinesOfRow(qint64 row) const {
    QTextLayout layout(QString(), font(), viewport());
    LayoutRow(row, layout);
    return std::max(1, layout.lineCount());
}

LargeTextView::Position LargeTextView::EndPosition() const {
    const qreal height = TextHeight();
    QTextLayout layout(QString(), font(), viewport());
    qreal filled = 0;
    for (qint64 row = RowCount() - 1; row >= 0; --row) {
        LayoutRow(row, layout);
        const int lines = layout.lineCount();
        for (int i = lines - 1; i >= 0; --i) {
            filled += layout.lineAt(i).height();
            if (filled <= height)
                continue;
            if (i + 1 < lines)
                return {row, i + 1};
            if (row + 1 < RowCount())
                return {row + 1, 0};
            return {row, std::max(0, lines - 1)};
        }
    }
    return {};
}

void LargeTextView::Relayout() {
    UpdateRange();
    ScrollTo(followEnd_ ? end_ : top_);
}

void LargeTextView::UpdateRange() {
    // Until every line is known the last one known may come to the top: laying
    // out the screen before it each time would bring back pages of the text
    // that indexing has let go.
    end_ = index_.Finished() ? EndPosition() : Position{std::max<qint64>(0, RowCount() - 1), 0};
    QScrollBar* bar = verticalScrollBar();
    syncing_ = true;
    bar->setRange(0, int(std::min<qint64>(end_.row, INT_MAX)));
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    bar->setPageStep(std::max(1, int(TextHeight()) / lineHeight));
    bar->setSingleStep(1);
    syncing_ = false;
}

void LargeTextView::ScrollTo(Position pos) {
    top_ = std::clamp(pos, Position{}, end_);
    syncing_ = true;
    verticalScrollBar()->setValue(int(std::min<qint64>(top_.row, INT_MAX)));
    syncing_ = false;
    viewport()->update();
}

void LargeTextView::ScrollToTop() {
    followEnd_ = false;
    ScrollTo({});
}

void LargeTextView::ScrollToEnd() {
    ScrollTo(end_);
    // The end of a text still being indexed is reached when it is known.
    followEnd_ = !index_.Finished();
}

void LargeTextView::ScrollLines(int lines) {
    followEnd_ = false;
    Position pos = top_;
    while (lines > 0 && pos < end_) {
        const int inRow = ScreenLinesOfRow(pos.row);
        if (pos.sub + lines < inRow) {
            pos.sub += lines;
            break;
        }
        lines -= inRow - pos.sub;
        pos = {pos.row + 1, 0};
    }
    while (lines < 0) {
        if (pos.sub > 0) {
            const int step = std::min(pos.sub, -lines);
            pos.sub -= step;
            lines += step;
        } else if (pos.row > 0) {
            --pos.row;
            pos.sub = ScreenLinesOfRow(pos.row);
        } else {
            break;
        }
    }
    ScrollTo(pos);
}

void LargeTextView::scrollContentsBy(int, int) {
    if (syncing_)
        return;
    followEnd_ = false;
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() == bar->maximum())
        ScrollTo(end_);
    else if (bar->value() != top_.row)
        ScrollTo({bar->value(), 0});
}

LargeTextView::Cursor LargeTextView::LastCursor() const {
    return {RowCount() - 1, RowText(RowCount() - 1).size()};
}

void LargeTextView::SelectAll() {
    anchor_ = {};
    caret_ = {EndRow, 0};
    viewport()->update();
}

QString LargeTextView::SelectedText() const {
    const Cursor from = std::min(anchor_, caret_);
    const Cursor last = std::max(anchor_, caret_);
    if (from == Cursor{} && (last.row == EndRow || (IsIndexed() && last == LastCursor())))
        return Text();
    const Cursor to = std::min(last, LastCursor());
    QString out;
    for (qint64 row = from.row; row <= to.row && from != to; ++row) {
        if (row > from.row && index_.FirstRowOfLine(index_.LineOfRow(row)) == row)
            out += u'\n';
        const QString text = RowText(row);
        const qsizetype begin = row == from.row ? from.offset : 0;
        const qsizetype end = row == to.row ? to.offset : text.size();
        out += QStringView(text).mid(begin, end - begin);
    }
    return out;
}

void LargeTextView::Copy() const {
    const QString text = SelectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

LargeTextView::Cursor LargeTextView::CursorAt(QPointF point) const {
    if (painted_.empty())
        return {top_.row, 0};
    auto it = std::find_if(painted_.rbegin(), painted_.rend(),
                           [&](const PaintedRow& r) { return r.top <= point.y(); });
    const PaintedRow& hit = it == painted_.rend() ? painted_.front() : *it;
    QTextLayout layout(QString(), font(), viewport());
    LayoutRow(hit.row, layout);
    const qreal y = point.y() - hit.top;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (y < line.y() + line.height() || i + 1 == layout.lineCount())
            return {hit.row, line.xToCursor(point.x() - Margin)};
    }
    return {hit.row, 0};
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    caret_ = CursorAt(event->position());
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = caret_;
    viewport()->update();
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past the top or the bottom edge scrolls on.
    if (event->position().y() < 0)
        ScrollLines(-1);
    else if (event->position().y() > viewport()->height())
        ScrollLines(1);
    caret_ = CursorAt(event->position());
    viewport()->update();
}

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& palette = viewport()->palette();
    painter.setPen(palette.color(QPalette::Text));
    laidOut_ = 0;
    painted_.clear();
    QTextLayout layout(QString(), font(), viewport());
    QList<QTextLayout::FormatRange> selection(1);
    selection[0].format.setBackground(palette.highlight());
    selection[0].format.setForeground(palette.highlightedText());
    const auto [from, to] = std::minmax(anchor_, caret_);
    const QRectF clip = viewport()->rect();
    qreal y = Margin;
    lastVisibleLine_ = FirstVisibleLine() - 1;
    paintedToEnd_ = true;
    for (qint64 row = top_.row; row < RowCount(); ++row) {
        if (y >= clip.bottom()) {
            paintedToEnd_ = false;
            break;
        }
        const qreal height = LayoutRow(row, layout);
        const qreal skip =
            row == top_.row && top_.sub < layout.lineCount() ? layout.lineAt(top_.sub).y() : 0;
        const qsizetype begin = row == from.row ? from.offset : 0;
        const qsizetype end = row == to.row ? to.offset : layout.text().size();
        const bool selected = row >= from.row && row <= to.row;
        selection[0].start = int(begin);
        selection[0].length = selected ? int(std::max<qsizetype>(0, end - begin)) : 0;
        layout.draw(&painter, QPointF(Margin, y - skip), selection, clip);
        painted_.push_back({row, y - skip});
        y += height - skip;
        if (y <= clip.bottom())
            lastVisibleLine_ = index_.LineOfRow(row);
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Relayout();
}

void LargeTextView::wheelEvent(QWheelEvent* event) {
    // High-resolution wheels send parts of a notch; keep the rest for the next one.
    const int perNotch = std::max(1, QGuiApplication::styleHints()->wheelScrollLines());
    wheelDelta_ += event->angleDelta().y();
    const int lines = wheelDelta_ * perNotch / 120;
    if (lines != 0) {
        wheelDelta_ -= lines * 120 / perNotch;
        ScrollLines(-lines);
    }
    event->accept();
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    const int page = std::max(1, verticalScrollBar()->pageStep());
    if (event->matches(QKeySequence::SelectAll))
        SelectAll();
    else if (event->matches(QKeySequence::Copy))
        Copy();
    else if (event->key() == Qt::Key_Up)
        ScrollLines(-1);
    else if (event->key() == Qt::Key_Down)
        ScrollLines(1);
    else if (event->key() == Qt::Key_PageUp)
        ScrollLines(-page);
    else if (event->key() == Qt::Key_PageDown)
        ScrollLines(page);
    else if (event->key() == Qt::Key_Home)
        ScrollToTop();
    else if (event->key() == Qt::Key_End)
        ScrollToEnd();
    else
        return QAbstractScrollArea::keyPressEvent(event);
    event->accept();
}

} // namespace quillet
