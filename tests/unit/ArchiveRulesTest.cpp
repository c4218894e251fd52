// Pure decisions of the archive pack: where a stored name may be written, link
// targets, names, masks and the extraction budget.

#include "platform/ArchiveRules.h"

#include <gtest/gtest.h>

using namespace quillet;

// Runs inputs through decision functions and compares the answers; even the free disk space is
// passed in as a number. Two parameterized suites take their rows from tables: GetParam hands a
// row to the test body, and its label becomes the test's name suffix, so labels must be unique and
// made of letters, digits and underscores. Link, name and mask checks are direct calls in plain
// tests. No state passes between cases, so a row can run alone.
struct TargetCase {
    const char* label;
    const char16_t* name;
    const char16_t* restored; // empty: refused
    const char16_t* flat;
};

class TargetPath : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetPath, StaysInsideTheFolder) {
    const TargetCase& c = GetParam();
    const QString name = QString::fromUtf16(c.name);
    // With true the stored folders are kept, with false just the last part: "d/e/f.txt" gives
    // "d/e/f.txt", then "f.txt". A null and an empty QString compare equal, so either counts as
    // refused.
    EXPECT_EQ(RelativeTargetPath(name, true), QString::fromUtf16(c.restored));
    EXPECT_EQ(RelativeTargetPath(name, false), QString::fromUtf16(c.flat));
}

// Accepted names come back unnormalized, yet a backslash counts as a separator when the flat name
// is cut. "d/../../f.txt" goes to depth 1, 0, then -1, and is refused. "d/" is a valid folder but
// has no flat name.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetPath,
    ::testing::Values(TargetCase{"plain", u"a.txt", u"a.txt", u"a.txt"},
                      TargetCase{"folders_kept", u"d/e/f.txt", u"d/e/f.txt", u"f.txt"},
                      TargetCase{"backslash_folders", u"d\\f.txt", u"d\\f.txt", u"f.txt"},
                      TargetCase{"dotdot_that_stays", u"d/../f.txt", u"d/../f.txt", u"f.txt"},
                      TargetCase{"dotdot_out", u"../f.txt", u"", u""},
                      TargetCase{"dotdot_out_late", u"d/../../f.txt", u"", u""},
                      TargetCase{"backslash_dotdot_out", u"..\\f.txt", u"", u""},
                      TargetCase{"absolute", u"/etc/passwd", u"", u""},
                      TargetCase{"colon_is_a_name_character", u"C:f.txt", u"C:f.txt", u"C:f.txt"},
                      TargetCase{"the_folder_itself", u"./", u"", u""},
                      TargetCase{"folder_entry", u"d/", u"d/", u""},
                      TargetCase{"empty", u"", u"", u""},
                      TargetCase{"japanese", u"表だよ/漢字.txt", u"表だよ/漢字.txt", u"漢字.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ArchiveRules, LinksStayInsideTheFolder) {
    EXPECT_TRUE(LinkStaysInside(u"d/alias", u"real.txt"));
    // The target counts from the link's own folder: one step up from "d" reaches the root, still
    // inside, while two steps leave it.
    EXPECT_TRUE(LinkStaysInside(u"d/alias", u"../top.txt"));
    EXPECT_FALSE(LinkStaysInside(u"d/alias", u"../../out.txt"));
    EXPECT_FALSE(LinkStaysInside(u"alias", u"../out.txt"));
    EXPECT_FALSE(LinkStaysInside(u"alias", u"/etc"));
    EXPECT_FALSE(LinkStaysInside(u"alias", u""));
    EXPECT_TRUE(LinkStaysInside(u"d/e/alias", u"../../top"));
    EXPECT_TRUE(LinkStaysInside(u"d/e/alias", u"./../f/./g"));
    // "y" may itself be a link to ".", making "y/.." the folder's parent.
    EXPECT_FALSE(LinkStaysInside(u"x", u"y/.."));
    EXPECT_FALSE(LinkStaysInside(u"d/x", u"../y/../z"));
}

TEST(ArchiveRules, NamesAndMasks) {
    // 0x5C as the second byte of a CP932 character is no separator.
    EXPECT_EQ(DecodeStoredName(nullptr, "\x95\x5C/\x83\x5C.txt"), QStringLiteral("表/ソ.txt"));
    // Both arguments spell the same name here; above, the first is null, so the bytes must supply
    // it.
    EXPECT_EQ(DecodeStoredName("表.txt", "\x95\x5C.txt"), QStringLiteral("表.txt"));
    EXPECT_EQ(RawMemberName(u"/x/notes.txt.bz2"), QStringLiteral("notes.txt"));
    EXPECT_EQ(RawMemberName(u"/x/DATA.BZ2"), QStringLiteral("DATA"));
    // As in DOS, "*.*" also matches a name without a dot.
    EXPECT_TRUE(MatchesMask(u"dir/no-extension", u"*.*"));
    EXPECT_TRUE(MatchesMask(u"dir/a.txt", u"*.txt"));
    EXPECT_FALSE(MatchesMask(u"a.txt/b.png", u"*.txt"));
}

struct BudgetCase {
    const char* label;
    qint64 size, compressed, free;
    bool fits;
};

class ExtractionBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ExtractionBudget, Decides) {
    const BudgetCase& c = GetParam();
    EXPECT_EQ(FitsBudget(ExtractionLimits{}, c.size, c.compressed, c.free), c.fits);
}

namespace {
// The cast makes products such as 10 * GiB 64-bit; in int they would overflow.
constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;
} // namespace

// These rows rest on the default ExtractionLimits. 200 MiB is 209715200 bytes: packed into 209716
// it stays just below 1000:1, into 209714 just above. A size of -1 means unknown and is no reason
// to refuse.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractionBudget,
    ::testing::Values(
        BudgetCase{"small_member", 1000, 10, 10 * GiB, true},
        BudgetCase{"leaves_exactly_1_gib", 100, 5, GiB + 100, true},
        BudgetCase{"leaves_less_than_1_gib", 101, 5, GiB + 100, false},
        BudgetCase{"disk_already_short", 0, 0, GiB - 1, false},
        BudgetCase{"high_ratio_below_100_mib", 100 * MiB, 1, 10 * GiB, true},
        BudgetCase{"ratio_1000_above_100_mib", 200 * MiB, 200 * MiB / 1000 + 1, 10 * GiB, true},
        BudgetCase{"ratio_above_1000", 200 * MiB, 200 * MiB / 1000 - 1, 10 * GiB, false},
        BudgetCase{"unknown_compressed_size", 200 * MiB, -1, 10 * GiB, true},
        BudgetCase{"ten_gib_bomb", 10 * GiB, 10 * MiB, 100 * GiB, false},
        BudgetCase{"ten_gib_without_room", 10 * GiB, 10 * GiB, 10 * GiB, false},
        BudgetCase{"unknown_size", -1, -1, 2 * GiB, true}),
    [](const auto& info) { return std::string(info.param.label); });
