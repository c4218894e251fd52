// The compound-file reader on damaged containers: chains that loop back on
// themselves end in an error at once instead of being walked to a cap.

#include "CompoundFile.h"
#include "ReadError.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace xdoc2txt;

namespace {

constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSector = 0xFFFFFFFD;

void Put32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A container of 512-byte sectors: the FAT in sector 0, the directory in
// sector 1 (a root entry and a stream "Text" of Size bytes starting at sector
// 2; from 4096 bytes on a stream is in regular sectors), the stream's sector 2. Directory and
// Stream give the next sector of sectors 1 and 2.
QByteArray Container(std::uint32_t directory, std::uint32_t stream, std::uint32_t size) {
    QByteArray bytes(512 * 4, '\0');
    bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    bytes[0x1E] = 9; // 512-byte sectors
    Put32(bytes, 0x2C, 1);
    Put32(bytes, 0x30, 1);
    Put32(bytes, 0x3C, EndOfChain);
    Put32(bytes, 0x44, EndOfChain);
    Put32(bytes, 0x4C, 0);
    for (int i = 1; i < 109; ++i)
        Put32(bytes, 0x4C + 4 * i, FreeSector);
    const qsizetype fat = 512;
    Put32(bytes, fat, FatSector);
    Put32(bytes, fat + 4, directory);
    Put32(bytes, fat + 8, stream);
    for (int i = 3; i < 128; ++i)
        Put32(bytes, fat + 4 * i, FreeSector);
    const auto entry = [&bytes](qsizetype at, const char16_t* name, int type, std::uint32_t start,
                                std::uint32_t length) {
        const qsizetype units = qsizetype(std::char_traits<char16_t>::length(name)) + 1;
        std::memcpy(bytes.data() + at, name, size_t(units) * 2);
        bytes[at + 0x40] = char(units * 2);
        bytes[at + 0x42] = char(type);
        Put32(bytes, at + 0x74, start);
        Put32(bytes, at + 0x78, length);
    };
    entry(1024, u"Root Entry", 5, EndOfChain, 0);
    entry(1024 + 128, u"Text", 2, 2, size);
    bytes.replace(1536, 5, "hello");
    return bytes;
}

struct Looped {
    const char* label;
    std::uint32_t directory, stream, size;
};

class CompoundFiles : public ::testing::Test {
protected:
    std::string write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("damaged.doc"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path.toStdString();
    }
    QTemporaryDir dir_;
};

class CompoundChains : public CompoundFiles, public ::testing::WithParamInterface<Looped> {};

TEST_F(CompoundFiles, ASoundContainerListsItsStream) {
    const std::string path = write(Container(EndOfChain, EndOfChain, 5));
    EXPECT_EQ(CompoundStreamNames(path), QStringList{QStringLiteral("Text")});
}

TEST_P(CompoundChains, ALoopIsCorruptAndEndsAtOnce) {
    const std::string path =
        write(Container(GetParam().directory, GetParam().stream, GetParam().size));
    EXPECT_THROW(
        {
            CompoundStreamNames(path);
            CompoundStream(path, QStringLiteral("Text"), 64 << 20);
        },
        ReadError);
}

INSTANTIATE_TEST_SUITE_P(Table, CompoundChains,
                         ::testing::Values(Looped{"directory_to_itself", 1, EndOfChain, 5},
                                           Looped{"stream_to_itself", EndOfChain, 2, 60 << 20}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
