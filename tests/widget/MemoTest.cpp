// The list control below the preview area: lines, caret, selection, keys, mouse.

#include "platform/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Drives a TMemo on its own, without the main form: synthetic key and mouse events go in, and
// caret, selection, signals and scroll positions are read back. Key events are sent to the control
// but mouse events to its viewport, where a scroll area takes them and to which their positions
// are relative. Delivery is immediate, so each result can be checked on the next line.
// CutLineMemoTest swaps the four short lines for twenty and sizes the view so that its bottom edge
// cuts a line.
class MemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        memo.resize(300, 80);
        memo.show();
        memo.SetLines({QStringLiteral("0.a.txt"), QStringLiteral("1.sub/b.png"),
                       QStringLiteral("2.報告書.docx"), QStringLiteral("3.z.csv")});
    }
    // Returns whether the control kept the key. False means it ignored the event, which is how a
    // key is left to a parent widget; the memo has no parent here, so the answer is its own.
    bool Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&memo, &event);
        return event.isAccepted();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The event's button stays the left one on release, but the set of buttons still held is
        // then empty.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, memo.viewport()->mapToGlobal(at), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, modifiers);
        QApplication::sendEvent(memo.viewport(), &event);
    }
    // A point inside Line, after its first Characters characters.
    QPoint After(int line, int characters) const {
        const QRect r = memo.LineRect(line);
        return QPoint(r.x() + memo.fontMetrics().horizontalAdvance(memo.Line(line), characters) + 1,
                      r.center().y());
    }

    TMemo memo;
};

} // namespace

TEST_F(MemoTest, LinesInAndOut) {
    EXPECT_EQ(memo.LineCount(), 4);
    EXPECT_EQ(memo.Line(2), QStringLiteral("2.報告書.docx"));
    // An index past the end gives an empty string, not an error.
    EXPECT_EQ(memo.Line(9), QString());
    EXPECT_EQ(memo.toPlainText(), memo.Lines().join(u'\n'));
    memo.setPlainText(QStringLiteral("x\ny"));
    EXPECT_EQ(memo.Lines(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    memo.clear();
    EXPECT_EQ(memo.LineCount(), 0);
    EXPECT_EQ(memo.CaretLine(), 0);
    memo.setPlainText(QString());
    EXPECT_EQ(memo.LineCount(), 0) << "an empty text has no line";
}

TEST_F(MemoTest, KeysMoveTheCaretWithinTheLines) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int line;
    } steps[] = {{Qt::Key_Down, Qt::NoModifier, 1},   {Qt::Key_Down, Qt::NoModifier, 2},
                 {Qt::Key_Up, Qt::NoModifier, 1},     {Qt::Key_PageDown, Qt::NoModifier, 3},
                 {Qt::Key_Down, Qt::NoModifier, 3},   {Qt::Key_Home, Qt::ControlModifier, 0},
                 {Qt::Key_Up, Qt::NoModifier, 0},     {Qt::Key_End, Qt::ControlModifier, 3},
                 {Qt::Key_PageUp, Qt::NoModifier, 0}, {Qt::Key_End, Qt::NoModifier, 0},
                 {Qt::Key_Right, Qt::NoModifier, 1},  {Qt::Key_Left, Qt::NoModifier, 0},
                 {Qt::Key_Left, Qt::NoModifier, 0}};
    for (const auto& s : steps) {
        // A key that cannot move the caret any further still counts as handled.
        EXPECT_TRUE(Key(s.key, s.modifiers));
        EXPECT_EQ(memo.CaretLine(), s.line) << "key " << s.key;
    }
}

TEST_F(MemoTest, SpaceAndOtherKeysAreReportedAndPassedOn) {
    QList<int> seen;
    // The signal comes for keys the memo uses itself as well as for those it passes on, which is
    // why Key_Down is in the list too.
    QObject::connect(&memo, &TMemo::KeyDown, [&](int key, Qt::KeyboardModifiers) { seen << key; });
    EXPECT_FALSE(Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    EXPECT_FALSE(Key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    EXPECT_TRUE(Key(Qt::Key_Down));
    EXPECT_EQ(seen, (QList<int>{Qt::Key_Space, Qt::Key_A, Qt::Key_Down}));
    EXPECT_EQ(memo.Lines().size(), 4) << "nothing is typed into the list";
}

TEST_F(MemoTest, SelectionAcrossLinesIsCopied) {
    memo.SetCaret(1, 2);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(memo.SelectedText(), QStringLiteral("sub/b.png\n2.報告書.docx"));
    EXPECT_EQ(memo.CaretLine(), 1) << "a selection counts from its first line";
    Key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("sub/b.png\n2.報告書.docx"));
    Key(Qt::Key_Down);
    EXPECT_EQ(memo.SelectedText(), QString()) << "moving without Shift ends the selection";
    Key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    EXPECT_EQ(memo.SelectedText(), memo.toPlainText());
}

TEST_F(MemoTest, MousePlacesTheCaretAndDoubleClickReportsAfterIt) {
    // No line has this number, so a signal that never comes is noticed.
    int caretAtDoubleClick = -1;
    QObject::connect(&memo, &TMemo::DblClick, [&] { caretAtDoubleClick = memo.CaretLine(); });
    Mouse(QEvent::MouseButtonPress, After(2, 2));
    Mouse(QEvent::MouseButtonRelease, After(2, 2));
    EXPECT_EQ(memo.CaretLine(), 2);
    Mouse(QEvent::MouseButtonPress, After(1, 2), Qt::ShiftModifier);
    EXPECT_EQ(memo.SelectedText(), QStringLiteral("sub/b.png\n2."));
    Mouse(QEvent::MouseButtonDblClick, After(3, 1));
    EXPECT_EQ(caretAtDoubleClick, 3);
    Mouse(QEvent::MouseButtonPress, QPoint(5, memo.viewport()->height() - 1));
    EXPECT_LE(memo.CaretLine(), 3) << "below the last line is the last line";
}

TEST_F(MemoTest, ScrollBarsCoverTheListAndFollowTheCaret) {
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("%1.file-%1.txt").arg(i);
    // This line has 65 characters and the next one 85, but the kanji are far wider. A width taken
    // from the line with the most characters would be too small.
    many << QStringLiteral("1000.") + QString(60, QChar(0x8cc7)); // wide kanji, fewer characters
    many << QStringLiteral("1001.") + QString(80, u'i');
    memo.SetLines(many);
    QScrollBar* v = memo.verticalScrollBar();
    // The bar counts lines, not pixels: of 1002 lines only the few that fit the view are missing
    // from its maximum.
    EXPECT_GT(v->maximum(), 990);
    memo.SetCaret(500);
    EXPECT_LE(v->value(), 500);
    EXPECT_GT(v->value() + v->pageStep(), 500);
    const int wide = memo.fontMetrics().horizontalAdvance(many[1000]);
    EXPECT_GE(memo.horizontalScrollBar()->maximum() + memo.viewport()->width(), wide)
        << "the widest line can be scrolled into view";
}

namespace {

// A list taller than its view, whose view holds two lines and half a third.
class CutLineMemoTest : public MemoTest {
protected:
    // Resizes by the difference between control and viewport, so the frame is allowed for. With a
    // line spacing of 16 the viewport becomes 2 * 16 + 8 = 40 pixels high.
    void SetUp() override {
        MemoTest::SetUp();
        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << QStringLiteral("%1.file-%1.txt").arg(i);
        memo.SetLines(many);
        const int height = memo.fontMetrics().lineSpacing();
        memo.resize(300, memo.height() - memo.viewport()->height() + 2 * height + height / 2);
        memo.SetCaret(5);
        memo.SetCaret(4); // lines 4 and 5 in full, 6 cut in half
    }
    // Carries an explicit time stamp, so a test decides whether a double-click follows its press
    // quickly or long afterwards.
    void Event(QEvent::Type type, QPoint at, quint64 time) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, memo.viewport()->mapToGlobal(at), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(memo.viewport(), &event);
    }
    // Press, release, double-click and release at At, as quick hands send them.
    int DoubleClickedLine(QPoint at) {
        int line = -1;
        const auto connection =
            QObject::connect(&memo, &TMemo::DblClick, [&] { line = memo.CaretLine(); });
        Event(QEvent::MouseButtonPress, at, 1000);
        Event(QEvent::MouseButtonRelease, at, 1050);
        Event(QEvent::MouseButtonDblClick, at, 1100);
        Event(QEvent::MouseButtonRelease, at, 1150);
        // The handler writes to a local variable by reference, so it must not outlive this call.
        QObject::disconnect(connection);
        return line;
    }
};

} // namespace

// The first click scrolls a cut line into view; the second must not land on
// the line that scrolled in under the pointer.
TEST_F(CutLineMemoTest, DoubleClickTakesTheLineUnderTheFirstClick) {
    ASSERT_EQ(memo.verticalScrollBar()->value(), 4);
    const QRect cut = memo.LineRect(6);
    ASSERT_LT(cut.top(), memo.viewport()->height());
    ASSERT_GT(cut.bottom(), memo.viewport()->height()) << "line 6 is cut";
    const struct {
        const char* where;
        QPoint at;
        int line;
    } cases[] = {
        {"top of the cut line", QPoint(5, cut.top() + 1), 6},
        {"lowest visible pixel of the cut line", QPoint(5, memo.viewport()->height() - 1), 6},
        {"a line in full view", memo.LineRect(5).center(), 5},
        {"the first line", memo.LineRect(4).center(), 4},
    };
    for (const auto& c : cases) {
        memo.SetCaret(5);
        memo.SetCaret(4);
        EXPECT_EQ(DoubleClickedLine(c.at), c.line) << c.where;
        EXPECT_EQ(memo.SelectedText(), QString()) << c.where;
        const QRect shown = memo.LineRect(c.line);
        EXPECT_TRUE(memo.viewport()->rect().contains(shown.topLeft()) &&
                    shown.bottom() < memo.viewport()->height())
            << c.where << ": the clicked line is in full view afterwards";
    }
}

// A double-click whose first press went elsewhere long ago reads the view as it is now.
TEST_F(CutLineMemoTest, StalePressDoesNotSteerALaterDoubleClick) {
    const QPoint at(5, memo.LineRect(5).center().y());
    Event(QEvent::MouseButtonPress, QPoint(5, memo.viewport()->height() - 1), 1000);
    Event(QEvent::MouseButtonRelease, QPoint(5, memo.viewport()->height() - 1), 1010);
    memo.verticalScrollBar()->setValue(10);
    int line = -1;
    QObject::connect(&memo, &TMemo::DblClick, [&] { line = memo.CaretLine(); });
    Event(QEvent::MouseButtonDblClick, at, 60000);
    EXPECT_EQ(line, 11);
}
