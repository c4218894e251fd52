/*
 * Checks the text rules for paths: splitting off name and extension, refusing NUL, changing the
 * case of ASCII letters, handling the trailing delimiter and choosing the folder for work files.
 * The functions are called with fixed strings, and the expected results mark where similar
 * functions differ, such as ExtractFileExt and FileExtOf on a path with a NUL.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace quillet;

struct NameCase {
    const char* label;
    const char16_t* path;
    const char16_t* name;
    // Includes the dot; empty when the name has none.
    const char16_t* ext;
};

class PathParts : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathParts, NameAndExtension) {
    const NameCase& c = GetParam();
    const QString path = QString::fromUtf16(c.path);
    EXPECT_EQ(ExtractFileName(path), QString::fromUtf16(c.name));
    EXPECT_EQ(ExtractFileExt(path), QString::fromUtf16(c.ext));
    EXPECT_EQ(FileExtOf(path), QString::fromUtf16(c.ext));
}

// The extension runs from the last dot of the name, so ".bashrc" is all extension and "name." has
// just ".". A dot before the last slash doesn't count, which leaves "/x.d/README" without one.
INSTANTIATE_TEST_SUITE_P(
    Table, PathParts,
    ::testing::Values(NameCase{"plain", u"/home/u/a.txt", u"a.txt", u".txt"},
                      NameCase{"last_dot_wins", u"/x/backup.tar.gz", u"backup.tar.gz", u".gz"},
                      NameCase{"no_dot", u"/x/Makefile", u"Makefile", u""},
                      NameCase{"dot_in_folder_only", u"/x.d/README", u"README", u""},
                      NameCase{"hidden_file", u"/x/.bashrc", u".bashrc", u".bashrc"},
                      NameCase{"trailing_dot", u"/x/name.", u"name.", u"."},
                      NameCase{"case_kept", u"/x/Photo.JPG", u"Photo.JPG", u".JPG"},
                      NameCase{"japanese", u"/資料/報告書.テキスト", u"報告書.テキスト",
                               u".テキスト"},
                      NameCase{"wildcards_allowed", u"/x/a*?.txt", u"a*?.txt", u".txt"},
                      NameCase{"no_delimiter", u"file.md", u"file.md", u".md"},
                      NameCase{"folder_itself", u"/x/y/", u"", u""},
                      NameCase{"empty", u"", u"", u""}),
    [](const auto& info) { return std::string(info.param.label); });

// Linux names may hold anything but NUL (and "/", which separates them).
TEST(PathParts, OnlyNulIsNotAllowedInPaths) {
    for (const QString& name : {QStringLiteral("/x/a\"b.txt"), QStringLiteral("/x/a<b.txt"),
                                QStringLiteral("/x/a>b.txt"), QStringLiteral("/x/a|b.txt"),
                                QStringLiteral("/x/a\tb.txt"), QStringLiteral("/x/a\nb.txt"),
                                QStringLiteral("/x/a") + QChar(0x1f) + QStringLiteral(".txt")}) {
        EXPECT_FALSE(HasInvalidPathChar(name)) << name.toStdString();
        // mid(3) drops "/x/", leaving the bare name to compare.
        EXPECT_EQ(ExtractFileName(name), name.mid(3));
        EXPECT_EQ(ExtractFileExt(name), QStringLiteral(".txt"));
    }
    // QString stores its length, so the text goes on past the NUL instead of ending there.
    const QString nul = QStringLiteral("/x/a") + QChar(0) + QStringLiteral("b.txt");
    EXPECT_TRUE(HasInvalidPathChar(nul));
    EXPECT_THROW(ExtractFileName(nul), InvalidPathError);
    EXPECT_THROW(ExtractFileExt(nul), InvalidPathError);
    // Unlike ExtractFileExt, FileExtOf doesn't throw on a NUL and still returns the extension.
    EXPECT_EQ(FileExtOf(nul), QStringLiteral(".txt"));
}

TEST(PathParts, CaseFoldingTouchesAsciiOnly) {
    EXPECT_EQ(AsciiLower(QStringLiteral("Photo.JPG")), QStringLiteral("photo.jpg"));
    // Full-width letters and ÿ have case partners in Unicode, so a general case conversion would
    // change them and could turn the path into that of another file.
    EXPECT_EQ(AsciiLower(QStringLiteral("ＡＢＣ.TXT")), QStringLiteral("ＡＢＣ.txt"));
    EXPECT_EQ(AsciiUpper(QStringLiteral("/usr/bin/ÿa")), QStringLiteral("/USR/BIN/ÿA"));
}

TEST(PathParts, TrailingDelimiter) {
    EXPECT_EQ(IncludeTrailingDelimiter(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingDelimiter(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(ExcludeTrailingDelimiter(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    // The root keeps its slash, because removing it would leave an empty path.
    EXPECT_EQ(ExcludeTrailingDelimiter(QStringLiteral("/")), QStringLiteral("/"));
}

// An installed program folder belongs to root: work files go to the user's cache.
TEST(PathParts, WorkFilesStayBesideTheProgramOnlyWhileItCanBeWritten) {
    // The second argument says whether the program folder can be written. If so, the cache folder
    // is ignored; if not, "quillet/" is added below it, with the same result whether or not the
    // cache path ends in a slash.
    const QString program = QStringLiteral("/usr/lib/quillet/");
    EXPECT_EQ(WorkHomeFor(program, true, QStringLiteral("/home/u/.cache")), program);
    EXPECT_EQ(WorkHomeFor(program, false, QStringLiteral("/home/u/.cache")),
              QStringLiteral("/home/u/.cache/quillet/"));
    EXPECT_EQ(WorkHomeFor(program, false, QStringLiteral("/home/u/.cache/")),
              QStringLiteral("/home/u/.cache/quillet/"));
    // Without a cache folder the program folder is tried, and its failure reported.
    EXPECT_EQ(WorkHomeFor(program, false, QString()), program);
}
