// Archives in the single preview: the list of stored files, the first members
// extracted and shown, members previewed from their lines, the work folder's
// life, and stored names that try to leave it.

#include "support/FormFixture.h"

#include "archive/plArchiever7ZIP.h"
#include "preview/FolderList.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <map>

using namespace quillet;

namespace {

// Caption of the name panel while the archive as a whole is shown; previewing a member from its
// line puts that member's stored name there instead.
const QString Listed = QStringLiteral("格納されているファイル:");

// Every file below Root with its bytes, to see that nothing else changed.
std::map<QString, QByteArray> TreeOf(const QString& root) {
    // Keyed by full path, so comparing two maps shows files added, removed or changed in content,
    // whatever order the iterator visits them in.
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A folder cannot be opened as a QFile, so it gets a fixed marker instead of bytes. A
        // folder that appears or vanishes therefore still changes the map.
        tree[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir or link>");
    }
    return tree;
}

// Encodes an 8 by 8 single-colour PNG in memory. The buffer writes straight into png, and a
// different colour per call gives pictures that differ.
QByteArray Picture(QRgb colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Tests write their files with Source, turn them into an archive with Pack, hand that to
// form->PreviewPath, then read the result through Lines and Extracted. Source must come before
// Pack, which reads the files from disk.
class ArchivePreview : public FormFixture {
protected:

    // Packs the files under Tmp("src/" + Name) with bsdtar in Format (zip, ustar,
    // 7zip), entries in the order given; extra bsdtar arguments may rename them.
    QString Pack(const QString& archive, const QString& format, const QStringList& entries,
                 const QStringList& extra = {}) {
        // The checks here are EXPECT and not ASSERT because ASSERT needs a function returning
        // void. After a failure Pack therefore carries on and returns the path even if no archive
        // was written.
        const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
        EXPECT_FALSE(bsdtar.isEmpty()) << "bsdtar (libarchive-tools) is needed";
        QProcess p;
        QStringList args{QStringLiteral("-c"), QStringLiteral("-f"), Tmp(archive),
                         QStringLiteral("--format"), format};
        // -C makes bsdtar change into src before it reads the entries, so names are stored
        // relative to it: "sub/b.txt" stays "sub/b.txt" without the temporary path in front.
        args << extra << QStringLiteral("-C") << Tmp(QStringLiteral("src")) << entries;
        p.start(bsdtar, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return Tmp(archive);
    }
    void Source(const QString& relative, const QByteArray& content) {
        MakeFile(QStringLiteral("src/") + relative, content);
    }
    // Each line is the item's number in the archive, a dot and the stored name, as in
    // "1.sub/b.txt".
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < form->MemoFileNameList->LineCount(); ++i)
            lines << form->MemoFileNameList->Line(i);
        return lines;
    }
    // Cutting size() + 1 characters removes the folder and the slash after it, so
    // "<ExtractToDir>/docs/a.txt" becomes "docs/a.txt". Only files count, not folders, and the
    // sort is needed because QDirIterator promises no order.
    QStringList Extracted() const {
        QStringList files;
        QDirIterator it(form->ExtractToDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(form->ExtractToDir.size() + 1);
        files.sort();
        return files;
    }
    void DoubleClick(int line) {
        form->MemoFileNameList->SetCaret(line);
        form->MemoFileNameListDblClick();
    }
    std::string LinesText() const { return Lines().join(u'|').toStdString(); }
};

} // namespace

TEST_F(ArchivePreview, TextAndProgramListedOnlyTheTextExtractedAndShown) {
    Source(QStringLiteral("readme.txt"), "hello from the archive\n");
    Source(QStringLiteral("setup.exe"), "MZ");
    const QString zip = Pack(QStringLiteral("pair.zip"), QStringLiteral("zip"),
                             {QStringLiteral("readme.txt"), QStringLiteral("setup.exe")});
    form->PreviewPath(zip);
    EXPECT_EQ(Lines(), (QStringList{"0.readme.txt", "1.setup.exe"})) << LinesText();
    // The work folder is named after the archive without its extension, so pair.zip goes to
    // Zip/pair. Folda is joined directly and so must end with a slash.
    EXPECT_EQ(form->ExtractToDir, form->Folda + QStringLiteral("Zip/pair"));
    EXPECT_EQ(Extracted(), QStringList{"readme.txt"});
    EXPECT_TRUE(form->ARichEditPreview[0]->isVisible());
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("hello from the archive\n"));
    // The selection stays the archive itself, even though the text on show comes from a member.
    EXPECT_EQ(form->SelectedItem, zip);
    EXPECT_FALSE(form->MenuRun->isEnabled());
    EXPECT_EQ(form->PanelFileNameList->Caption(), Listed);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ArchivePreview, SixPicturesFillTheFourQuarters) {
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("p%1.png").arg(i);
        Source(names.last(), Picture(qRgb(40 * i, 0, 0)));
    }
    form->PreviewPath(Pack(QStringLiteral("six.zip"), QStringLiteral("zip"), names));
    EXPECT_EQ(Lines().size(), 6);
    // All six are listed, but extraction stops at four, one for each picture pane checked below.
    EXPECT_EQ(Extracted().size(), 4);
    EXPECT_TRUE(form->Is4FilesShowing);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(form->AImgPreview[i]->isVisible()) << i;
}

TEST_F(ArchivePreview, FoldersAndNamesWithoutExtensionLeaveGapsInTheNumbers) {
    // Packing the folder "docs" stores an entry for the folder and another for the file in it.
    // Both use up a number, as does LICENSE, though only names with an extension reach the list.
    Source(QStringLiteral("docs/a.txt"), "a");
    Source(QStringLiteral("LICENSE"), "l");
    Source(QStringLiteral("b.txt"), "b");
    form->PreviewPath(
        Pack(QStringLiteral("gaps.zip"), QStringLiteral("zip"),
             {QStringLiteral("docs"), QStringLiteral("LICENSE"), QStringLiteral("b.txt")}));
    // docs/ is item 0, docs/a.txt 1, LICENSE 2, b.txt 3.
    EXPECT_EQ(Lines(), (QStringList{"1.docs/a.txt", "3.b.txt"})) << LinesText();
    EXPECT_EQ(Extracted(), (QStringList{"b.txt", "docs/a.txt"}));
    EXPECT_TRUE(form->Is4FilesShowing) << "two files: the quarters";
}

TEST_F(ArchivePreview, ArchivesWithNothingToShowGiveTheArchiveCard) {
    Source(QStringLiteral("tool.exe"), "MZ");
    // An archive inside an archive is listed like a program: it is neither extracted nor opened.
    Source(QStringLiteral("inner.zip"), "PK");
    const QString programs = Pack(QStringLiteral("programs.zip"), QStringLiteral("zip"),
                                  {QStringLiteral("tool.exe"), QStringLiteral("inner.zip")});
    form->PreviewPath(programs);
    EXPECT_EQ(Lines(), (QStringList{"0.tool.exe", "1.inner.zip"}));
    EXPECT_TRUE(Extracted().isEmpty());
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_TRUE(form->Label1->Caption().startsWith(QStringLiteral("programs.zip")));
    EXPECT_EQ(form->SelectedItem, programs);

    // A zip's end record alone, 4 signature bytes and 18 zero bytes, is a valid zip without
    // entries. It is previewed on the same form, so the list and card of programs.zip must give
    // way.
    const QString empty = MakeFile(QStringLiteral("empty.zip"),
                                   QByteArray::fromHex("504b0506") + QByteArray(18, '\0'));
    form->PreviewPath(empty);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(form->Label1->Caption().startsWith(QStringLiteral("empty.zip")));
}

TEST_F(ArchivePreview, DamagedArchiveEndsInItsCard) {
    // Starts like a zip entry, but only filler follows, so no entry can be read. The archive still
    // becomes the selection and nothing is added to errors.
    const QString broken =
        MakeFile(QStringLiteral("broken.zip"), QByteArray("PK\x03\x04") + QByteArray(40, 'x'));
    form->PreviewPath(broken);
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_TRUE(form->Label1->Caption().startsWith(QStringLiteral("broken.zip")));
    EXPECT_EQ(form->SelectedItem, broken);
    EXPECT_FALSE(form->MenuRun->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ArchivePreview, Bz2ListsNothingAndShowsItsContent) {
    Source(QStringLiteral("notes.txt"), "compressed notes\n");
    QProcess bzip2;
    bzip2.start(QStringLiteral("bzip2"),
                {QStringLiteral("-k"), Tmp(QStringLiteral("src/notes.txt"))});
    ASSERT_TRUE(bzip2.waitForFinished(10000));
    // bzip2 writes its result beside the source, so it is moved out of src to stand alone as the
    // archive under test.
    const QString bz2 = Tmp(QStringLiteral("notes.txt.bz2"));
    ASSERT_TRUE(QFile::rename(Tmp(QStringLiteral("src/notes.txt.bz2")), bz2));
    form->PreviewPath(bz2);
    // A bz2 holds one compressed stream and no table of entries, so there is nothing to list. The
    // extracted file takes the archive's name without ".bz2".
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Extracted(), QStringList{"notes.txt"});
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("compressed notes\n"));
}

TEST_F(ArchivePreview, MembersPreviewFromTheirLines) {
    Source(QStringLiteral("a.txt"), "first\n");
    Source(QStringLiteral("sub/b.txt"), "second\n");
    Source(QStringLiteral("run.exe"), "MZ");
    const QString tar =
        Pack(QStringLiteral("members.tar"), QStringLiteral("ustar"),
             {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"), QStringLiteral("run.exe")});
    form->PreviewPath(tar);
    // ASSERT, because the steps below address members by their position in this list.
    ASSERT_EQ(Lines(), (QStringList{"0.a.txt", "1.sub/b.txt", "2.run.exe"})) << LinesText();

    DoubleClick(1);
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("second\n"));
    // Only the panel caption follows the member; the window title and the selection stay with the
    // archive.
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("sub/b.txt"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("members.tarのプレビュー"));
    EXPECT_EQ(form->SelectedItem, tar);
    EXPECT_FALSE(form->MenuRun->isEnabled());

    // The member is extracted anew: an altered copy does not survive.
    QFile copy(form->ExtractToDir + QStringLiteral("/a.txt"));
    // Opening for writing truncates the extracted copy, so "first" can only come back if the
    // member is unpacked again.
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("altered\n");
    copy.close();
    // Space previews the line under the caret, just as a double click does.
    form->MemoFileNameList->SetCaret(0);
    form->MemoFileNameListKeyDown(Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("first\n"));

    // A program gets the notice in place of a preview and is not written to the work folder
    // either.
    DoubleClick(2);
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("プレビューは表示できません。"));
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("run.exe"));
    EXPECT_FALSE(QFile::exists(form->ExtractToDir + QStringLiteral("/run.exe")));

    // The caret now stands on a.txt, so a caption still reading run.exe proves that Return started
    // no preview.
    form->MemoFileNameList->SetCaret(0);
    form->MemoFileNameListKeyDown(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("run.exe"))
        << "other keys do nothing";
}

TEST_F(ArchivePreview, WorkFolderHoldsOneArchiveAndGoesAtClose) {
    Source(QStringLiteral("x.txt"), "x");
    const QString a =
        Pack(QStringLiteral("A.zip"), QStringLiteral("zip"), {QStringLiteral("x.txt")});
    const QString b =
        Pack(QStringLiteral("B.zip"), QStringLiteral("zip"), {QStringLiteral("x.txt")});
    form->PreviewPath(a);
    const QString work = form->Folda + QStringLiteral("Zip");
    EXPECT_TRUE(QDir(work + QStringLiteral("/A")).exists());
    // Previewing another archive removes the folder of the one before.
    form->PreviewPath(b);
    EXPECT_FALSE(QDir(work + QStringLiteral("/A")).exists());
    EXPECT_TRUE(QDir(work + QStringLiteral("/B")).exists());
    // This path must name the same folder as work + "/B", or the check below would pass without
    // testing anything. Previewing the same archive again has to clear out what lay there.
    MakeFile(QStringLiteral("program/Zip/B/left-over.txt"), "old");
    form->PreviewPath(b);
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/B/left-over.txt")));
    // Closing the form removes the whole Zip folder, not just the current archive's part.
    form->close();
    EXPECT_FALSE(QDir(work).exists());
}

TEST_F(ArchivePreview, StoredNamesNeverReachOutsideTheWorkFolder) {
    Source(QStringLiteral("up.txt"), "climbs out");
    Source(QStringLiteral("abs.txt"), "absolute");
    Source(QStringLiteral("ok.txt"), "stays");
    MakeFile(QStringLiteral("victim.txt"), "keep me");
    // The -s rules rename entries while packing, with commas as delimiters because the names
    // contain slashes. From Zip/slip, three steps up pass Zip and Folda and end in the folder that
    // holds Folda. -P keeps the leading slash of the absolute name, which bsdtar would otherwise
    // strip.
    const QString zip =
        Pack(QStringLiteral("slip.zip"), QStringLiteral("zip"),
             {QStringLiteral("up.txt"), QStringLiteral("abs.txt"), QStringLiteral("ok.txt")},
             {QStringLiteral("-P"), QStringLiteral("-s"),
              QStringLiteral(",^up.txt$,../../../victim.txt,"), QStringLiteral("-s"),
              QStringLiteral(",^abs.txt$,") + Tmp(QStringLiteral("victim.txt")) + u','});
    // Taken after packing, so the archive itself is in both snapshots and does not count as a
    // change.
    const auto before = TreeOf(Tmp());
    form->PreviewPath(zip);
    // Entries below Folda are dropped from both maps, since extraction may change them; everything
    // else must match byte for byte, victim.txt included.
    auto after = TreeOf(Tmp());
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith(form->Folda) ? after.erase(it) : std::next(it);
    auto expected = before;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.startsWith(form->Folda) ? expected.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);
    ASSERT_EQ(Lines().size(), 3) << LinesText();
    // The listed names are shown; the ones that leave cannot be extracted.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(DoubleClick(i), std::runtime_error) << i;
    // The third member must still preview after the two failed attempts.
    DoubleClick(2);
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("stays"));
    // The double clicks tried to extract as well, so the tree is read again and compared with the
    // same expectation.
    after = TreeOf(Tmp());
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith(form->Folda) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);
}

TEST_F(ArchivePreview, SevenZipWithJapaneseNamesListsAndPreviews) {
    Source(QStringLiteral("日本語のメモ.txt"), "メモ\n");
    Source(QStringLiteral("フォルダ/説明.txt"), "説明\n");
    const QString archive =
        Pack(QStringLiteral("資料.7z"), QStringLiteral("7zip"),
             {QStringLiteral("日本語のメモ.txt"), QStringLiteral("フォルダ/説明.txt")});
    form->PreviewPath(archive);
    EXPECT_EQ(Lines(), (QStringList{"0.日本語のメモ.txt", "1.フォルダ/説明.txt"})) << LinesText();
    EXPECT_EQ(Extracted().size(), 2);
    // Non-ASCII text has to survive in the archive's name, the folder, the member's name and its
    // content.
    DoubleClick(1);
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("説明\n"));
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("フォルダ/説明.txt"));
}

TEST_F(ArchivePreview, MissingArchiverLibraryGivesTheCardAndNoSelection) {
    Source(QStringLiteral("a.txt"), "a");
    const QString archive =
        Pack(QStringLiteral("a.7z"), QStringLiteral("7zip"), {QStringLiteral("a.txt")});
    // Swapped in before PreviewPath, with a library name that cannot be loaded. Unlike a damaged
    // archive, which stays selected, this leaves the selection empty, and neither messages nor
    // errors gains an entry.
    form->L7ZipArch = new TplArchiever7ZIP(form.get(), "libquillet-no-such-archiver.so");
    form->PreviewPath(archive);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_TRUE(form->SelectedItem.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// The label becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct JapaneseArchiveCase {
    const char* label;
    const char* fixture;
    const char* lines; // the list, lines joined by "|"
};

class JapaneseArchive : public ArchivePreview,
                        public ::testing::WithParamInterface<JapaneseArchiveCase> {};

// Names as Japanese systems stored them read right in the list, and the first
// member shows.
TEST_P(JapaneseArchive, ListsTheNamesAndShowsAMember) {
    // QFile::copy does not overwrite, so the target must not exist yet. Working on a copy leaves
    // the fixture folder alone.
    const QString copy = Tmp(QString::fromUtf8(GetParam().fixture));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLET_FIXTURES "/archives/") +
                                QString::fromUtf8(GetParam().fixture),
                            copy));
    form->PreviewPath(copy);
    EXPECT_EQ(Lines().join(u'|').toStdString(), GetParam().lines);
    EXPECT_FALSE(Extracted().isEmpty());
    EXPECT_EQ(form->SelectedItem, copy);
    DoubleClick(0);
    EXPECT_TRUE(form->ARichEditPreview[0]->isVisible());
    // The expected caption is the first line without its number. value(0) yields an empty string
    // for an empty list, where an index would go out of range.
    EXPECT_EQ(form->PanelFileNameList->Caption(), NameOfListLine(Lines().value(0)));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The cab and the zip hold the same two names in opposite order, so these lines also pin down that
// the list keeps the archive's order and is not sorted.
INSTANTIATE_TEST_SUITE_P(
    , JapaneseArchive,
    ::testing::Values(
        JapaneseArchiveCase{"lzh_level0", "sjis-level0.lzh", "0.日本語.txt|1.フォルダ/表.txt"},
        JapaneseArchiveCase{"lzh_level1", "sjis-level1.lzh", "0.日本語.txt|1.フォルダ/表.txt"},
        JapaneseArchiveCase{"lzh_level2", "sjis-level2.lzh", "0.日本語.txt|1.フォルダ/表.txt"},
        JapaneseArchiveCase{"cab", "test_read_format_cab_filename_cp932.cab",
                            "0.表だよ/漢字.txt|1.表だよ/一覧表.txt"},
        JapaneseArchiveCase{"zip", "test_read_format_zip_filename_cp932.zip",
                            "0.表だよ/一覧表.txt|1.表だよ/漢字.txt"}),
    [](const auto& info) { return std::string(info.param.label); });
