#include "platform/LineIndex.h"

#include <algorithm>

namespace quillet {

namespace {

qint64 SegmentsOf(qint64 length) {
    const qint64 s = LineIndex::SegmentBytes;
    return length > s ? (length + s - 1) / s : 1;
}

} // namespace

LineIndex::LineIndex() {
    static const TextSource empty;
    Reset(&empty);
    Finish();
}

void LineIndex::Reset(const TextSource* source) {
    source_ = source;
    // Fresh containers, so that a big text shown before leaves no memory behind.
    checkpoints_ = {};
    longLines_ = {};
    cuts_ = {};
    count_ = 0;
    found_ = {0, 0};
    rows_ = 0;
    finished_ = false;
    Push(0);
}

void LineIndex::Build(const TextSource* source) {
    Reset(source);
    std::vector<qint64> starts;
    ScanLineStarts(*source, 0, source->Size(), starts);
    AddStarts(starts);
    Finish();
}

qint64 LineIndex::Start(qsizetype line) const {
    if (line == count_ - 1)
        return lastStart_;
    const qsizetype checkpoint = line / CheckpointLines * CheckpointLines;
    if (found_.first > line || found_.first < checkpoint)
        found_ = {checkpoint, checkpoints_[size_t(line / CheckpointLines)]};
    while (found_.first < line)
        found_ = {found_.first + 1, source_->NextLineStart(found_.second)};
    return found_.second;
}

void LineIndex::Push(qint64 start) {
    if (count_ % CheckpointLines == 0)
        checkpoints_.push_back(start);
    lastStart_ = start;
    ++count_;
}

// The end of the line before NextStart without its line end.
qint64 LineIndex::ContentEnd(qint64 nextStart, qint64 begin) const {
    const int unit = source_->UnitBytes();
    qint64 end = nextStart;
    if (end - unit >= begin && source_->IsUnit(end - unit, '\n'))
        end -= unit;
    if (end - unit >= begin && source_->IsUnit(end - unit, '\r'))
        end -= unit;
    return end;
}

void LineIndex::AddRowsOfLast(qint64 contentEnd) {
    const qsizetype line = count_ - 1;
    const qint64 segments = SegmentsOf(contentEnd - lastStart_);
    if (segments > 1)
        longLines_.push_back({line, rows_, segments});
    rows_ += segments;
}

void LineIndex::AddStarts(const std::vector<qint64>& starts) {
    for (const qint64 start : starts) {
        // Only a line that may be long has its end looked at: the scan has let
        // the text's pages go from memory, and touching them all would bring
        // them back.
        const qint64 begin = lastStart_;
        AddRowsOfLast(start - begin > SegmentBytes ? ContentEnd(start, begin) : start);
        Push(start);
    }
}

void LineIndex::Finish() {
    if (finished_)
        return;
    AddRowsOfLast(source_->Size());
    finished_ = true;
}

std::pair<qint64, qint64> LineIndex::LineBytes(qsizetype line) const {
    const qint64 begin = Start(line);
    if (line + 1 >= count_)
        return {begin, source_->Size()};
    return {begin, ContentEnd(Start(line + 1), begin)};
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

// Where piece Segment of a long line starts: at a character's start, so that no
// character (and no surrogate pair after decoding) is split.
qint64 LineIndex::SegmentStart(qsizetype line, qint64 begin, qint64 segment) const {
    if (source_->CutsLocally())
        return source_->CharacterStart(begin, begin + segment * SegmentBytes);
    std::vector<qint64>& cuts = cuts_[line];
    if (cuts.empty())
        cuts.push_back(begin);
    while (qint64(cuts.size()) <= segment)
        cuts.push_back(
            source_->CharacterStart(cuts.back(), begin + qint64(cuts.size()) * SegmentBytes));
    return cuts[size_t(segment)];
}

std::pair<qint64, qint64> LineIndex::RowBytes(qint64 row) const {
    const qsizetype line = LineOfRow(row);
    const auto [begin, end] = LineBytes(line);
    const qint64 segments = SegmentsOf(end - begin);
    if (segments == 1)
        return {begin, end};
    const qint64 segment = row - FirstRowOfLine(line);
    const qint64 from = SegmentStart(line, begin, segment);
    const qint64 to = segment + 1 == segments ? end : SegmentStart(line, begin, segment + 1);
    return {from, to};
}

} // namespace quillet
