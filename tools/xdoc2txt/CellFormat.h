#pragma once
// Spreadsheet numbers written as the sheet displays them: dates and times by
// their number format, percentages, and other numbers in their shortest exact
// decimal form.

#include <QString>

namespace xdoc2txt {

enum class CellKind { Number, Date, Time, DateTime, Percent };

struct CellFormat {
    CellKind kind = CellKind::Number;
    bool seconds = false;       // times show seconds
    bool elapsed = false;       // [h]: hours past 24 are kept
    int decimals = 0;           // percentages
    bool spacedPercent = false; // "0.0 %"
};

// The kind of a number format, from its built-in id or, when it has one,
// its format code (only the first section decides).
CellFormat ClassifyNumberFormat(int numFmtId, QStringView code);

// The text of a cell value under its format. Text that is no number is
// returned as it is.
QString FormatCellValue(QStringView value, const CellFormat& format, bool date1904);

// The shortest decimal that reads back as the same double.
QString ShortestDecimal(double value);

} // namespace xdoc2txt
