// The window as designed and as its start-up leaves it.

#include "support/FormFixture.h"

#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "shell/Shortcuts.h"

#include <QFile>
#include <QLineEdit>
#include <QMenuBar>

using namespace quillet;

namespace {

// Pins how the main window looks once constructed, with its geometry, texts, menu order and
// start-up state, and then what the first idle event and the hand-off field do to it. The tests
// read the fixture's form, which found no desktop shortcut, except the one on shortcuts: links are
// looked up during construction, so it creates them first and builds a second form. StartWith
// plays the first idle event with a given argument; IsStart lets it act once and is false
// afterwards.
const QString KeyHint = QStringLiteral(
    "デスクトップ上のアイコン/"
    "エクスプローラのファイルをクリックしてから[Space]キーを押せばプレビューが表示されます。");
// Leads the hint while there is no desktop shortcut. With one, it is left out and DropHint follows
// KeyHint instead.
const QString Advice =
    QStringLiteral("メニューの[設定]-[本アプリのショートカットをデスクトップに作る]"
                   "をクリックすればショートカットを作成できます。");
// Caption() returns the ampersands still doubled, so the expected text doubles them too.
const QString DropHint = QStringLiteral("デスクトップ上の本アプリのショートカットへ、アイコンをドラ"
                                        "ッグ&&ドロップしてもプレビューが表示されます。");

// Adds nothing to the fixture; TEST_F takes the suite's name from the class.
class MainForm : public FormFixture {};

} // namespace

TEST_F(MainForm, DesignedGeometryAndTexts) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillet"));
    EXPECT_EQ(form->objectName(), QStringLiteral("TQuilletMainForm"));
    EXPECT_EQ(form->ClientWidth(), 378);
    EXPECT_EQ(form->ClientHeight(), 370);
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 378, 270));
    // The two panels fill the client area without a gap: 270 + 100 = 370.
    EXPECT_EQ(form->PanelFileNameList->geometry(), QRect(0, 270, 378, 100));
    EXPECT_EQ(form->PanelFileNameList->Caption(), QStringLiteral("格納されているファイル:"));
    EXPECT_EQ(form->MemoFileNameList->height(), 80);
    // The list rests on the bottom edge inside the panel's frame, which keeps the strip above it
    // free for the panel's caption.
    EXPECT_EQ(form->MemoFileNameList->geometry().bottom(),
              form->PanelFileNameList->contentsRect().bottom());
    EXPECT_EQ(form->MemoFileNameList->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form->MemoFileNameList->toolTip(),
              QStringLiteral("ファイル名をダブルクリックするか、クリックして[Space]"
                             "キーを押せばプレビューを表示します。"));
    EXPECT_TRUE(form->EditReceve->isHidden());
    EXPECT_EQ(form->EditReceve->parentWidget(), form.get());
    EXPECT_EQ(form->EditReceve->property("controlId").toInt(), 1000);
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->Label1->font().pixelSize(), 16);
    EXPECT_TRUE(form->Label1->font().bold());
    // Start-up reports its failures here instead of throwing, so an empty list is part of a good
    // start.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(MainForm, MenuAsDesigned) {
    const QList<QAction*> bar = form->menuBar()->actions();
    // Ends the test on a wrong count, because the actions are then taken by index.
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("設定(&S)"));
    // The middle entry is a plain action, not a submenu, so a click on it runs the command at
    // once.
    EXPECT_EQ(bar[1], form->MenuRun);
    EXPECT_EQ(bar[2]->text(), QStringLiteral("ヘルプ(&H)"));
    const QList<QAction*> set = form->MenuSet->actions();
    ASSERT_EQ(set.size(), 3);
    EXPECT_EQ(set[0]->text(), QStringLiteral("スタートアップに登録(&U)"));
    EXPECT_EQ(set[1]->text(), QStringLiteral("本アプリのショートカットをデスクトップに作る(&S)"));
    EXPECT_EQ(set[2]->text(), QStringLiteral("[Space]キー押下でのプレビュー表示はしない(&K)"));
    EXPECT_EQ(form->MenuRun->text(), QStringLiteral("既定のプログラムで開く(&R)"));
    EXPECT_FALSE(form->MenuRun->isEnabled());
    EXPECT_TRUE(form->MenuNoPreviewByKey->isCheckable());
    const QList<QAction*> help = form->MenuHelp->actions();
    ASSERT_EQ(help.size(), 2);
    EXPECT_EQ(help[0]->text(), QStringLiteral("ヘルプ(&H)"));
    EXPECT_EQ(help[1]->text(), QStringLiteral("バージョン情報(&V)"));
}

TEST_F(MainForm, StartUpWithoutDesktopShortcut) {
    EXPECT_TRUE(form->IsStart);
    EXPECT_TRUE(form->MenuCreateShortcut->isEnabled());
    EXPECT_FALSE(form->MenuNoPreviewByKey->isEnabled());
    EXPECT_FALSE(form->MenuNoPreviewByKey->isChecked());
    EXPECT_EQ(form->Label1->Caption(), Advice + QStringLiteral("\r\n\r\n") + KeyHint);
    EXPECT_FALSE(form->Label1->isHidden());
    EXPECT_EQ(form->Label1->width(), form->Panel1->width());
    // Centred in the 270-pixel preview panel: a label 60 pixels high would start at (270 - 60) / 2
    // = 105.
    EXPECT_EQ(form->Label1->y(), (270 - form->Label1->height()) / 2);
    EXPECT_EQ(form->MenuStartup->text(), QStringLiteral("スタートアップに登録(&U)"));
    EXPECT_TRUE(form->StartupLinkFilePath.isEmpty());
    // Folder paths are kept with their closing slash, so a file name can be appended directly.
    EXPECT_TRUE(form->Folda.endsWith(u'/'));
    EXPECT_TRUE(form->DataFolda.endsWith(QStringLiteral("/Vantreel/QuilletData/")));
    EXPECT_TRUE(QFileInfo(form->DataFolda).isDir());
    EXPECT_GT(form->PanelPreview->x(), form->Panel1->width()) << "web panel parked out of sight";
}

TEST_F(MainForm, StartUpFindsDesktopAndStartupShortcuts) {
    const QString desktop = KnownFolderPath(KnownFolder::Desktop);
    const QString startup = KnownFolderPath(KnownFolder::Startup);
    ASSERT_FALSE(desktop.isEmpty());
    ASSERT_TRUE(CreateShortcut(RunningProgramPath(), desktop, QStringLiteral("Quillet")));
    ASSERT_TRUE(CreateShortcut(RunningProgramPath(), startup, QStringLiteral("Quillet")));
    TQuilletMainForm again;
    // Removed as soon as the form has read them, before any expectation, so later start-ups find
    // no shortcut. The checks below rely on what the form remembered.
    QFile::remove(desktop + QStringLiteral("/Quillet.desktop"));
    QFile::remove(startup + QStringLiteral("/Quillet.desktop"));

    EXPECT_EQ(again.DeskTopFoldaName, desktop + u'/');
    EXPECT_FALSE(again.MenuCreateShortcut->isEnabled());
    EXPECT_TRUE(again.MenuNoPreviewByKey->isEnabled());
    EXPECT_EQ(again.Label1->Caption(), KeyHint + QStringLiteral("\r\n\r\n") + DropHint);
    EXPECT_EQ(again.MenuStartup->text(), QStringLiteral("スタートアップから削除(&U)"));
    EXPECT_EQ(again.StartupLinkFilePath, startup + QStringLiteral("/Quillet.desktop"));
}

// Upper-case /S is the switch that starts the window minimised, and nothing is previewed. The
// match is exact, so /s goes on to be treated as a path.
TEST_F(MainForm, FirstIdleEventHandlesTheArgumentOnce) {
    StartWith(QStringLiteral("/S"));
    EXPECT_TRUE(form->isMinimized());
    EXPECT_FALSE(form->IsStart);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillet")) << "/S is not a path";

    form->showNormal();
    // Set back by hand to allow a second first idle event on the same form. The last StartWith
    // below comes without this and is ignored.
    form->IsStart = true;
    StartWith(QStringLiteral("/s"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("sのプレビュー")) << "lower-case /s is a path";
    EXPECT_FALSE(form->isMinimized());

    const QString file = MakeFile(QStringLiteral("later.xyz"));
    StartWith(file);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("sのプレビュー"))
        << "only the first idle event acts";
}

// An empty argument still uses up the first idle event but leaves the usage hint in place; the
// first ten characters are enough to recognise it.
TEST_F(MainForm, EmptyArgumentPreviewsNothing) {
    StartWith(QString());
    EXPECT_FALSE(form->IsStart);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillet"));
    EXPECT_EQ(form->Label1->Caption().left(10), Advice.left(10));
}

TEST_F(MainForm, ReceiverPreviewsNonEmptyText) {
    const QString file = MakeFile(QStringLiteral("handed.xyz"));
    form->EditReceve->setText(file);
    form->EditReceveChange();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("handed.xyzのプレビュー"));
    // Clearing the field is a change as well. The handler has to ignore the empty text, or the
    // current preview would be lost.
    form->EditReceve->setText(QString());
    form->EditReceveChange();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("handed.xyzのプレビュー"));
}
