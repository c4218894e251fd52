/*
 * Pins down how a file's name and extension choose its kind of preview. The rows are tried in a
 * fixed order and the first match decides; the sound, video and converter questions are passed in
 * as callbacks, so the tests answer them with plain booleans and count how often they are asked.
 * The remaining tests cover the extension list and the checks made before a single file reaches
 * the table or when only a small card is shown.
 */
#include "preview/PreviewRows.h"

#include <gtest/gtest.h>

using namespace quillet;

struct RowCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    const char16_t* name; // lower-cased, as the dispatcher passes it
    const char16_t* ext;
    bool sound, video, converter;
    PreviewRow row;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, FirstMatchingRowDecides) {
    const RowCase& c = GetParam();
    int probes = 0;
    const RowProbes p{[&] {
                          ++probes;
                          return c.sound;
                      },
                      [&] {
                          ++probes;
                          return c.video;
                      },
                      [&] {
                          ++probes;
                          return c.converter;
                      }};
    EXPECT_EQ(ChoosePreviewRow(QString::fromUtf16(c.name), QString::fromUtf16(c.ext), p), c.row);
}

// Cases whose probes answer true although a fixed row is expected prove the order: a .jpg stays a
// picture and a .pdf a web page even when the sound probe would claim them. Among the probes,
// sound beats video and video beats the converter. With no probe claiming it, .gz falls through to
// the card, unlike .bz2 and .tar, which belong to the zip family.
INSTANTIATE_TEST_SUITE_P(
    Table, Rows,
    ::testing::Values(
        RowCase{"thumbs_db", u"thumbs.db", u".db", true, true, true, PreviewRow::ThumbsDb},
        RowCase{"zip", u"a.zip", u".zip", false, false, false, PreviewRow::ZipFamily},
        RowCase{"bz2", u"a.bz2", u".bz2", false, false, false, PreviewRow::ZipFamily},
        RowCase{"tar", u"a.tar", u".tar", false, false, false, PreviewRow::ZipFamily},
        RowCase{"cab", u"a.cab", u".cab", false, false, false, PreviewRow::Cab},
        RowCase{"lzh", u"a.lzh", u".lzh", false, false, false, PreviewRow::Lzh},
        RowCase{"sevenzip", u"a.7z", u".7z", false, false, false, PreviewRow::SevenZip},
        RowCase{"sevenzip_long", u"notes.7zip", u".7zip", false, false, false,
                PreviewRow::SevenZip},
        RowCase{"jpeg", u"photo.jpg", u".jpg", true, true, true, PreviewRow::Picture},
        RowCase{"wmf", u"a.wmf", u".wmf", false, false, false, PreviewRow::Picture},
        RowCase{"tiff", u"a.tiff", u".tiff", false, false, false, PreviewRow::Picture},
        RowCase{"text", u"readme.txt", u".txt", true, true, true, PreviewRow::Text},
        RowCase{"ini", u"a.ini", u".ini", false, false, false, PreviewRow::Text},
        RowCase{"rtf", u"a.rtf", u".rtf", false, false, false, PreviewRow::Text},
        RowCase{"html", u"a.htm", u".htm", false, false, false, PreviewRow::Web},
        RowCase{"pdf", u"a.pdf", u".pdf", true, false, true, PreviewRow::Web},
        RowCase{"sound_before_video", u"a.mp3", u".mp3", true, true, true, PreviewRow::Sound},
        RowCase{"video", u"a.mkv", u".mkv", false, true, true, PreviewRow::Video},
        RowCase{"converter", u"a.docx", u".docx", false, false, true, PreviewRow::Converted},
        RowCase{"lnk_upper_to_converter", u"link.lnk", u".lnk", false, false, true,
                PreviewRow::Converted},
        RowCase{"card", u"a.xyz", u".xyz", false, false, false, PreviewRow::Card},
        RowCase{"gz_after_preparation", u"backup.tar.gz", u".gz", false, false, false,
                PreviewRow::Card}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Rows, ProbesRunOnlyWhenEarlierRowsFail) {
    int probes = 0;
    const RowProbes p{[&] { return ++probes, false; }, [&] { return ++probes, false; },
                      [&] { return ++probes, false; }};
    // An extension with a row of its own is settled without asking a probe. The counter is not
    // reset before the next call, so the 3 below means that .xyz asked each probe exactly once.
    ChoosePreviewRow(QStringLiteral("a.png"), QStringLiteral(".png"), p);
    EXPECT_EQ(probes, 0);
    ChoosePreviewRow(QStringLiteral("a.xyz"), QStringLiteral(".xyz"), p);
    EXPECT_EQ(probes, 3);
}

// Being on this list does not keep a file out of the row table: .cab, .zip and .7z are here and
// still have rows of their own above.
TEST(Rows, NoPreviewExtensions) {
    for (const char16_t* e : {u"", u".exe", u".dll", u".cab", u".zip", u".gz", u".bz2", u".tar",
                              u".7z", u".7zip", u".lzh"})
        EXPECT_TRUE(IsNoPreviewExtension(QString::fromUtf16(e)))
            << QString::fromUtf16(e).toStdString();
    // Callers lower-case first; the table itself compares exactly.
    for (const char16_t* e : {u".EXE", u".txt", u".lnk", u".tgz", u".rar"})
        EXPECT_FALSE(IsNoPreviewExtension(QString::fromUtf16(e)))
            << QString::fromUtf16(e).toStdString();
}

TEST(Rows, PreparationOfSinglePreview) {
    // Path and extension are both empty here, and the path is what decides; a missing extension
    // alone gives the card for that case further down.
    EXPECT_EQ(PrepareSingle(QString(), QString()), SinglePreparation::EmptyPath);
    EXPECT_EQ(PrepareSingle(QStringLiteral("/a/b.exe"), QStringLiteral(".exe")),
              SinglePreparation::ProgramCard);
    EXPECT_EQ(PrepareSingle(QStringLiteral("/a/b.gz"), QStringLiteral(".gz")),
              SinglePreparation::ProgramCard);
    EXPECT_EQ(PrepareSingle(QStringLiteral("/a/Makefile"), QString()),
              SinglePreparation::NoExtensionCard);
    EXPECT_EQ(PrepareSingle(QStringLiteral("/a/b.txt"), QStringLiteral(".txt")),
              SinglePreparation::Table);
    // The small card has a narrower rule than the list above: .zip counts as a no-preview
    // extension there, yet is not limited to the card here.
    EXPECT_TRUE(QuarterCardOnly(QString()));
    EXPECT_TRUE(QuarterCardOnly(QStringLiteral(".dll")));
    EXPECT_FALSE(QuarterCardOnly(QStringLiteral(".zip")));
}
