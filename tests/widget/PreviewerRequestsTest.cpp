// What the window does with a file manager's requests through the previewer door.

#include "support/FormFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace quillet;

namespace {

class PreviewerRequests : public FormFixture {
protected:
    // Serves events until the window has previewed Path.
    bool Previewed(const QString& path) {
        const QDeadlineTimer deadline(5000);
        while (form->SelectedItem != path && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return form->SelectedItem == path;
    }
    // The display's foreground window, as the window asks for it.
    void BringToFront() {
        form->showNormal();
        form->GetForegroundWindow = [this] { return WindowId(form->winId()); };
        ASSERT_TRUE(form->IsShowingInFront());
    }
};

} // namespace

TEST_F(PreviewerRequests, ShowFilePreviewsOnceTheCallerHasItsAnswer) {
    const QString file = MakeFile(QStringLiteral("asked.txt"), "from the file manager");
    form->PreviewerShowFile(file, false);
    EXPECT_NE(form->SelectedItem, file) << "built before the call returned";
    ASSERT_TRUE(Previewed(file));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("asked.txtのプレビュー"));
    EXPECT_EQ(form->RichEditPreview->Text(), QStringLiteral("from the file manager"));
}

// Asked again for the file on show while in front, the window goes to the
// taskbar, as [Space] again does; any other case previews.
TEST_F(PreviewerRequests, CloseIfShownMinimisesOnlyTheFileInFront) {
    const QString first = MakeFile(QStringLiteral("first.txt"), "1");
    const QString second = MakeFile(QStringLiteral("second.txt"), "2");
    form->PreviewerShowFile(first, true);
    ASSERT_TRUE(Previewed(first));
    BringToFront();
    form->PreviewerShowFile(second, true);
    ASSERT_TRUE(Previewed(second));
    EXPECT_FALSE(form->isMinimized());
    BringToFront();
    form->PreviewerShowFile(second, true);
    EXPECT_TRUE(form->isMinimized());
    EXPECT_EQ(form->SelectedItem, second);
}

TEST_F(PreviewerRequests, CloseWithdrawsOnlyThePreviewItAskedFor) {
    const QString asked = MakeFile(QStringLiteral("asked.txt"), "a");
    const QString mine = MakeFile(QStringLiteral("mine.txt"), "m");
    form->PreviewerShowFile(asked, false);
    ASSERT_TRUE(Previewed(asked));
    form->PreviewPath(mine); // the user moved on in the window itself
    form->PreviewerClose();
    EXPECT_FALSE(form->isMinimized());
    form->PreviewerShowFile(asked, false);
    ASSERT_TRUE(Previewed(asked));
    form->PreviewerClose();
    EXPECT_TRUE(form->isMinimized());
}
