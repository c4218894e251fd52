// Stream names in compound files compare without case, as the container
// defines it: the readers find their streams whatever case a writer chose.

#include "Convert.h"
#include "EntryName.h"
#include "ReadError.h"
#include "unit/Xdoc2txtSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet::test;

namespace {

// Two names and whether they count as the same entry; the label also becomes the test's name.
struct NamePair {
    const char* label;
    const char16_t* a;
    const char16_t* b;
    bool same;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// raw bytes.
void PrintTo(const NamePair& p, std::ostream* os) {
    *os << p.label;
}

class EntryNames : public ::testing::TestWithParam<NamePair> {};

// Each pair is compared in both orders, since the answer must not depend on which name comes from
// the file.
TEST_P(EntryNames, CompareByLengthThenUpperCasedUnits) {
    const NamePair& p = GetParam();
    EXPECT_EQ(xdoc2txt::SameEntryName(QStringView(p.a), QStringView(p.b)), p.same);
    EXPECT_EQ(xdoc2txt::SameEntryName(QStringView(p.b), QStringView(p.a)), p.same);
}

// The false cases mark the limits of the rule. A dotted capital İ is already upper case while i
// becomes I, so they differ. Both small sigmas become Σ and therefore match it. The Deseret
// letters are D801 DC28 and D801 DC00 in UTF-16: their second halves differ and stay as they are,
// although the letters are a case pair.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryNames,
    ::testing::Values(NamePair{"as_written", u"Workbook", u"Workbook", true},
                      NamePair{"capitals", u"Workbook", u"WORKBOOK", true},
                      NamePair{"small", u"WORKBOOK", u"workbook", true},
                      NamePair{"table_stream", u"1Table", u"1TABLE", true},
                      NamePair{"empty", u"", u"", true},
                      NamePair{"other_letter", u"WordDocument", u"WordDocumenu", false},
                      NamePair{"other_digit", u"1Table", u"0Table", false},
                      NamePair{"prefix", u"Book", u"Workbook", false},
                      NamePair{"trailing_space", u"Workbook ", u"Workbook", false},
                      NamePair{"latin_umlaut", u"Ärger", u"äRGER", true},
                      NamePair{"greek_final_sigma", u"ς", u"Σ", true},
                      NamePair{"greek_sigma", u"σ", u"Σ", true},
                      NamePair{"dotless_i_upper_cases_to_i", u"ı", u"I", true},
                      NamePair{"dotted_capital_i_stays", u"İ", u"i", false},
                      // Upper-casing, not folding: sharp s has no simple capital.
                      NamePair{"sharp_s_stays", u"ß", u"ẞ", false},
                      NamePair{"titlecase_digraph", u"ǅ", u"ǆ", true},
                      // Surrogate halves are not upper-cased.
                      NamePair{"deseret_pair_stays", u"\U00010428", u"\U00010400", false},
                      NamePair{"same_pair", u"x\U00010428", u"X\U00010428", true}),
    [](const auto& info) { return std::string(info.param.label); });

// The whole name has to match, with its leading control character: "Book" is not found through the
// end of "WORKBOOK", and an empty list has no name at all.
TEST(EntryNames, AListHasANameInAnyCase) {
    const QStringList names{QStringLiteral("WORKBOOK"), QStringLiteral("\u0005SummaryInformation")};
    EXPECT_TRUE(xdoc2txt::HasEntryNamed(names, u"Workbook"));
    EXPECT_TRUE(xdoc2txt::HasEntryNamed(names, u"\u0005summaryinformation"));
    EXPECT_FALSE(xdoc2txt::HasEntryNamed(names, u"Book"));
    EXPECT_FALSE(xdoc2txt::HasEntryNamed({}, u"Workbook"));
}

struct Renamed {
    const char* label;
    const char* fixture;
    // Runs parallel to the list below: from[i] becomes to[i], so both need the same count, and
    // each pair the same length.
    std::vector<const char16_t*> from; // directory entry names, each renamed to To
    std::vector<const char16_t*> to;
    std::vector<const char*> expected; // UTF-8 parts in this order; empty: refused
};

// The fixture with each name rewritten where a directory entry holds it (entries
// are 128 bytes, so only names at such offsets are touched). Same length, so
// only the UTF-16 name bytes change.
QByteArray RenameEntries(QByteArray bytes, const Renamed& r) {
    for (std::size_t i = 0; i < r.from.size(); ++i) {
        const QString from = QString::fromUtf16(r.from[i]);
        const QString to = QString::fromUtf16(r.to[i]);
        // The bytes of the UTF-16 units as they lie in memory, without a terminator; on a
        // little-endian machine that is the order the container stores them in.
        const QByteArray a(reinterpret_cast<const char*>(from.utf16()), from.size() * 2);
        const QByteArray b(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
        int renamed = 0;
        // The bound keeps the last comparison inside the data. The step of 128 passes over the
        // same text inside a stream, unless it happens to start at such an offset.
        for (qsizetype at = 0; at + a.size() <= bytes.size(); at += 128) {
            if (bytes.mid(at, a.size()) == a) {
                // With equal lengths the replacement overwrites in place; a longer or shorter name
                // would shift everything behind it and break the container's offsets.
                bytes.replace(at, b.size(), b);
                ++renamed;
            }
        }
        // Without this check, a fixture lacking the name would be read unchanged, and the test
        // could pass without having tried another case.
        EXPECT_GT(renamed, 0) << r.label << ": no entry named " << from.toStdString();
    }
    return bytes;
}

void PrintTo(const Renamed& r, std::ostream* os) {
    *os << r.label;
}

class RenamedStreams : public ::testing::TestWithParam<Renamed> {};

// Writes a renamed copy of the fixture and reads it through the full document reader, so the name
// lookup is tested where the readers use it, not just in the comparison.
TEST_P(RenamedStreams, AreFoundAsBefore) {
    const Renamed& r = GetParam();
    QFile source(QString::fromStdString(OfficeFixture(r.fixture)));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    // The copy keeps the fixture's file name, and with it the extension.
    const QString path = dir.filePath(QString::fromUtf8(r.fixture));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(RenameEntries(source.readAll(), r));
    // Closing flushes the buffered bytes, which must be on disk before the reader opens the file
    // by its path.
    out.close();
    // An empty list means that the document must be refused, so there is no text to search.
    if (r.expected.empty()) {
        EXPECT_THROW(xdoc2txt::ReadDocument(path.toStdString()), xdoc2txt::ReadError);
        return;
    }
    const QString text = xdoc2txt::ReadDocument(path.toStdString());
    qsizetype pos = 0;
    for (const char* part : r.expected) {
        // The search starts at the previous hit, so a part that occurs only earlier in the text
        // counts as missing. In the first workbook, "あ\ta\n" has to come after "あ\tb\n".
        const qsizetype at = text.indexOf(QString::fromUtf8(part), pos);
        ASSERT_GE(at, 0) << r.label << ": missing or out of order: " << part << "\n"
                         << text.toStdString();
        // Moves to the start of the hit, not past its end, so the next part may overlap this one.
        pos = at;
    }
}

// The last case renames two entries, one to small letters and one to capitals, and its empty list
// expects a ReadError.
INSTANTIATE_TEST_SUITE_P(Documents, RenamedStreams,
                         ::testing::Values(Renamed{"workbook_in_capitals",
                                                   "poi_unicodeNameRecord.xls",
                                                   {u"Workbook"},
                                                   {u"WORKBOOK"},
                                                   {"あ\tb\n", "あ\ta\n", "い\tb\n", "う\tc\n"}},
                                           Renamed{"workbook_in_small_letters",
                                                   "poi_unicodeNameRecord.xls",
                                                   {u"Workbook"},
                                                   {u"workbook"},
                                                   {"あ\tb\n", "い\tb\n"}},
                                           Renamed{
                                               "slides_in_capitals",
                                               "poi_54880_chinese.ppt",
                                               {u"PowerPoint Document"},
                                               {u"POWERPOINT DOCUMENT"},
                                               {"Single byte\n", "複数の文字\n", "表Mixパﾋﾟ𠮟\n"}},
                                           Renamed{"encrypted_package_in_small_letters",
                                                   "testWORD_protected_passtika.docx",
                                                   {u"EncryptedPackage", u"EncryptionInfo"},
                                                   {u"encryptedpackage", u"ENCRYPTIONINFO"},
                                                   {}}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
