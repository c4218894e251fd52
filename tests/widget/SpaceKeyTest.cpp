// [Space] messages handled by the main window, with the window in front and the
// shell's selection given by the test.

#include "app/SpaceKey.h"
#include "platform/KeyWatcher.h"
#include "support/FormFixture.h"

#include <QAction>
#include <QCoreApplication>

using namespace quillet;

namespace {

class SpaceKey : public FormFixture {
protected:
    // The base set-up has to come first, as the hooks are put on its form. Both lambdas capture
    // the fixture, so a test can change foreground or selection at any time and the next key press
    // sees the new value.
    void SetUp() override {
        FormFixture::SetUp();
        form->GetForegroundWindow = [this] { return foreground; };
        form->ReadShellSelection = [this](WindowId window, bool doorOpen) {
            reads << window;
            doorOpenSeen = doorOpen;
            // Sampled in the middle of the read, because PreviewShowing is back to false by the
            // time Press returns.
            showingWhileRead = form->PreviewShowing;
            return selection;
        };
    }

    // Posts the message as the key watcher does and lets the window handle it.
    void Press(unsigned vk) {
        // The event queue owns a posted event and deletes it after delivery, hence the bare new.
        // Nothing reaches the form until processEvents runs, so the checks that follow a Press see
        // its results.
        QCoreApplication::postEvent(form.get(), new TQuickPreviewEvent(65, vk));
        QCoreApplication::processEvents();
    }

    WindowId foreground = 4242;
    ShellSelection selection{ShellSelection::Read, {}};
    QList<WindowId> reads;
    bool doorOpenSeen = false;
    bool showingWhileRead = false;
};

} // namespace

TEST_F(SpaceKey, NoWatcherWithoutAnXDisplay) {
    EXPECT_FALSE(KeyboardHookInstalled());
}

TEST_F(SpaceKey, OneSelectedFileIsPreviewed) {
    const QString file = MakeFile(QStringLiteral("a b%.txt"), "hello");
    // The name holds a space and a percent sign, which the URI carries as %20 and %25. The file is
    // found only if the address is decoded exactly once.
    selection.uris = {"file://" + QByteArray(Tmp().toUtf8()) + "/a%20b%25.txt"};
    Press(VK_SPACE);
    ASSERT_EQ(reads, QList<WindowId>{4242});
    EXPECT_TRUE(showingWhileRead);
    EXPECT_FALSE(form->PreviewShowing);
    EXPECT_EQ(form->SelectedItem, file);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("a b%.txtのプレビュー"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SpaceKey, OtherSelectionsPreviewNothing) {
    const struct {
        const char* name;
        ShellSelection selection;
    } rows[] = {
        {"no shell window", {ShellSelection::NoShellWindow, {}}},
        {"nothing selected", {ShellSelection::Read, {}}},
        {"two selected", {ShellSelection::Read, {"file:///etc/hostname", "file:///etc/passwd"}}},
        {"in the trash", {ShellSelection::Read, {"trash:///a.txt"}}},
        {"remote", {ShellSelection::Read, {"sftp://host/etc/hostname"}}},
    };
    for (const auto& r : rows) {
        selection = r.selection;
        Press(VK_SPACE);
        // Nothing is reset between rows, so a row that did preview something would make the later
        // ones fail as well; the first name reported is the one to look at.
        EXPECT_TRUE(form->SelectedItem.isEmpty()) << r.name;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillet")) << r.name;
        EXPECT_TRUE(messages.isEmpty()) << r.name;
    }
}

TEST_F(SpaceKey, OnlySpaceCounts) {
    for (unsigned vk : {0u, unsigned('A'), 0x0Du, 0x12u})
        Press(vk);
    // Checked once after all four keys, since a single read for any of them would leave an entry
    // in the list.
    EXPECT_TRUE(reads.isEmpty());
}

TEST_F(SpaceKey, UnreadableSelectionShowsTheFailureBox) {
    selection = {ShellSelection::Failed, {}};
    for (bool noShortcut : {true, false}) {
        messages.clear();
        // The enabled state of the menu item is what selects the wording: enabled gives the text
        // for true, disabled the text for false. Clearing messages first keeps the count at one in
        // each round.
        form->MenuCreateShortcut->setEnabled(noShortcut);
        Press(VK_SPACE);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].caption, QStringLiteral("Quillet"));
        EXPECT_EQ(messages[0].text, PreviewFailureText(noShortcut));
        EXPECT_EQ(messages[0].flags, MB_TOPMOST | MB_ICONINFORMATION);
    }
}

TEST_F(SpaceKey, OptionStopsReadingButNotMinimising) {
    form->MenuNoPreviewByKey->setChecked(true);
    Press(VK_SPACE);
    EXPECT_TRUE(reads.isEmpty());
    // The option is still checked here; only the window in front has changed, from a foreign one
    // to the form itself.
    foreground = form->winId();
    Press(VK_SPACE);
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
}

TEST_F(SpaceKey, InFrontItMinimisesUnlessTheListHasTheFocus) {
    foreground = form->winId();
    form->activateWindow();
    form->MemoFileNameList->setFocus();
    // A widget has the focus only in an active window. Where the platform does not activate the
    // form, this half is passed over and the test goes on with the panel.
    if (form->MemoFileNameList->hasFocus()) {
        Press(VK_SPACE);
        EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    }
    form->Panel1->setFocus();
    Press(VK_SPACE);
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(reads.isEmpty());
}

TEST_F(SpaceKey, TheDoorsStateGoesToTheReader) {
    form->PreviewerDoorOpen = true;
    Press(VK_SPACE);
    EXPECT_TRUE(doorOpenSeen);
}

// A [Space] that comes while the copy command of the one before is awaited is
// read after it, not lost.
TEST_F(SpaceKey, SpaceDuringAReadIsReadAfterIt) {
    const QString file = MakeFile(QStringLiteral("b.txt"), "hello");
    form->ReadShellSelection = [&](WindowId window, bool) {
        reads << window;
        // Only the first read presses the key again, which ends the recursion. That press also
        // changes the foreground, so the second read must ask for the window anew: 4343, not 4242.
        if (reads.size() == 1) {
            foreground = 4343;
            Press(VK_SPACE);
            return ShellSelection{ShellSelection::Read, {}};
        }
        return ShellSelection{ShellSelection::Read, {"file://" + QByteArray(file.toUtf8())}};
    };
    Press(VK_SPACE);
    // No events are processed between the outer Press and this check, so both reads must be
    // finished when it returns.
    EXPECT_EQ(reads, (QList<WindowId>{4242, 4343}));
    EXPECT_EQ(form->SelectedItem, file);
}
