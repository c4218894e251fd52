// Which outcome each path gets, and what SelectedItem and MenuRun say afterwards.

#include "support/FormFixture.h"

#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/FileInfo.h"
#include "shell/LnkFile.h"
#include "shell/Shortcuts.h"
#include "support/WorkingFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

using namespace quillet;

namespace {

// Sends one path after another through PreviewPath or ShowFilePreview and checks which display
// results: the file's card, the "cannot preview" message, a text, a picture or a quarter. The
// window title, SelectedItem, MenuRun and the file list are compared too, because the outcomes
// differ in which of them they change. Many tests first put the form into the opposite state, so
// that an unchanged value can't pass for a result. The last tests send requests from a timer while
// a preview is being built.
const QString CannotPreview = QStringLiteral("プレビューは表示できません。");

class Dispatcher : public FormFixture {
protected:
    // Compares the caption with BuildFileInfoText of the given path, so for a shortcut the caller
    // passes the target. isHidden looks at the widget's own flag and doesn't depend on whether its
    // parents are on screen.
    bool ShowsSingleCardOf(const QString& path) const {
        return !form->Label1->isHidden() && !form->ImgIcon->isHidden() &&
               form->Label1->Caption() == BuildFileInfoText(path);
    }
    // The message uses the same label as the card; the hidden icon tells the two apart.
    bool ShowsCannotPreview() const {
        return !form->Label1->isHidden() && form->ImgIcon->isHidden() &&
               form->Label1->Caption() == CannotPreview;
    }
    // Puts recognisable old contents into the list and its caption, so that a test can tell a
    // cleared list from one that was left alone.
    void FillFileList() {
        form->MemoFileNameList->setPlainText(QStringLiteral("0.old.txt"));
        form->PanelFileNameList->SetCaption(QStringLiteral("changed"));
    }
};

// One row of the outcome table: the file to make and the state expected after its preview. The
// label becomes part of the test's name, so it may hold only letters, digits and underscores.
struct SingleCase {
    const char* label;
    const char* fileName;
    bool selected; // SelectedItem is the file
    bool menuRun;
};

// WithParamInterface adds the parameter without a second test base class, which TestWithParam
// would bring in beside the one from Dispatcher.
class SingleOutcome : public Dispatcher, public ::testing::WithParamInterface<SingleCase> {};

} // namespace

TEST_P(SingleOutcome, CardAndMenuState) {
    const SingleCase& c = GetParam();
    const QString file = MakeFile(QString::fromUtf8(c.fileName), "content");
    // Old list contents must be gone afterwards, since PreviewPath starts a new preview and
    // doesn't keep the list.
    FillFileList();
    form->PreviewPath(file);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.fileName) + QStringLiteral("のプレビュー"));
    EXPECT_TRUE(ShowsSingleCardOf(file)) << form->Label1->Caption().toStdString();
    // A row with selected set to false expects an empty SelectedItem, not one left from before.
    EXPECT_EQ(form->SelectedItem, c.selected ? file : QString());
    EXPECT_EQ(form->MenuRun->isEnabled(), c.menuRun);
    EXPECT_FALSE(form->Is4FilesShowing);
    EXPECT_TRUE(form->MemoFileNameList->toPlainText().isEmpty());
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("格納されているファイル:"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// SelectedItem and MenuRun are separate decisions: Makefile gets neither, Thumbs.db and the
// damaged archive are selected but can't be run, and the others get both. Every file holds just
// the word "content", so a.zip is no real archive. The extension test ignores case for x.DLL, but
// link.LNK is treated as a plain file and not followed.
INSTANTIATE_TEST_SUITE_P(
    Table, SingleOutcome,
    ::testing::Values(SingleCase{"program", "setup.exe", true, true},
                      SingleCase{"library", "x.DLL", true, true},
                      SingleCase{"double_extension_gz", "backup.tar.gz", true, true},
                      SingleCase{"no_extension", "Makefile", false, false},
                      SingleCase{"thumbs_db", "Thumbs.db", true, false},
                      SingleCase{"unknown_kind", "data.xyz", true, true},
                      SingleCase{"upper_case_lnk_not_resolved", "link.LNK", true, true},
                      SingleCase{"damaged_archive", "a.zip", true, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The folder test has to come before the test of the extension. An empty folder shows the message
// but stays selected and can be run, whereas a damaged archive of such a name gets a card and a
// disabled MenuRun.
TEST_F(Dispatcher, FolderNamedLikeAnArchiveIsAFolder) {
    QDir().mkpath(Tmp(QStringLiteral("pack.zip")));
    form->PreviewPath(Tmp(QStringLiteral("pack.zip")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("pack.zipのプレビュー"));
    EXPECT_TRUE(ShowsCannotPreview());
    EXPECT_EQ(form->SelectedItem, Tmp(QStringLiteral("pack.zip")));
    EXPECT_TRUE(form->MenuRun->isEnabled());
}

TEST_F(Dispatcher, ShortcutsShowTheirTargetUnderTheirOwnName) {
    const QString target = MakeFile(QStringLiteral("target.xyz"), "12345");
    ASSERT_TRUE(CreateShortcut(target, tmp.path(), QStringLiteral("to-target")));
    form->PreviewPath(Tmp(QStringLiteral("to-target.desktop")));
    // The title keeps the shortcut's own name, while the card and SelectedItem belong to the
    // target.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("to-target.desktopのプレビュー"));
    EXPECT_TRUE(ShowsSingleCardOf(target));
    EXPECT_EQ(form->SelectedItem, target);

    // A .lnk file with a local Linux path as its base path is followed just like the .desktop
    // file.
    LnkInfo lnk;
    lnk.localBasePath = target;
    QFile f(Tmp(QStringLiteral("windows.lnk")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(WriteLnk(lnk));
    f.close();
    form->PreviewPath(f.fileName());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("windows.lnkのプレビュー"));
    EXPECT_TRUE(ShowsSingleCardOf(target));
}

TEST_F(Dispatcher, ShortcutToAFolderShowsTheFolder) {
    QDir().mkpath(Tmp(QStringLiteral("dir")));
    // The target is a folder, so SelectedItem becomes the folder itself and MenuRun is enabled, as
    // if the folder had been given directly.
    ASSERT_TRUE(CreateShortcut(Tmp(QStringLiteral("dir")), tmp.path(), QStringLiteral("to-dir")));
    form->PreviewPath(Tmp(QStringLiteral("to-dir.desktop")));
    EXPECT_EQ(form->SelectedItem, Tmp(QStringLiteral("dir")));
    EXPECT_TRUE(form->MenuRun->isEnabled());
}

TEST_F(Dispatcher, UnreadableShortcutSaysCannotPreview) {
    QFile real(QStringLiteral(QUILLET_FIXTURES "/lnk/lnkparse3_microsoft_example.lnk"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    // 90 bytes keep the 76-byte header of the format and 14 bytes more, so the start looks valid
    // and the reading fails only in what follows.
    const QByteArray truncated = real.readAll().left(90);
    // Each row fails at another point: no shortcut at all, a cut one, an empty file, no group
    // header, a link to a web address and a quote that isn't closed.
    const struct {
        const char* name;
        QByteArray content;
    } broken[] = {
        {"text.lnk", "not a shortcut at all"},
        {"truncated.lnk", truncated},
        {"empty.desktop", ""},
        {"nogroup.desktop", "Type=Application\nExec=/bin/true\n"},
        {"web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.invalid/\n"},
        {"unclosed.desktop", "[Desktop Entry]\nType=Application\nExec=\"/bin/tr ue\n"},
    };
    for (const auto& b : broken) {
        const QString path = MakeFile(QString::fromUtf8(b.name), b.content);
        // Enabled beforehand so that the later check proves that this preview disabled it, and not
        // the row before.
        form->MenuRun->setEnabled(true);
        form->PreviewPath(path);
        EXPECT_TRUE(ShowsCannotPreview()) << b.name;
        EXPECT_TRUE(form->SelectedItem.isEmpty()) << b.name;
        EXPECT_FALSE(form->MenuRun->isEnabled()) << b.name;
        // Reads the shortcut again after the preview; a failed reading must not change or empty
        // it.
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), b.content) << "the user's file is left alone: " << b.name;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Targets that are no absolute local path: a file of that name in the working
// folder is never shown.
TEST_F(Dispatcher, ShortcutsToOtherSystemsPathsShowNoFileOfTheWorkingFolder) {
    // Gives an empty array if the fixture can't be opened; the loop below asserts against that.
    const auto fixture = [](const char* name) {
        QFile file(QStringLiteral(QUILLET_FIXTURES "/lnk/") + QString::fromUtf8(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Each row pairs a shortcut with the file its target would name if it were taken as a relative
    // path. A backslash is an ordinary character on Linux, so "C:\test\a.txt" is one file name
    // there.
    const struct {
        const char* shortcut;
        QByteArray content;
        QString workFile; // what the stored target names in the working folder
    } rows[] = {
        {"drive.lnk", fixture("lnkparse3_microsoft_example.lnk"),
         QStringLiteral("C:\\test\\a.txt")},
        {"share.lnk", fixture("ez_Misc_unicodeNetworkPath.lnk"),
         QStringLiteral("\\\\\u0793\\C\\relay\\说明.txt")},
        {"env.lnk", fixture("ez_Win10_Notepad.lnk"),
         QStringLiteral("%windir%\\system32\\notepad.exe")},
        {"relative.desktop", "[Desktop Entry]\nType=Link\nURL=file:t.txt\n",
         QStringLiteral("t.txt")},
        {"exec.desktop", "[Desktop Entry]\nType=Application\nExec=sub/t.txt\n",
         QStringLiteral("sub/t.txt")},
    };
    // The object has to live through the loop. The files made below are bait only while the
    // temporary folder is the working folder, hence the check of Ok().
    const WorkingFolder work(tmp.path());
    ASSERT_TRUE(work.Ok());
    for (const auto& row : rows) {
        // An empty shortcut also gives "cannot preview", so a fixture that failed to load would
        // let the row pass for the wrong reason.
        ASSERT_FALSE(row.content.isEmpty()) << row.shortcut;
        // With the bait in place, a target resolved against the working folder would show a card
        // or a text in place of the message.
        MakeFile(row.workFile, "X");
        form->MenuRun->setEnabled(true);
        form->PreviewPath(MakeFile(QString::fromUtf8(row.shortcut), row.content));
        EXPECT_TRUE(ShowsCannotPreview()) << row.shortcut;
        EXPECT_TRUE(form->SelectedItem.isEmpty()) << row.shortcut;
        EXPECT_FALSE(form->MenuRun->isEnabled()) << row.shortcut;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Dispatcher, MissingFileSaysCannotPreview) {
    // An unknown extension needs nothing read from the file, so a missing one ends in the message
    // without an exception.
    form->PreviewPath(Tmp(QStringLiteral("gone.xyz")));
    EXPECT_TRUE(ShowsCannotPreview());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("gone.xyzのプレビュー"));
}

TEST_F(Dispatcher, AMissingFileThatAPresentationMustReadRaises) {
    // A .txt file has to be opened for its text, so a missing one raises to the caller. The title
    // is set before that and keeps the new name.
    EXPECT_THROW(form->PreviewPath(Tmp(QStringLiteral("gone.txt"))), std::runtime_error);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("gone.txtのプレビュー"));
}

TEST_F(Dispatcher, EmptyPathDisablesMenuRun) {
    // The arguments are the path, the quarter, with -1 for the whole area, and whether the file
    // list is kept.
    form->ShowFilePreview(QString(), -1, false);
    EXPECT_TRUE(ShowsCannotPreview());
    EXPECT_TRUE(form->SelectedItem.isEmpty());
    EXPECT_FALSE(form->MenuRun->isEnabled());
}

TEST_F(Dispatcher, CharacterNotAllowedInPathsRaisesBeforeAnythingIsShown) {
    const QString caption = form->windowTitle();
    // The path is checked before the form is touched, so neither the title nor the hint changes. A
    // zero character would end the name early in calls that take C strings.
    EXPECT_THROW(form->PreviewPath(Tmp(QStringLiteral("a")) + QChar(0) + QStringLiteral("b.txt")),
                 InvalidPathError);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_FALSE(form->Label1->isHidden()) << "the usage hint still shows";
}

// '"', '<', '>', '|' and control characters are ordinary name characters on Linux.
TEST_F(Dispatcher, NamesLinuxAllowsArePreviewed) {
    for (const QString& name : {QStringLiteral("a|b.txt"), QStringLiteral("say \"hi\".txt"),
                                QStringLiteral("<tag>.txt"), QStringLiteral("tab\there.txt")}) {
        const QString file = MakeFile(name, "shown");
        form->PreviewPath(file);
        // A text file given directly shows in RichEditPreview, not in ARichEditPreview[0], which
        // holds converted text and the texts of a folder.
        EXPECT_FALSE(form->RichEditPreview->isHidden()) << name.toStdString();
        EXPECT_EQ(form->RichEditPreview->Text(), QStringLiteral("shown"));
        EXPECT_EQ(form->SelectedItem, file);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Names that are no UTF-8 (Shift_JIS names unpacked from old archives) are
// opened by their bytes and shown decoded as CP932.
TEST_F(Dispatcher, NamesThatAreNoUtf8ArePreviewedFromTheirBytes) {
    const QByteArray folder = QFile::encodeName(Tmp());
    // The bytes 93 FA are 日 and 96 7B are 本 in CP932; as UTF-8 they are invalid.
    const QByteArray text = folder + "/\x93\xfa\x96\x7b.txt"; // 日本.txt
    // QFile encodes a QString name as UTF-8 and can't create these bytes directly. The file is
    // written under a plain name and then renamed with the system call.
    QFile out(QString::fromUtf8(folder) + QStringLiteral("/staging"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("sjis name");
    out.close();
    ASSERT_EQ(::rename(QFile::encodeName(out.fileName()).constData(), text.constData()), 0);
    // FromNativeName gives the string form of the bytes that the program passes around.
    form->PreviewPath(FromNativeName(text));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("日本.txtのプレビュー"));
    EXPECT_FALSE(form->RichEditPreview->isHidden());
    EXPECT_EQ(form->RichEditPreview->Text(), QStringLiteral("sjis name"));
    // The title shows decoded letters, but SelectedItem must still turn back into the exact bytes,
    // or the file could not be opened again.
    EXPECT_EQ(ToNativeName(form->SelectedItem), text);

    const QByteArray picture = folder + "/\x89\xe6.png"; // 画.png
    // QFile::copy refuses an existing destination; this works because the rename above moved the
    // staging file away.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QUILLET_FIXTURES "/pictures/wide-100x50.png"), out.fileName()));
    ASSERT_EQ(::rename(QFile::encodeName(out.fileName()).constData(), picture.constData()), 0);
    form->PreviewPath(FromNativeName(picture));
    EXPECT_FALSE(form->ImgPreview->isHidden());
    EXPECT_FALSE(form->ImgPreview->Picture().isNull());

    const QByteArray other = folder + "/\xff\xfe.xyz"; // neither UTF-8 nor CP932
    // Opening for writing creates the staging file anew, and closing it leaves it empty.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    ASSERT_EQ(::rename(QFile::encodeName(out.fileName()).constData(), other.constData()), 0);
    form->PreviewPath(FromNativeName(other));
    // Each of the two bytes that can't be decoded is shown as one U+FFFD, and the caption's first
    // line ends in "\r\n".
    EXPECT_TRUE(form->Label1->Caption().startsWith(QStringLiteral("\uFFFD\uFFFD.xyz\r\n")))
        << form->Label1->Caption().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A named pipe, a socket or a device is never read: the preview would block until
// somebody writes, or read until memory runs out. Each gets its card.
TEST_F(Dispatcher, SpecialFilesGetTheirCardWithoutBeingRead) {
    // The names end in .txt and .png so that the extension alone would send these files to the
    // text or picture preview.
    const QString pipe = Tmp(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = Tmp(QStringLiteral("z.txt"));
    // The link has an ordinary name but leads to a device, so the file type has to be taken from
    // what the link points to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString picture = Tmp(QStringLiteral("z.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), picture));
    for (const QString& path : {pipe, zero, picture}) {
        form->PreviewPath(path);
        EXPECT_TRUE(ShowsSingleCardOf(path)) << form->Label1->Caption().toStdString();
        // A pipe or a device has no useful size, so the card leaves out that line.
        EXPECT_FALSE(form->Label1->Caption().contains(QStringLiteral("サイズ:")));
        EXPECT_EQ(form->SelectedItem, path);
    }
    // The same rule holds when the file goes to a quarter.
    form->ShowFilePreview(pipe, 2, true);
    EXPECT_TRUE(ShowsQuarterCard(*form, 2, QStringLiteral("pipe.txt")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Dispatcher, KeepFileListLeavesTheList) {
    const QString file = MakeFile(QStringLiteral("kept.xyz"));
    FillFileList();
    // The last argument keeps the list; with the whole area as the place, only this argument
    // separates the call from PreviewPath.
    form->ShowFilePreview(file, -1, true);
    EXPECT_EQ(form->MemoFileNameList->toPlainText(), QStringLiteral("0.old.txt"));
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("changed"));
}

TEST_F(Dispatcher, QuartersFillOneByOneAndQuarterZeroClears) {
    const QString a = MakeFile(QStringLiteral("a.zip"));
    const QString b = MakeFile(QStringLiteral("Thumbs.db"));
    const QString c = MakeFile(QStringLiteral("README"));
    // A made-up value that no preview here would set, so any write to SelectedItem shows.
    form->SelectedItem = QStringLiteral("/kept");
    form->ShowFilePreview(a, 0, true);
    form->ShowFilePreview(b, 1, true);
    form->ShowFilePreview(c, 2, true);
    EXPECT_TRUE(form->Is4FilesShowing);
    EXPECT_TRUE(ShowsQuarterCard(*form, 0, QStringLiteral("a.zip")));
    EXPECT_TRUE(ShowsQuarterCard(*form, 1, QStringLiteral("Thumbs.db")));
    EXPECT_TRUE(ShowsQuarterCard(*form, 2, QStringLiteral("README")));
    // Quarter 3 got no file and must stay hidden; filling the others doesn't open it.
    EXPECT_TRUE(form->APanelForDir[3]->isHidden());
    EXPECT_TRUE(form->Label1->isHidden());
    EXPECT_EQ(form->SelectedItem, QStringLiteral("/kept")) << "quarters leave SelectedItem alone";

    const QString d = MakeFile(QStringLiteral("d.xyz"));
    // A quarter other than 0 replaces only its own contents.
    form->ShowFilePreview(d, 2, true);
    EXPECT_TRUE(ShowsQuarterCard(*form, 0, QStringLiteral("a.zip"))) << "other quarters stay";
    EXPECT_TRUE(ShowsQuarterCard(*form, 2, QStringLiteral("d.xyz")));

    // Quarter 0 starts a new set: it hides quarters 1 to 3 before it shows its file. Files
    // therefore have to be sent in order from 0, or the earlier ones vanish.
    form->ShowFilePreview(d, 0, true);
    EXPECT_TRUE(ShowsQuarterCard(*form, 0, QStringLiteral("d.xyz")));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(form->APanelForDir[i]->isHidden()) << "quarter 0 clears quarter " << i;

    // The whole area ends the display in quarters and resets the flag.
    form->ShowFilePreview(d, -1, true);
    EXPECT_FALSE(form->Is4FilesShowing);
}

TEST_F(Dispatcher, RequestsDuringAPreviewWaitForIt) {
    const QString first = MakeFile(QStringLiteral("first.xyz"));
    const QString second = MakeFile(QStringLiteral("second.xyz"));
    const QString third = MakeFile(QStringLiteral("third.xyz"));
    // Both arrive while the first preview processes pending events; only the newest runs.
    QTimer::singleShot(0, form.get(), [&] {
        form->PreviewPath(second);
        form->PreviewPath(third);
    });
    // The call handles pending events while it works, which is when the timer above fires. Both
    // requests find a preview running and return without building anything.
    form->PreviewPath(first);
    // Had a request been built at once, SelectedItem would already be second or third here.
    EXPECT_EQ(form->SelectedItem, first) << "nothing ran inside the first preview";
    QDeadlineTimer deadline(5000);
    // The waiting request runs only from the event loop, so the test has to turn it; the deadline
    // ends the loop if nothing comes.
    while (form->SelectedItem != third && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(form->SelectedItem, third);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("third.xyzのプレビュー"));
}

// The request that waited is let go when the first preview ends, but a request
// that comes before its turn is built at once: that one is the newer, and the
// one that waited must not replace it afterwards.
TEST_F(Dispatcher, AWaitingRequestNeverReplacesANewerOne) {
    const QString first = MakeFile(QStringLiteral("first.xyz"));
    const QString waiting = MakeFile(QStringLiteral("waiting.xyz"));
    const QString newer = MakeFile(QStringLiteral("newer.xyz"));
    // Arrives inside the first preview and is put off until that one ends.
    QTimer::singleShot(0, form.get(), [&] { form->PreviewPath(waiting); });
    form->PreviewPath(first);
    // Called before control returns to the event loop, so the request that waited is still
    // pending. This preview handles events itself, so that request may arrive in the middle of it
    // and must be dropped, not put off again.
    form->PreviewPath(newer);
    EXPECT_EQ(form->SelectedItem, newer);
    // Each pass runs what the one before it posted: a preview that waited again
    // inside the newer one would be built by the last.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(form->SelectedItem, newer);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("newer.xyzのプレビュー"));
}
