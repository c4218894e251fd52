#include "platform/LargeTextView.h"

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
#include <cstring>

namespace quillet {

namespace {

// Room between the frame and the text, as the platform's text control leaves.
constexpr qreal Margin = 4;

const char* FindByte(const char* from, const char* end, char c) {
    const void* hit = std::memchr(from, c, size_t(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

bool IsContinuationByte(char c) {
    return (uchar(c) & 0xC0) == 0x80;
}

// Moves a cut back to the start of a UTF-8 sequence, so that no character (and
// no surrogate pair after decoding) is split. Invalid runs are cut anyway.
qint64 CutAtCharacter(const char* data, qint64 begin, qint64 cut) {
    for (int i = 0; i < 3 && cut > begin && IsContinuationByte(data[cut]); ++i)
        --cut;
    return cut;
}

qint64 SegmentsOf(qint64 length) {
    const qint64 s = LineIndex::SegmentBytes;
    return length > s ? (length + s - 1) / s : 1;
}

// An upper bound of the number of lines, so that the index is allocated once:
// growing it would copy it and touch fresh memory several times over.
qint64 CountLinesAtMost(const char* from, const char* end) {
    qint64 count = 1;
    for (char c : {'\n', '\r'})
        for (const char* p = from; (p = FindByte(p, end, c)) != end; ++p)
            ++count;
    return count;
}

} // namespace

void LineIndex::Clear() {
    data_ = nullptr;
    size_ = 0;
    starts_.assign(1, 0);
    wraps_.clear();
    longLines_.clear();
    rows_ = 1;
}

qint64 LineIndex::Start(qsizetype line) const {
    const auto wrapped = std::upper_bound(wraps_.begin(), wraps_.end(), line) - wraps_.begin();
    return (qint64(wrapped) << 32) | starts_[size_t(line)];
}

void LineIndex::AddLine(qint64 start, qint64 contentEnd) {
    const qint64 segments = SegmentsOf(contentEnd - start);
    if (segments > 1)
        longLines_.push_back({LineCount(), rows_, segments});
    while (qint64(wraps_.size()) < start >> 32)
        wraps_.push_back(LineCount());
    starts_.push_back(quint32(start));
    rows_ += segments;
}

void LineIndex::Build(const QByteArray& utf8) {
    data_ = utf8.constData();
    size_ = utf8.size();
    const char* end = data_ + size_;
    // Fresh containers, so that a big text shown before leaves no memory behind.
    starts_ = {};
    starts_.reserve(size_t(CountLinesAtMost(data_, end)));
    wraps_ = {};
    longLines_ = {};
    rows_ = 0;
    // The next CR and LF are each searched once per pass over them.
    const char* cr = FindByte(data_, end, '\r');
    const char* lf = FindByte(data_, end, '\n');
    qint64 lineStart = 0;
    for (;;) {
        const char* brk = std::min(cr, lf);
        if (brk == end)
            break;
        const char* next = brk + 1;
        if (brk == cr && next < end && *next == '\n')
            ++next;
        AddLine(lineStart, brk - data_);
        lineStart = next - data_;
        if (cr < next)
            cr = FindByte(next, end, '\r');
        if (lf < next)
            lf = FindByte(next, end, '\n');
    }
    AddLine(lineStart, size_);
}

std::pair<qint64, qint64> LineIndex::LineBytes(qsizetype line) const {
    const qint64 begin = Start(line);
    if (line + 1 >= LineCount())
        return {begin, size_};
    qint64 end = Start(line + 1);
    if (end > begin && data_[end - 1] == '\n')
        --end;
    if (end > begin && data_[end - 1] == '\r')
        --end;
    return {begin, end};
}

const LineIndex::LongLine* LineIndex::LongLineAtOrBefore(qint64 row) const {
    auto it = std::upper_bound(longLines_.begin(), longLines_.end(), row,
                               [](qint64 r, const LongLine& l) { return r < l.firstRow; });
    return it == longLines_.begin() ? nullptr : &*(it - 1);
}

qsizetype LineIndex::LineOfRow(qint64 row) const {
    const LongLine* l = LongLineAtOrBefore(row);
    if (!l)
        return qsizetype(row);
    if (row < l->firstRow + l->segments)
        return l->line;
    return l->line + 1 + qsizetype(row - l->firstRow - l->segments);
}

qint64 LineIndex::FirstRowOfLine(qsizetype line) const {
    auto it = std::upper_bound(longLines_.begin(), longLines_.end(), line,
                               [](qsizetype n, const LongLine& l) { return n < l.line; });
    if (it == longLines_.begin())
        return line;
    const LongLine& l = *(it - 1);
    if (l.line == line)
        return l.firstRow;
    return l.firstRow + l.segments + (line - l.line - 1);
}

std::pair<qint64, qint64> LineIndex::RowBytes(qint64 row) const {
    const qsizetype line = LineOfRow(row);
    const auto [begin, end] = LineBytes(line);
    const qint64 segments = SegmentsOf(end - begin);
    if (segments == 1)
        return {begin, end};
    const qint64 segment = row - FirstRowOfLine(line);
    const qint64 from = CutAtCharacter(data_, begin, begin + segment * SegmentBytes);
    const qint64 to = segment + 1 == segments
                          ? end
                          : CutAtCharacter(data_, begin, begin + (segment + 1) * SegmentBytes);
    return {from, to};
}

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    index_.Build(bytes_);
}

LargeTextView::~LargeTextView() = default;

void LargeTextView::SetUtf8(QByteArray utf8) {
    bytes_ = std::move(utf8);
    index_.Build(bytes_);
    top_ = {};
    anchor_ = caret_ = {};
    painted_.clear();
    Relayout();
    viewport()->update();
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
    return QString::fromUtf8(bytes_.constData() + begin, end - begin);
}

QString LargeTextView::RowText(qint64 row) const {
    if (row < 0 || row >= RowCount())
        return {};
    const auto [begin, end] = index_.RowBytes(row);
    return QString::fromUtf8(bytes_.constData() + begin, end - begin);
}

QString LargeTextView::Text(qsizetype max) const {
    if (max < 0 && !bytes_.contains('\r'))
        return QString::fromUtf8(bytes_);
    QString out;
    for (qsizetype line = 0; line < LineCount(); ++line) {
        if (line > 0)
            out += u'\n';
        if (max >= 0 && out.size() >= max)
            break;
        auto [begin, end] = index_.LineBytes(line);
        // A UTF-8 sequence of at most 4 bytes gives at least one UTF-16 unit, so
        // this many bytes hold the characters still wanted.
        if (max >= 0)
            end = std::min(end, begin + 4 * qint64(max - out.size()) + 4);
        out += QString::fromUtf8(bytes_.constData() + begin, end - begin);
        if (max >= 0 && out.size() >= max)
            break;
    }
    if (max >= 0)
        out.truncate(max);
    return out;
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
    end_ = EndPosition();
    QScrollBar* bar = verticalScrollBar();
    syncing_ = true;
    bar->setRange(0, int(std::min<qint64>(end_.row, INT_MAX)));
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    bar->setPageStep(std::max(1, int(TextHeight()) / lineHeight));
    bar->setSingleStep(1);
    syncing_ = false;
    ScrollTo(top_);
}

void LargeTextView::ScrollTo(Position pos) {
    top_ = std::clamp(pos, Position{}, end_);
    syncing_ = true;
    verticalScrollBar()->setValue(int(std::min<qint64>(top_.row, INT_MAX)));
    syncing_ = false;
    viewport()->update();
}

void LargeTextView::ScrollToTop() {
    ScrollTo({});
}

void LargeTextView::ScrollToEnd() {
    ScrollTo(end_);
}

void LargeTextView::ScrollLines(int lines) {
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
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() == bar->maximum())
        ScrollTo(end_);
    else if (bar->value() != top_.row)
        ScrollTo({bar->value(), 0});
}

LargeTextView::Cursor LargeTextView::EndCursor() const {
    return {RowCount() - 1, RowText(RowCount() - 1).size()};
}

void LargeTextView::SelectAll() {
    anchor_ = {};
    caret_ = EndCursor();
    viewport()->update();
}

QString LargeTextView::SelectedText() const {
    const auto [from, to] = std::minmax(anchor_, caret_);
    if (from == Cursor{} && to == EndCursor())
        return Text();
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
    for (qint64 row = top_.row; row < RowCount() && y < clip.bottom(); ++row) {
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
