// Names with line breaks of every kind and bytes that are no UTF-8, in a
// folder, as archive members of every format, on the information card, handed
// over by a second instance and given on the command line. Every name is one
// line of the list; every line previews the file or member it names and no
// other; a card's name cannot pass for the lines below it; nothing outside the
// work folder changes.

#include "platform/FolderRemoval.h"
#include "platform/NativeNames.h"
#include "preview/FolderList.h"
#include "support/FormFixture.h"
#include "support/HostileArchives.h"
#include "support/TreeState.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <set>

#include <fcntl.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Names as bytes: line breaks, separators, and bytes that are no UTF-8.
const std::vector<QByteArray>& OddNames() {
    static const std::vector<QByteArray> names = {
        "new\nline.txt",
        "cr\rreturn.txt",
        "crlf\r\nboth.txt",
        "sep\xE2\x80\xA8u2028.txt",
        "nel\xC2\x85.txt",
        "tab\tvt\x0B"
        "ff\x0C.txt",
        "bad\xFF\xFE.txt",
        "cont\x80.txt",
        "overlong\xC0\xAF.txt",
        "surrogate\xED\xA0\x80.txt",
        "cut\xE3.txt",
        "sjis\x93\xFA\x96\x7B.txt",
    };
    return names;
}

// The names that are valid UTF-8, for formats that store names as Unicode.
std::vector<QByteArray> Utf8Names() {
    std::vector<QByteArray> names;
    for (const QByteArray& n : OddNames())
        if (QString::fromUtf8(n).toUtf8() == n && !n.contains('\xEF'))
            names.push_back(n);
    return names;
}

QByteArray ContentOf(size_t i) {
    return "content " + QByteArray::number(qulonglong(i));
}

bool HasLineBreak(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x85 || c.unicode() == 0x2028 ||
            c.unicode() == 0x2029)
            return true;
    return false;
}

class HostileNames : public FormFixture {
protected:
    // The temporary folder's own removal reads names as text: names that are no
    // UTF-8 would stay.
    void TearDown() override {
        FormFixture::TearDown();
        RemoveTreeQuietly(Tmp());
    }
    QString Shown() const { return form->ARichEditPreview[0]->Text(); }

    // Previews every line; each must show a different one of Count contents.
    void ExpectEveryLinePreviewsItsOwn(size_t count) {
        ASSERT_EQ(size_t(form->MemoFileNameList->LineCount()), count);
        std::set<QString> seen;
        for (int i = 0; i < int(count); ++i) {
            const QString line = form->MemoFileNameList->Line(i);
            EXPECT_TRUE(line.startsWith(QString::number(i) + u'.')) << i;
            EXPECT_FALSE(HasLineBreak(line)) << line.toStdString();
            form->MemoFileNameList->SetCaret(i);
            form->MemoFileNameListDblClick();
            EXPECT_FALSE(HasLineBreak(form->PanelFileNameList->Caption()));
            EXPECT_EQ(form->PanelFileNameList->Caption(), NameOfListLine(line));
            seen.insert(Shown());
        }
        std::set<QString> expected;
        for (size_t i = 0; i < count; ++i)
            expected.insert(QString::fromLatin1(ContentOf(i)));
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }

    // Writes File (bytes) below the temporary folder with Content.
    QByteArray WriteRaw(const QByteArray& relative, const QByteArray& content) {
        const QByteArray path = QFile::encodeName(Tmp()) + '/' + relative;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << path.toStdString();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
            ::close(fd);
        }
        return path;
    }
};

} // namespace

TEST_F(HostileNames, EveryFolderLineIsOneLineAndPreviewsItsFile) {
    QDir().mkpath(Tmp(QStringLiteral("odd")));
    for (size_t i = 0; i < OddNames().size(); ++i)
        WriteRaw("odd/" + OddNames()[i], ContentOf(i));
    form->PreviewPath(Tmp(QStringLiteral("odd")));
    ExpectEveryLinePreviewsItsOwn(OddNames().size());
}

namespace {

// The names a format can hold: any bytes, Unicode only, or what libarchive can
// decode as CP932 (it decodes a cabinet's names itself, and a name it cannot
// decode reads as no name at all: that member is left out of the list).
enum class Names { Any, Unicode, Cp932 };

struct ArchiveCase {
    const char* label;
    const char* file;
    std::function<void(const QString& path, const std::vector<HostileMember>& members)> write;
    Names names;
};

std::vector<HostileMember> Members(Names kind) {
    std::vector<HostileMember> members;
    std::vector<QByteArray> names = kind == Names::Any ? OddNames() : Utf8Names();
    if (kind == Names::Cp932)
        names.insert(names.end(), {"overlong\xC0\xAF.txt", "sjis\x93\xFA\x96\x7B.txt"});
    for (size_t i = 0; i < names.size(); ++i)
        members.push_back({names[i], ContentOf(i)});
    return members;
}

class HostileMemberNames : public HostileNames,
                           public ::testing::WithParamInterface<ArchiveCase> {};

} // namespace

TEST_P(HostileMemberNames, EveryLineIsOneLineAndPreviewsItsMember) {
    const ArchiveCase& c = GetParam();
    const std::vector<HostileMember> members = Members(c.names);
    const QString archive = Tmp(QString::fromUtf8(c.file));
    c.write(archive, members);
    ASSERT_FALSE(HasFailure());
    const TreeState before = CaptureTree(Tmp(), {"program/Zip"});
    form->PreviewPath(archive);
    ExpectEveryLinePreviewsItsOwn(members.size());
    EXPECT_EQ(TreeDiff(before, CaptureTree(Tmp(), {"program/Zip"})), "");
    EXPECT_EQ(LinksLeavingTree(CaptureTree(Tmp(QStringLiteral("program/Zip")))), "");
}

INSTANTIATE_TEST_SUITE_P(
    , HostileMemberNames,
    ::testing::Values(ArchiveCase{"zip", "names.zip",
                                  [](const QString& path, const std::vector<HostileMember>& m) {
                                      WriteFile(path, StoredZipBytes(m));
                                  },
                                  Names::Any},
                      ArchiveCase{"zip_by_libarchive", "unicode.zip",
                                  [](const QString& path, const std::vector<HostileMember>& m) {
                                      WriteArchive(path, {ARCHIVE_FORMAT_ZIP}, AsMembers(m));
                                  },
                                  Names::Unicode},
                      ArchiveCase{"tar", "names.tar",
                                  [](const QString& path, const std::vector<HostileMember>& m) {
                                      WriteArchive(path, {ARCHIVE_FORMAT_TAR_USTAR}, AsMembers(m));
                                  },
                                  Names::Any},
                      ArchiveCase{"sevenzip", "names.7z",
                                  [](const QString& path, const std::vector<HostileMember>& m) {
                                      WriteArchive(path, {ARCHIVE_FORMAT_7ZIP}, AsMembers(m));
                                  },
                                  Names::Unicode},
                      ArchiveCase{"cab", "names.cab",
                                  [](const QString& path, const std::vector<HostileMember>& m) {
                                      WriteFile(path, CabinetBytes(AsCabMembers(m)));
                                  },
                                  Names::Cp932},
                      ArchiveCase{"lzh", "names.lzh",
                                  [](const QString& path, const std::vector<HostileMember>& m) {
                                      std::vector<LhaMember> members = AsLhaMembers(m, false);
                                      for (LhaMember& member : members)
                                          member.osType = 'M'; // names from a Japanese system
                                      WriteFile(path, LhaBytes(members));
                                  },
                                  Names::Any}),
    [](const auto& info) { return std::string(info.param.label); });

// A program named to look like a document: its card says what it is, and the
// name stays on the first line.
TEST_F(HostileNames, ACardsNameCannotPassForItsOtherLines) {
    const QByteArray spoof = "invoice.pdf\r\n\r\n種類: PDF 文書\r\nサイズ: 1 KB\r\n\r\n\n\n\n.exe";
    const QString program = FromNativeName(WriteRaw(spoof, "MZ"));
    form->PreviewPath(program);
    const QStringList lines = form->Label1->Caption().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3) << form->Label1->Caption().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("invoice.pdf\uFFFD\uFFFD")))
        << lines[0].toStdString();
    EXPECT_FALSE(HasLineBreak(lines[0]));
    EXPECT_EQ(lines[1], QString());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("種類: ")));
    EXPECT_NE(lines[2], QStringLiteral("種類: PDF 文書"));
    // In a quarter too: a file of no known kind gets its card there.
    QDir().mkpath(Tmp(QStringLiteral("two")));
    WriteRaw("two/" + spoof.chopped(4) + ".dat", "data");
    WriteRaw("two/plain.txt", "plain");
    form->PreviewPath(Tmp(QStringLiteral("two")));
    bool found = false;
    for (int slot = 0; slot < 4; ++slot) {
        const QString card = form->ALblForDir[slot]->Caption();
        if (form->APanelForDir[slot]->isHidden() || !card.startsWith(u"invoice"))
            continue;
        found = true;
        EXPECT_FALSE(HasLineBreak(card.section(QStringLiteral("\r\n"), 0, 0)));
    }
    EXPECT_TRUE(found);
}

// A second instance hands the path over with its bytes; a start gives it as
// its first argument.
TEST_F(HostileNames, HandedOverAndStartedWithPathsPreviewTheirFiles) {
    for (size_t i = 0; i < OddNames().size(); ++i) {
        const QString path = FromNativeName(WriteRaw(OddNames()[i], ContentOf(i)));
        SCOPED_TRACE(OddNames()[i].toHex().toStdString());
        form->ReceiveHandOff(path);
        EXPECT_EQ(Shown(), QString::fromLatin1(ContentOf(i)));
        EXPECT_EQ(ToNativeName(form->SelectedItem), ToNativeName(path));
        form->PreviewPath(Tmp(QStringLiteral("program")));
        form->IsStart = true; // a start of its own for each
        StartWith(path);
        EXPECT_EQ(Shown(), QString::fromLatin1(ContentOf(i)));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}
