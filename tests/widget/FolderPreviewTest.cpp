// A folder's preview: its list, what goes to the whole area or to the quarters,
// and previewing one line of the list.

#include "support/FormFixture.h"

#include "shell/LnkFile.h"
#include "shell/Shortcuts.h"
#include "support/DeepTree.h"
#include "support/WorkingFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillet;

namespace {

// Previews a folder named f and checks three things together: the numbered list of its files, what
// fills the whole area or the quarters, and what a double-click or the space key on a line does.
// The helpers build the folder and turn the form's state into short strings such as "text:alpha",
// so a test compares whole lists. The order of files comes from the file system, so expected
// values are computed from an enumeration or sorted first. In all of this the folder itself stays
// the selected item, even while one of its files is shown.
const QString CannotPreview = QStringLiteral("プレビューは表示できません。");

QString Fixture(const char* name) {
    return QStringLiteral(QUILLET_FIXTURES "/pictures/") + QString::fromLatin1(name);
}

class FolderPreview : public FormFixture {
protected:
    // Without an argument this is the previewed folder; a relative path is taken from inside it.
    QString Folder(const QString& relative = {}) const {
        return relative.isEmpty() ? Tmp(QStringLiteral("f")) : Tmp(QStringLiteral("f/") + relative);
    }
    // Copies a real picture into the folder. The parent folders are made first because QFile::copy
    // doesn't create them. A failure is reported with EXPECT, as ASSERT can't be used in a
    // function that returns a value.
    QString Picture(const QString& relative) {
        const QString path = Folder(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(Fixture("wide-100x50.png"), path));
        return path;
    }
    // The contents are text whatever the extension says, so a file such as setup.exe is judged by
    // its name.
    QString Text(const QString& relative, const QByteArray& content = "text") {
        return MakeFile(QStringLiteral("f/") + relative, content);
    }
    // The names directly in the folder as the file system enumerates them.
    QStringList Enumerated() const {
        // Unsorted keeps the order the file system gives, which differs between systems; expected
        // values have to come from here and not be written down. Subfolders are not entered.
        return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    }
    QStringList Lines() const {
        // Splitting an empty string would give one empty line, so an empty list is handled apart.
        const QString text = form->MemoFileNameList->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }

    // What a quarter shows: "picture:", "text:" or "card:" and the file name or text.
    QString Shown(int slot) const {
        // Picture and text are asked for before the card, so a quarter is reported as a card only
        // if neither of them shows. An empty string means that the quarter shows nothing.
        if (!form->AImgPreview[slot]->isHidden())
            return QStringLiteral("picture:") +
                   QFileInfo(form->ShowingPictureFile[slot]).fileName();
        if (!form->ARichEditPreview[slot]->isHidden())
            return QStringLiteral("text:") + form->ARichEditPreview[slot]->Text();
        // The caption holds several lines; the first one is the file name.
        if (!form->APanelForDir[slot]->isHidden())
            return QStringLiteral("card:") +
                   form->ALblForDir[slot]->Caption().section(QStringLiteral("\r\n"), 0, 0);
        return {};
    }
    QStringList Quarters() const { return {Shown(0), Shown(1), Shown(2), Shown(3)}; }
    // The quarters of a folder holding a.txt ("alpha") and one shortcut that
    // shows its own card, in enumeration order.
    QStringList AlphaBesideShortcutCard() const {
        // For an order of gone.desktop, a.txt this gives "card:gone.desktop", "text:alpha" and two
        // empty quarters.
        QStringList expected;
        for (const QString& name : Enumerated())
            expected << (name == u"a.txt" ? QStringLiteral("text:alpha")
                                          : QStringLiteral("card:") + name);
        return expected << QString() << QString();
    }
    bool SaysCannotPreview() const {
        return !form->Label1->isHidden() && form->Label1->Caption() == CannotPreview;
    }
    // The state that a folder's preview leaves behind: the folder, not the file shown from it, is
    // selected and can be run, and the list's caption is the default one.
    void ExpectFolderIsCurrent() const {
        EXPECT_EQ(form->SelectedItem, Folder());
        EXPECT_TRUE(form->MenuRun->isEnabled());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("fのプレビュー"));
        EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("格納されているファイル:"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }

    void PutCaretOn(int line) { form->MemoFileNameList->SetCaret(line); }
    // Press, release and double-click on the line, as the mouse sends them.
    void DoubleClickLine(int line) {
        TMemo* memo = form->MemoFileNameList;
        const QPointF at = memo->LineRect(line).topLeft() + QPointF(3, 3);
        QWidget* target = memo->viewport();
        // Qt delivers a double-click as press, release, double-click, release; without the first
        // pair the list would miss what a single click does to it.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // On a release the button is no longer held, so the event names the left button as its
            // cause but reports none as pressed.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
    }
    void PressKey(int key) {
        // Only the space key carries text, as it would from a keyboard.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QCoreApplication::sendEvent(form->MemoFileNameList, &event);
    }
};

} // namespace

TEST_F(FolderPreview, OneTextFileFillsTheArea) {
    Text(QStringLiteral("a.txt"), "hello");
    form->PreviewPath(Folder());
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("0.a.txt")});
    EXPECT_EQ(Shown(0), QStringLiteral("text:hello"));
    // A single file gets the whole panel, although it uses the widgets of quarter 0.
    EXPECT_EQ(form->ARichEditPreview[0]->size(), form->Panel1->size());
    EXPECT_FALSE(form->Is4FilesShowing);
    ExpectFolderIsCurrent();
}

// A lone program gives the message; its card appears only when its line in the list is chosen.
TEST_F(FolderPreview, OneProgramCannotBePreviewed) {
    Text(QStringLiteral("setup.exe"));
    form->PreviewPath(Folder());
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("0.setup.exe")});
    EXPECT_TRUE(SaysCannotPreview());
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, FilesWithoutExtensionCountButAreNotListed) {
    Text(QStringLiteral("README"));
    Picture(QStringLiteral("b.png"));
    form->PreviewPath(Folder());
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("0.b.png")});
    // README counts, so the folder has two files and is shown in quarters, although only the
    // picture is listed and previewed.
    EXPECT_EQ(Quarters(), (QStringList{QStringLiteral("picture:b.png"), {}, {}, {}}));
    EXPECT_TRUE(form->Is4FilesShowing);
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, SixPicturesFillTheQuartersInEnumerationOrder) {
    for (int i = 1; i <= 6; ++i)
        Picture(QStringLiteral("p%1.png").arg(i));
    form->PreviewPath(Folder());
    const QStringList names = Enumerated();
    // The loops below index this list up to 5, so a wrong count has to stop the test here.
    ASSERT_EQ(names.size(), 6);
    QStringList expectedLines, expectedQuarters;
    for (int i = 0; i < 6; ++i)
        expectedLines << QString::number(i) + u'.' + names[i];
    // Six files are listed but there are four quarters, so the last two pictures are only in the
    // list.
    for (int i = 0; i < 4; ++i)
        expectedQuarters << QStringLiteral("picture:") + names[i];
    EXPECT_EQ(Lines(), expectedLines);
    EXPECT_EQ(Quarters(), expectedQuarters);
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, OnePictureInASubFolderFillsTheArea) {
    Picture(QStringLiteral("sub/pic.png"));
    form->PreviewPath(Folder());
    // A file in a subfolder is listed by its path relative to the folder.
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("0.sub/pic.png")});
    EXPECT_FALSE(form->AImgPreview[0]->isHidden());
    EXPECT_EQ(form->ShowingPictureFile[0], Folder(QStringLiteral("sub/pic.png")));
    EXPECT_FALSE(form->Is4FilesShowing);
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, ProgramsAndArchivesAreListedButSkipped) {
    Text(QStringLiteral("x.zip"));
    Text(QStringLiteral("y.exe"));
    Text(QStringLiteral("z.txt"), "zed");
    form->PreviewPath(Folder());
    QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i], QString::number(i) + u'.' + Enumerated()[i]);
    // The text goes to quarter 0 wherever it stands in the order: skipped files don't use up a
    // quarter.
    EXPECT_EQ(Quarters(), (QStringList{QStringLiteral("text:zed"), {}, {}, {}}));
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, AShortcutToAMissingFileShowsItsOwnCard) {
    // The folder has to exist before a shortcut can be written into it. The target is never made,
    // so the card carries the shortcut's own name.
    QDir().mkpath(Folder());
    ASSERT_TRUE(CreateShortcut(Tmp(QStringLiteral("gone.txt")), Folder(), QStringLiteral("gone")));
    Text(QStringLiteral("a.txt"), "alpha");
    form->PreviewPath(Folder());
    EXPECT_EQ(Quarters(), AlphaBesideShortcutCard());
    EXPECT_FALSE(form->ImgIcon->isVisible());
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, AShortcutToAWindowsPathShowsItsOwnCard) {
    // A file of that name in the working folder is no target.
    MakeFile(QStringLiteral("work/C:\\t.txt"), "X");
    const WorkingFolder work(Tmp(QStringLiteral("work")));
    ASSERT_TRUE(work.Ok());
    QDir().mkpath(Folder());
    LnkInfo lnk;
    // A Windows path can't be followed here. On Linux it is also a valid file name, which is why
    // the bait file above has exactly that name.
    lnk.localBasePath = QStringLiteral("C:\\t.txt");
    MakeFile(QStringLiteral("f/win.lnk"), WriteLnk(lnk));
    Text(QStringLiteral("a.txt"), "alpha");
    form->PreviewPath(Folder());
    EXPECT_EQ(Quarters(), AlphaBesideShortcutCard());
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, AShortcutToAProgramIsCheckedOnlyWhenAlone) {
    const QString program = MakeFile(QStringLiteral("tool.exe"));
    QDir().mkpath(Folder());
    ASSERT_TRUE(CreateShortcut(program, Folder(), QStringLiteral("tool")));
    form->PreviewPath(Folder());
    // The lone shortcut is treated like the lone program it leads to.
    EXPECT_TRUE(SaysCannotPreview()) << "a lone shortcut's target is checked";
    ExpectFolderIsCurrent();

    // With a second file the display changes to quarters, and the card bears the name tool.exe,
    // not tool.desktop. A shortcut whose target is missing differs: it shows its own name.
    Text(QStringLiteral("a.txt"), "alpha");
    form->PreviewPath(Folder());
    QStringList expected;
    for (const QString& name : Enumerated())
        expected << (name == u"a.txt" ? QStringLiteral("text:alpha")
                                      : QStringLiteral("card:tool.exe"));
    expected << QString() << QString();
    EXPECT_EQ(Quarters(), expected) << "with company, the target goes to its quarter";
}

TEST_F(FolderPreview, AShortcutToAPictureShowsThePicture) {
    const QString picture = Tmp(QStringLiteral("outside.png"));
    ASSERT_TRUE(QFile::copy(Fixture("wide-100x50.png"), picture));
    QDir().mkpath(Folder());
    ASSERT_TRUE(CreateShortcut(picture, Folder(), QStringLiteral("pic")));
    form->PreviewPath(Folder());
    // The path kept for the picture is the target's, which lies outside the folder.
    EXPECT_EQ(form->ShowingPictureFile[0], picture);
    EXPECT_FALSE(form->Is4FilesShowing);
    ExpectFolderIsCurrent();
}

TEST_F(FolderPreview, EmptyTreesAndQuarterZeroClearing) {
    Text(QStringLiteral("old.txt"), "old");
    // Leaves a text in quarter 3 so that the next preview has something to clear.
    form->ShowFilePreview(Tmp(QStringLiteral("f/old.txt")), 3, true);
    QFile::remove(Folder(QStringLiteral("old.txt")));
    // Nested folders without a single file count as empty: the message shows and the list has no
    // lines.
    QDir().mkpath(Folder(QStringLiteral("a/b/c")));
    form->PreviewPath(Folder());
    EXPECT_TRUE(SaysCannotPreview());
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Quarters(), (QStringList{{}, {}, {}, {}}));
    ExpectFolderIsCurrent();

    // A new folder's quarters never mix with what was there.
    form->ShowFilePreview(Text(QStringLiteral("../other.txt"), "other"), 3, true);
    // The leftover text lies beside the folder, at f/../other.txt, so it isn't listed. The two
    // files made here fill two quarters and quarter 3 must end up empty.
    Text(QStringLiteral("a/one.txt"), "one");
    Text(QStringLiteral("a/b/two.txt"), "two");
    form->PreviewPath(Folder());
    EXPECT_EQ(Shown(3), QString());
    EXPECT_EQ(Lines().size(), 2);
}

// Linux names may hold '"', '|' and bytes that are no UTF-8 (Shift_JIS names
// unpacked from old archives); each is listed as text and previewed from its bytes.
TEST_F(FolderPreview, EveryNameLinuxAllowsIsListedAndShown) {
    Text(QStringLiteral("quote\"d|.txt"), "q");
    const QByteArray raw = QFile::encodeName(Folder()) + "/\x93\xfa\x96\x7b.txt"; // 日本.txt
    // Created with the system call because QFile would encode the name as UTF-8 and not write
    // these bytes.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "sjis", 4), 4);
    ::close(fd);
    Text(QStringLiteral("plain.txt"), "p");
    form->PreviewPath(Folder());
    QStringList names = Lines();
    // The number before each name depends on the order of files, so it is cut off before the names
    // are sorted.
    for (QString& line : names)
        line = NameOfListLine(line);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("plain.txt"), QStringLiteral("quote\"d|.txt"),
                                  QStringLiteral("日本.txt")}));
    // Sorted, an empty quarter comes first; three files leave one quarter empty.
    QStringList shown = Quarters();
    shown.sort();
    EXPECT_EQ(
        shown,
        (QStringList{
            {}, QStringLiteral("text:p"), QStringLiteral("text:q"), QStringLiteral("text:sjis")}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ExpectFolderIsCurrent();

    // A line previews the file its name came from, bytes and all.
    const int line = int(Lines().indexOf(QRegularExpression(QStringLiteral("\\d+\\.日本\\.txt"))));
    ASSERT_GE(line, 0);
    DoubleClickLine(line);
    EXPECT_EQ(Shown(0), QStringLiteral("text:sjis"));
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("日本.txt"));
}

// A named pipe is never read: it would block until somebody writes into it.
TEST_F(FolderPreview, SpecialFilesGetTheirCard) {
    Text(QStringLiteral("plain.txt"), "p");
    // Opening a pipe for reading waits for a writer, so a preview that tried it would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Folder(QStringLiteral("pipe.txt"))).constData(), 0600), 0);
    form->PreviewPath(Folder());
    QStringList shown = Quarters();
    shown.sort();
    // Two files give two empty quarters, which sort first; the pipe still takes a quarter with its
    // card.
    EXPECT_EQ(shown,
              (QStringList{{}, {}, QStringLiteral("card:pipe.txt"), QStringLiteral("text:p")}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(FolderPreview, DoubleClickOrSpaceOnALinePreviewsThatFile) {
    Text(QStringLiteral("a.txt"), "alpha");
    Text(QStringLiteral("sub/b.txt"), "beta");
    form->PreviewPath(Folder());
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    // Which of the two files is listed first depends on the file system.
    const int betaLine = lines[0].endsWith(u"b.txt") ? 0 : 1;

    DoubleClickLine(betaLine);
    EXPECT_EQ(Shown(0), QStringLiteral("text:beta"));
    // A file chosen from the list fills the whole area, even if the folder was shown in quarters.
    EXPECT_FALSE(form->Is4FilesShowing);
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("sub/b.txt"));
    // Only the caption above the list names the chosen file; title and selection stay with the
    // folder.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("fのプレビュー"));
    EXPECT_EQ(form->SelectedItem, Folder());
    EXPECT_TRUE(form->MenuRun->isEnabled());
    EXPECT_EQ(Lines(), lines) << "the list stays";
    // Focus can be checked only in an active window, and a test window may not become active.
    EXPECT_TRUE(form->Panel1->hasFocus() || !form->isActiveWindow());

    // Moves to the other line, so a preview by the wrong key would change the text.
    PutCaretOn(1 - betaLine);
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Shown(0), QStringLiteral("text:beta")) << "other keys do nothing";
    PressKey(Qt::Key_Space);
    EXPECT_EQ(Shown(0), QStringLiteral("text:alpha"));
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("a.txt"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The first click of a double-click on the cut last line scrolls that line
// into view; the preview is still of the line that was clicked.
TEST_F(FolderPreview, DoubleClickOnTheCutLastLinePreviewsThatLine) {
    for (int i = 0; i < 8; ++i)
        Text(QStringLiteral("t%1.txt").arg(i), QByteArray::number(i));
    form->PreviewPath(Folder());
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 8);
    TMemo* memo = form->MemoFileNameList;
    const int height = memo->fontMetrics().lineSpacing();
    // The difference between the two heights is what frame and margins take up. With a line height
    // of 16 the viewport becomes 56 pixels high: three lines and half of the fourth.
    memo->resize(memo->width(),
                 memo->height() - memo->viewport()->height() + 3 * height + height / 2);
    RealignChildren(memo->parentWidget());
    ASSERT_EQ(memo->viewport()->height(), 3 * height + height / 2) << "lines 0 to 2 and half of 3";
    // What a line's file holds: the digit of its name.
    auto content = [&](int line) {
        // For the line "3.t5.txt" the name is "t5.txt" and its second character gives "text:5",
        // which is what was written into that file.
        return QStringLiteral("text:") + NameOfListLine(lines[line]).mid(1, 1);
    };

    // After the first press has scrolled the list, another line may lie under the pointer; the
    // preview must not follow it.
    DoubleClickLine(3);
    EXPECT_EQ(Shown(0), content(3));
    EXPECT_EQ(form->PanelFileNameList->Caption(), NameOfListLine(lines[3]));
    DoubleClickLine(2);
    EXPECT_EQ(Shown(0), content(2)) << "a line in full view";
    EXPECT_EQ(Lines(), lines) << "the list stays";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(FolderPreview, LinesOfProgramsAndShortcuts) {
    Text(QStringLiteral("setup.exe"));
    QDir().mkpath(Folder(QStringLiteral("inner")));
    const QString picture = Tmp(QStringLiteral("outside.png"));
    ASSERT_TRUE(QFile::copy(Fixture("wide-100x50.png"), picture));
    ASSERT_TRUE(CreateShortcut(picture, Folder(), QStringLiteral("pic")));
    ASSERT_TRUE(CreateShortcut(Folder(QStringLiteral("inner")), Folder(), QStringLiteral("dir")));
    form->PreviewPath(Folder());
    const QStringList lines = Lines();
    // The folder named inner holds no files and adds no line, so the program and the two shortcuts
    // make three.
    ASSERT_EQ(lines.size(), 3);
    // Looks for a dot and the name at the end of a line, so "0.setup.exe" matches setup.exe; -1
    // means that it isn't listed.
    auto lineOf = [&](const QString& name) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith(u'.' + name))
                return i;
        return -1;
    };

    PutCaretOn(lineOf(QStringLiteral("setup.exe")));
    // The handler works on the line that holds the caret, so it can be called without any mouse
    // events.
    form->MemoFileNameListDblClick();
    EXPECT_EQ(form->Label1->Caption().section(QStringLiteral("\r\n"), 0, 0),
              QStringLiteral("setup.exe"))
        << "a program shows its card";
    EXPECT_TRUE(form->MenuRun->isEnabled());
    EXPECT_EQ(form->SelectedItem, Folder());

    PutCaretOn(lineOf(QStringLiteral("pic.desktop")));
    form->MemoFileNameListDblClick();
    // A shortcut's line is followed to the picture it leads to.
    EXPECT_EQ(form->ShowingPictureFile[0], picture);
    EXPECT_FALSE(form->AImgPreview[0]->isHidden());

    PutCaretOn(lineOf(QStringLiteral("dir.desktop")));
    form->MemoFileNameListDblClick();
    // A folder behind a line isn't opened in place of the current one, unlike a shortcut to a
    // folder that is given to PreviewPath directly.
    EXPECT_TRUE(SaysCannotPreview()) << "a shortcut to a folder";
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("dir.desktop"));
    EXPECT_EQ(form->SelectedItem, Folder());
}

TEST_F(FolderPreview, DoubleClickWithoutALineDoesNothing) {
    // A selected folder is set so that only the lack of a line keeps the handler from showing
    // something.
    form->SelectedItem = Tmp();
    form->MemoFileNameListDblClick();
    // The label may hold other text at this point, so it only must not show the message.
    EXPECT_TRUE(form->Label1->isHidden() || form->Label1->Caption() != CannotPreview);
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("格納されているファイル:"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillet"));
}

namespace {

// One tree: how many folders lie inside each other, the name they all share, and the note expected
// as the list's last line.
struct DeepTreeCase {
    const char* label;
    int levels;
    QByteArray name;
    const char* note;
};

class DeepFolderPreview : public FolderPreview, public ::testing::WithParamInterface<DeepTreeCase> {
protected:
    // Takes the deep tree away before the base class cleans up, using the same name it was built
    // with. Its full paths are longer than the 4096 bytes Linux accepts in one call.
    void TearDown() override {
        RemoveDeepTree(Folder(), GetParam().name);
        FolderPreview::TearDown();
    }
};

} // namespace

// Every line names a file that opens; the list says what it leaves out.
TEST_P(DeepFolderPreview, TheListEndsWithANote) {
    const DeepTreeCase& c = GetParam();
    QDir().mkpath(Folder());
    ASSERT_TRUE(MakeDeepTree(Folder(), c.levels, c.name));
    form->PreviewPath(Folder());
    const QStringList lines = Lines();
    // At least one listed file and the note are needed for the checks below.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last(), QString::fromUtf8(c.note));
    // All lines but the last are numbered from 0 without a gap; the note carries no number.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(lines[i].startsWith(QString::number(i) + u'.')) << i;
    // The files are empty, so a quarter that shows one is exactly "text:"; all four quarters must
    // be filled.
    EXPECT_EQ(Quarters().count(QStringLiteral("text:")), 4);
    // The note is no file: a double-click on it previews nothing.
    DoubleClickLine(int(lines.size()) - 1);
    // A preview of one line would have filled the whole area and left fewer than four such
    // quarters.
    EXPECT_EQ(Quarters().count(QStringLiteral("text:")), 4);
    ExpectFolderIsCurrent();
}

// Each tree runs into another limit. 5000 levels named "d" pass level 256 after about 512 bytes of
// path, so depth ends the list. 20 levels are far from that, but at 251 bytes each, with the
// slash, they come to 5020 bytes, more than the 4096 of a Linux path. A single name of 250 bytes
// still fits the usual limit of 255.
INSTANTIATE_TEST_SUITE_P(
    Trees, DeepFolderPreview,
    ::testing::Values(DeepTreeCase{"chain_of_5000", 5000, "d",
                                   "256 階層より深いフォルダーのファイルは一覧にありません。"},
                      DeepTreeCase{"long_names", 20, QByteArray(250, 'n'),
                                   "パスが長すぎるファイルは一覧にありません。"}),
    [](const auto& info) { return std::string(info.param.label); });
