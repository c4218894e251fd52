// Where an archive's members go, which back end reads it, and which stored
// names stay inside the folder they are extracted to.

#include "archive/ArchiveNaming.h"
#include "preview/FolderList.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(ArchiveNaming, ExtractFolderDropsOnlyTheLastExtension) {
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/photos.2017.zip")),
              QStringLiteral("/opt/q/Zip/photos.2017"));
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/資料.tar.bz2")),
              QStringLiteral("/opt/q/Zip/資料.tar"));
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/README")),
              QStringLiteral("/opt/q/Zip/README"));
    // A stem that names no folder of its own keeps the whole name: "...zip"
    // would be the folder above the work folder.
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/...zip")),
              QStringLiteral("/opt/q/Zip/...zip"));
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/..zip")),
              QStringLiteral("/opt/q/Zip/..zip"));
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/.zip")),
              QStringLiteral("/opt/q/Zip/.zip"));
    EXPECT_EQ(ArchiveExtractFolder(QStringLiteral("/opt/q/"), QStringLiteral("/d/....zip")),
              QStringLiteral("/opt/q/Zip/..."));
}

TEST(ArchiveNaming, BackEndByExtension) {
    const struct {
        const char16_t* ext;
        int backEnd;
    } rows[] = {{u".zip", ArchiveUnzipper},
                {u".tar", ArchiveUnzipper},
                {u".cab", ArchiveCabinet},
                {u".lzh", ArchiveLzh},
                {u".7z", Archive7z},
                {u".7zip", Archive7z},
                {u".bz2", -1},
                {u".txt", -1},
                {u"", -1}};
    for (const auto& row : rows)
        EXPECT_EQ(ArchiveBackEnd(QString::fromUtf16(row.ext)), row.backEnd)
            << QString::fromUtf16(row.ext).toStdString();
}

TEST(ArchiveNaming, ListLineKeepsTheNameAndHidesLineBreaks) {
    EXPECT_EQ(ListLine(3, QStringLiteral("docs/readme.txt")), QStringLiteral("3.docs/readme.txt"));
    EXPECT_EQ(ListLine(0, QStringLiteral("a\nb.txt")), QStringLiteral("0.a\uFFFDb.txt"));
    EXPECT_EQ(NameOfListLine(ListLine(12, QStringLiteral("v1.2.txt"))), QStringLiteral("v1.2.txt"));
}
