#pragma once
// Where the lines of a text start and how they scroll. A row is what the
// vertical scroll bar counts: a line, or a piece of a line longer than
// SegmentBytes, so that a huge line never has to be laid out whole.
//
// The index grows: line starts are added as a scan finds them, and the lines
// before the last start found are complete. Finish ends the last line at the end
// of the text.

#include "platform/TextSource.h"

#include <QtGlobal>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillet {

class LineIndex {
public:
    static constexpr qsizetype SegmentBytes = 4096;

    LineIndex();
    // Starts over on Source, which must outlive the index: one open line at 0.
    void Reset(const TextSource* source);
    // Scans the whole text and finishes.
    void Build(const TextSource* source);
    // Starts of further lines, ascending, after the last one added.
    void AddStarts(const std::vector<qint64>& starts);
    void Finish();
    bool Finished() const { return finished_; }

    // The complete lines; there is always one line more than there are line
    // ends once finished.
    qsizetype LineCount() const { return count_ - (finished_ ? 0 : 1); }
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
    void AddRowsOfLast(qint64 contentEnd);
    void Push(qint64 start);
    qint64 Start(qsizetype line) const;
    qint64 ContentEnd(qint64 nextStart, qint64 begin) const;
    qint64 SegmentStart(qsizetype line, qint64 begin, qint64 segment) const;

    // Every CheckpointLines-th line start is kept; the others are found again by
    // scanning on from the one before, a few kilobytes at most for ordinary text.
    // A gigabyte log of short lines then needs a few megabytes of index.
    static constexpr qsizetype CheckpointLines = 64;
    const TextSource* source_ = nullptr;
    std::vector<qint64> checkpoints_;
    qsizetype count_ = 0;
    qint64 lastStart_ = 0;
    // The line start found last: painting asks for one line after another.
    mutable std::pair<qsizetype, qint64> found_{0, 0};
    std::vector<LongLine> longLines_;
    // Where the pieces of long lines start, found by stepping through their
    // characters, for encodings that cannot cut a line anywhere.
    mutable std::unordered_map<qsizetype, std::vector<qint64>> cuts_;
    qint64 rows_ = 0;
    bool finished_ = false;
};

} // namespace quillet
