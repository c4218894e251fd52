// Spreadsheet numbers as the sheet displays them: the format of a code or a
// built-in id, and the text of a value under it.

#include "CellFormat.h"

#include <gtest/gtest.h>

using xdoc2txt::CellKind;
using xdoc2txt::ClassifyNumberFormat;
using xdoc2txt::FormatCellValue;

namespace {

struct FormatCase {
    int id;
    const char* code;
    const char* value;
    bool date1904;
    const char* expected;
};

class Xdoc2txtCellFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Xdoc2txtCellFormat, ValueAsTheSheetShowsIt) {
    const FormatCase& c = GetParam();
    const auto format = ClassifyNumberFormat(c.id, QString::fromUtf8(c.code));
    EXPECT_EQ(FormatCellValue(QString::fromUtf8(c.value), format, c.date1904).toStdString(),
              c.expected)
        << "id " << c.id << " code " << c.code << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Xdoc2txtCellFormat,
    ::testing::Values(
        // Built-in date, time and date-time formats.
        FormatCase{14, "", "43363", false, "2018/09/20"},
        FormatCase{17, "", "35287", false, "1996/08/10"},
        FormatCase{20, "", "0.75", false, "18:00"},
        FormatCase{21, "", "0.5000115740740741", false, "12:00:01"},
        FormatCase{18, "", "43363.25", false, "06:00"}, // the time of day only
        FormatCase{22, "", "43363.5", false, "2018/09/20 12:00"},
        FormatCase{45, "", "0.0006944444444444445", false, "00:01:00"},
        FormatCase{46, "", "1.5", false, "36:00:00"},
        // The 1904 system counts from 1904-01-01, 1462 days later.
        FormatCase{14, "", "41901", true, "2018/09/20"},
        FormatCase{14, "", "0", true, "1904/01/01"},
        // The 1900 system's day that never was, and the days around it.
        FormatCase{14, "", "59", false, "1900/02/28"},
        FormatCase{14, "", "60", false, "1900/02/29"},
        FormatCase{14, "", "61", false, "1900/03/01"}, FormatCase{14, "", "1", false, "1900/01/01"},
        // A second short of midnight rounds into the next day.
        FormatCase{22, "", "43363.99999999", false, "2018/09/21 00:00"},
        // Custom codes: literals, colours, locales and AM/PM are no date codes.
        FormatCase{176, "yyyy\"年\"m\"月\"d\"日\"", "43363", false, "2018/09/20"},
        FormatCase{177, "[$-411]ge.m.d", "43363", false, "2018/09/20"},
        FormatCase{178, "h:mm AM/PM", "0.75", false, "18:00"},
        FormatCase{179, "mm:ss", "0.0006944444444444445", false, "00:01:00"},
        FormatCase{180, "yyyy/m/d h:mm:ss", "43363.5", false, "2018/09/20 12:00:00"},
        FormatCase{181, "[Red]0.00", "1.5", false, "1.5"},
        FormatCase{182, "0 \"days\"", "3", false, "3"},
        FormatCase{183, "#,##0;[Red]\\-#,##0", "-3", false, "-3"},
        FormatCase{184, "[h]:mm", "1.25", false, "30:00"},
        // Percentages: built-in and custom, rounded half away from zero.
        FormatCase{10, "", "2.5000000000000001E-2", false, "2.50%"},
        FormatCase{9, "", "2.5000000000000001E-2", false, "3%"},
        FormatCase{185, "0.0 %", "2.5000000000000001E-2", false, "2.5 %"},
        FormatCase{186, "0.0\"%\"", "2.5", false, "2.5"}, // a quoted % is text
        // Other numbers: the shortest decimal that reads back the same.
        FormatCase{0, "", "2.5000000000000001E-2", false, "0.025"},
        FormatCase{0, "", "0.30000000000000004", false, "0.30000000000000004"},
        FormatCase{0, "", "0.10000000000000001", false, "0.1"},
        FormatCase{0, "", "12.5", false, "12.5"}, FormatCase{0, "", "1E+21", false, "1e+21"},
        FormatCase{0, "", "-0", false, "0"}, FormatCase{2, "", "100", false, "100"},
        // Outside the dates a sheet can show, and text that is no number.
        FormatCase{14, "", "-1", false, "-1"}, FormatCase{14, "", "3000000", false, "3000000"},
        FormatCase{14, "", "#N/A", false, "#N/A"}, FormatCase{0, "", "", false, ""}));

TEST(Xdoc2txtCellFormatKinds, OnlyTheFirstSectionDecides) {
    EXPECT_EQ(ClassifyNumberFormat(190, u"0.00;[Red]yyyy").kind, CellKind::Number);
    EXPECT_EQ(ClassifyNumberFormat(191, u"General").kind, CellKind::Number);
    EXPECT_EQ(ClassifyNumberFormat(192, u"\"y\"0").kind, CellKind::Number);
    EXPECT_EQ(ClassifyNumberFormat(193, u"mmm-yy").kind, CellKind::Date);
    EXPECT_EQ(ClassifyNumberFormat(194, u"h:mm").kind, CellKind::Time);
    // A custom code for a built-in id replaces it.
    EXPECT_EQ(ClassifyNumberFormat(14, u"0.00").kind, CellKind::Number);
}

} // namespace
