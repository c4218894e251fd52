// A preview that replaces another never paints the emptied area: the area paints
// once, with the new content, and never stays held behind a message box.

#include "support/FormFixture.h"

#include "preview/PaintHold.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <stdexcept>

using namespace quillet;

namespace {

// Checks how Panel1 of the form behaves while one preview replaces another: whether it paints,
// whether it paints bare, and whether its updates are enabled. An event filter on the application
// counts the paints, and the counts are reset once a first preview is on screen, so that they
// belong to the replacement alone. Paints arrive through the event loop, so waiting for one means
// serving events under a deadline. The PaintHold tests leave the form out and use a plain widget,
// where a hold lasts no longer than the Scope object that Hold returns.
QString Picture(const char* name) {
    return QStringLiteral(QUILLET_FIXTURES "/pictures/") + QString::fromLatin1(name);
}

bool WaitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so that a condition that came true in the last slice of
    // events still counts although the deadline has passed.
    return condition();
}

// Counts the paints of the preview area and of everything on it, and those that
// showed the area with nothing on it.
class AreaPaints : public QObject {
public:
    // Controls come and go on the area: every paint in the program is looked at.
    explicit AreaPaints(QWidget* area) : area_(area) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool ShowsNothing() const {
        // Only direct children matter, and isHidden tells whether a child itself is hidden, not
        // whether it is on screen. An area without children also counts as showing nothing.
        for (const QWidget* c : area_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isHidden())
                return false;
        }
        return true;
    }
    void Reset() { paints = emptied = 0; }

    int paints = 0;
    int emptied = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter also receives events of objects that are no widgets, so isWidgetType must
        // come before the cast. isAncestorOf takes in controls nested at any depth.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == area_ || area_->isAncestorOf(static_cast<QWidget*>(watched)))) {
            // Each control painted adds one, so a single refresh can raise the count by several.
            // That is why the tests compare it with zero and not with an exact number.
            ++paints;
            if (ShowsNothing())
                ++emptied;
        }
        // Returning true would swallow the event, and the widget would never paint.
        return false;
    }

private:
    QWidget* area_;
};

class PreviewAreaPaint : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        text = MakeFile(QStringLiteral("notes.txt"), "some text\n");
        card = MakeFile(QStringLiteral("data.xyz"), "content");
        MakeFile(QStringLiteral("folder/one.txt"), "one");
        MakeFile(QStringLiteral("folder/two.txt"), "two");
        watch = std::make_unique<AreaPaints>(form->Panel1);
    }
    QString Path(const char* which) const {
        const QString w = QString::fromLatin1(which);
        if (w == u"text")
            return text;
        if (w == u"picture")
            return Picture("wide-100x50.png");
        if (w == u"card")
            return card;
        // Any other name ends up here too, so a misspelt table row previews the folder instead of
        // failing.
        return Tmp(QStringLiteral("folder"));
    }
    // Shows Path and waits until it is on screen.
    void ShowPainted(const QString& path) {
        // Cleared first, so that a paint counted earlier cannot end the wait, and cleared again at
        // the end, so that the caller starts from zero.
        watch->Reset();
        form->PreviewPath(path);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(WaitUntil([this] { return watch->paints > 0; }));
        ASSERT_FALSE(watch->ShowsNothing());
        watch->Reset();
    }

    QString text;
    QString card;
    std::unique_ptr<AreaPaints> watch;
};

// One row of the table: first and second are names that Path turns into files, and label becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct Replacement {
    const char* label;
    const char* first;
    const char* second;
};

class ReplacingAPreview : public PreviewAreaPaint,
                          public ::testing::WithParamInterface<Replacement> {};

} // namespace

TEST_P(ReplacingAPreview, PaintsOnceWithTheNewContent) {
    const Replacement& c = GetParam();
    ShowPainted(Path(c.first));
    form->PreviewPath(Path(c.second));
    // The test has served no events since ShowPainted reset the counts, so a paint found here
    // happened inside PreviewPath.
    EXPECT_EQ(watch->paints, 0) << "painted while the request was being built";
    EXPECT_TRUE(form->Panel1->updatesEnabled());
    ASSERT_TRUE(WaitUntil([this] { return watch->paints > 0; }));
    EXPECT_EQ(watch->emptied, 0);
    EXPECT_FALSE(watch->ShowsNothing());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ReplacingAPreview,
                         ::testing::Values(Replacement{"text_to_picture", "text", "picture"},
                                           Replacement{"picture_to_text", "picture", "text"},
                                           Replacement{"text_to_card", "text", "card"},
                                           Replacement{"card_to_picture", "card", "picture"},
                                           Replacement{"picture_to_folder", "picture", "folder"},
                                           Replacement{"folder_to_text", "folder", "text"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A request that arrives while another is built runs after it; neither shows the
// emptied area.
TEST_F(PreviewAreaPaint, ARequestArrivingMeanwhileFollowsWithoutAnEmptyFrame) {
    ShowPainted(text);
    const QString picture = Picture("wide-100x50.png");
    // A zero timer fires only when events are served, so at the earliest inside the PreviewPath
    // call below.
    QTimer::singleShot(0, form.get(), [this] { form->PreviewPath(card); });
    form->PreviewPath(picture);
    EXPECT_EQ(form->SelectedItem, picture);
    // Both parts are needed: the paint alone could be the picture's, and SelectedItem alone does
    // not show that anything was painted.
    ASSERT_TRUE(WaitUntil([this] { return form->SelectedItem == card && watch->paints > 0; }));
    EXPECT_FALSE(form->Label1->isHidden());
    EXPECT_EQ(watch->emptied, 0);
    EXPECT_TRUE(form->Panel1->updatesEnabled());
}

// A preview that fails leaves the area cleared and painting, for the error box.
TEST_F(PreviewAreaPaint, AFailedPreviewLeavesTheAreaPainting) {
    ShowPainted(text);
    EXPECT_THROW(form->ShowTextPreview(Tmp(QStringLiteral("gone.txt")), -1), std::runtime_error);
    EXPECT_TRUE(form->Panel1->updatesEnabled());
    // The area may be bare here, so only the arrival of a paint is checked, not the emptied count.
    EXPECT_TRUE(WaitUntil([this] { return watch->paints > 0; }));
}

// A message box shown by a handler that runs inside a request stands over the
// area as it is, not over a held one.
TEST_F(PreviewAreaPaint, AMessageBoxDuringARequestEndsTheHold) {
    ShowPainted(text);
    bool heldBefore = false;
    bool paintingUnderBox = false;
    QTimer::singleShot(0, form.get(), [&] {
        // Shows that the handler ran while the area was held; otherwise the test would also pass
        // with no hold at all.
        heldBefore = !form->Panel1->updatesEnabled();
        QMessageBox box(form.get());
        box.setText(QStringLiteral("a box"));
        // open returns at once, whereas exec would wait for someone to close the box. The state is
        // read before the box closes, so it is the showing that ended the hold.
        box.open();
        paintingUnderBox = form->Panel1->updatesEnabled();
        box.close();
    });
    form->PreviewPath(Picture("wide-100x50.png"));
    EXPECT_TRUE(heldBefore);
    EXPECT_TRUE(paintingUnderBox);
    EXPECT_TRUE(form->Panel1->updatesEnabled());
}

namespace {

struct WindowDuringHold {
    const char* label;
    bool modal;
    bool endsHold;
};

class PaintHoldWindows : public ::testing::TestWithParam<WindowDuringHold> {};

} // namespace

TEST(PaintHold, NestedHoldsEndWithTheOutermost) {
    QWidget area;
    area.show();
    PaintHold hold;
    {
        // The Scope needs a name: a discarded result would be destroyed at once, and the hold with
        // it.
        const PaintHold::Scope outer = hold.Hold(&area);
        {
            const PaintHold::Scope inner = hold.Hold(&area);
            EXPECT_FALSE(area.updatesEnabled());
        }
        EXPECT_FALSE(area.updatesEnabled()) << "the inner hold ended the outer one";
    }
    EXPECT_TRUE(area.updatesEnabled());
}

TEST_P(PaintHoldWindows, OnlyAModalWindowEndsTheHold) {
    QWidget area;
    area.show();
    PaintHold hold;
    const PaintHold::Scope scope = hold.Hold(&area);
    QWidget other;
    // Set before show, because Qt ignores a change of modality while a window is visible.
    other.setWindowModality(GetParam().modal ? Qt::ApplicationModal : Qt::NonModal);
    other.show();
    // scope is still alive here, so in the modal row only the other window can have switched
    // updates on again.
    EXPECT_EQ(area.updatesEnabled(), GetParam().endsHold);
}

INSTANTIATE_TEST_SUITE_P(Table, PaintHoldWindows,
                         ::testing::Values(WindowDuringHold{"modal", true, true},
                                           WindowDuringHold{"plain", false, false}),
                         [](const auto& info) { return std::string(info.param.label); });
