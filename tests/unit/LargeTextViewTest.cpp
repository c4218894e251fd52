/*
 * Feeds bytes or text to a text view and checks what comes out: its lines, its painted pixels, its
 * scroll position and what it copies. Three units must be kept apart. A line ends at a line end; a
 * row is a piece of a line of at most 4096 bytes and is what the scroll bar counts; a screen line
 * is what wrapping makes of a row. Long texts are indexed through the event loop, so tests either
 * wait with WaitIndexed or look on purpose before it is done. Widgets need a QApplication to exist
 * first, and the clipboard is shared by the tests.
 */
#include "platform/LargeTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Runs events until View knows all its lines, for ten seconds at most.
bool WaitIndexed(LargeTextView& view) {
    // Indexed may already have been sent, and a loop started after it would sit out the whole ten
    // seconds.
    if (!view.IsIndexed()) {
        QEventLoop loop;
        QObject::connect(&view, &LargeTextView::Indexed, &loop, &QEventLoop::quit);
        // With the loop as context object, the pending call is dropped when the loop is destroyed,
        // so a quick finish leaves no timer pointing at it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Asks the view again because the timer ends the loop too: a timeout comes back as false.
    return view.IsIndexed();
}

// A shown view of a fixed size, the way a preview slot holds it, with all its
// lines known.
struct ShownView {
    // The size is set before the text, and events run after show(), so a test starts from the
    // final layout. EXPECT is used because gtest's ASSERT returns from the function, which a
    // constructor does not allow.
    explicit ShownView(const QByteArray& utf8, QSize size = {300, 200}) {
        view.resize(size);
        view.SetUtf8(utf8);
        view.show();
        QApplication::processEvents();
        EXPECT_TRUE(WaitIndexed(view));
    }
    // Paints the viewport at once instead of waiting for a paint event. Tests grab before they
    // read LastVisibleLine().
    QImage Grab() { return view.viewport()->grab().toImage(); }
    // Goes to the view itself, while mouse and wheel events go to its viewport. sendEvent has the
    // key handled before it returns.
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
    }
    LargeTextView view;
};

QByteArray NumberedLines(int count, const char* end = "\n") {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "line " + QByteArray::number(i) + (i + 1 < count ? end : "");
    return out;
}

// Whether any pixel of the band of rows [top, bottom) differs from Background.
bool BandHasInk(const QImage& image, int top, int bottom, QColor background) {
    // The band is clamped to the image, so one that lies wholly outside it counts as having no
    // ink.
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

} // namespace

// CR followed by LF is one line end; LF followed by CR is two. So "\n\r\n\r" reads as LF, CRLF,
// CR: three ends and four empty lines. A final line end opens one more empty line, and empty text
// still has one line.
TEST(LargeTextView, LineEndsSplitLines) {
    const struct {
        const char* name;
        QByteArray utf8;
        QStringList lines;
    } cases[] = {
        {"lf", "a\nbc\n", {"a", "bc", ""}},
        {"crlf", "a\r\nbc\r\n", {"a", "bc", ""}},
        {"lone cr", "a\rbc", {"a", "bc"}},
        {"cr before crlf", "a\r\r\nb", {"a", "", "b"}},
        {"lf then cr", "a\n\rb", {"a", "", "b"}},
        {"no final line end", "one line", {"one line"}},
        {"empty", "", {""}},
        {"only line ends", "\n\r\n\r", {"", "", "", ""}},
        {"multibyte", "日本\n語", {"日本", "語"}},
    };
    // No events run here: a short text must have all its lines as soon as SetUtf8 returns. Rows
    // equal lines because no line comes near 4096 bytes.
    for (const auto& c : cases) {
        LargeTextView view;
        view.SetUtf8(c.utf8);
        ASSERT_EQ(view.LineCount(), c.lines.size()) << c.name;
        EXPECT_EQ(view.RowCount(), c.lines.size()) << c.name;
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(view.LineText(i), c.lines[i]) << c.name << " line " << i;
        EXPECT_EQ(view.Text(), c.lines.join(u'\n')) << c.name;
    }
}

// The limit counts UTF-16 units of the text as shown, not bytes of the source, and CRLF counts as
// one. With a limit of 4, three Japanese characters and the line end fit; with 5 the "a" fits too.
TEST(LargeTextView, TextIsCutAtMax) {
    const struct {
        QString text;
        qsizetype max;
        QString shown;
    } cases[] = {
        {"日本語\r\nabc", 2, "日本"},
        {"日本語\r\nabc", 4, "日本語\n"},
        {"日本語\r\nabc", 5, "日本語\na"},
        {"日本語\r\nabc", 100, "日本語\nabc"},
        {"abc", 0, ""},
        {"\n\n\n", 2, "\n\n"},
    };
    for (const auto& c : cases) {
        LargeTextView view;
        view.SetText(c.text);
        EXPECT_EQ(view.Text(c.max), c.shown) << c.text.toStdString() << " max " << c.max;
    }
}

// The line count does not fall to zero: an emptied view is the same as one given empty text.
TEST(LargeTextView, ClearLeavesOneEmptyLine) {
    LargeTextView view;
    view.SetText(QStringLiteral("a\nb"));
    view.Clear();
    EXPECT_EQ(view.LineCount(), 1);
    EXPECT_EQ(view.Text(), QString());
}

// A cut sequence gives one U+FFFD for each of its bytes here, so "x\xe3\x81" shows as x and two of
// them. A line end inside a sequence still splits the line. In the first case the literal is in
// two parts because "\xffb" would be read as one hex escape.
TEST(LargeTextView, InvalidUtf8ShowsReplacementCharacter) {
    const struct {
        const char* name;
        QByteArray utf8;
        QString shown;
    } cases[] = {
        {"stray byte",
         "a\xff"
         "b",
         QStringLiteral("a\uFFFDb")},
        {"sequence cut by a line end", "x\xe3\x81\ny", QStringLiteral("x\uFFFD\uFFFD\ny")},
        {"sequence cut at the end", "x\xe3\x81", QStringLiteral("x\uFFFD\uFFFD")},
    };
    for (const auto& c : cases) {
        LargeTextView view;
        view.SetUtf8(c.utf8);
        EXPECT_EQ(view.Text(), c.shown) << c.name;
        // A limit of exactly the text's length must cut nothing, also where the shown text is of
        // another length than its bytes.
        EXPECT_EQ(view.Text(c.shown.size()), c.shown) << c.name;
    }
}

// The prefixes shift the characters against the 4096-byte steps. With two bytes in front, byte
// 4096 falls in the middle of a four-byte character; without them each step would fall between
// characters and the test would prove nothing.
TEST(LargeTextView, LongLineIsCutIntoWholeCharacters) {
    const struct {
        const char* name;
        QByteArray prefix, unit;
        int repeat;
    } cases[] = {
        {"ascii", "", "lorem ipsum ", 2000},
        {"three-byte", "a", "日本語", 3000},
        {"four-byte (surrogate pairs)", "ab", "\xF0\x9F\x98\x80", 3000},
    };
    for (const auto& c : cases) {
        const QByteArray line = c.prefix + c.unit.repeated(c.repeat);
        LargeTextView view;
        view.SetUtf8("first\n" + line + "\nlast");
        // Rounds up: 24000 ASCII bytes make (24000 + 4095) / 4096 = 6 rows. Row 0 is "first", the
        // pieces follow from row 1, and "last" comes right after them.
        const qint64 segments = (line.size() + 4095) / 4096;
        ASSERT_EQ(view.LineCount(), 3) << c.name;
        ASSERT_EQ(view.RowCount(), 2 + segments) << c.name;
        QString joined;
        for (qint64 row = 1; row <= segments; ++row) {
            const QString piece = view.RowText(row);
            // A cut inside a character would decode to U+FFFD on both sides of it.
            EXPECT_FALSE(piece.contains(QChar::ReplacementCharacter)) << c.name << row;
            EXPECT_LE(piece.size(), 4096) << c.name << row;
            joined += piece;
        }
        EXPECT_EQ(joined, view.LineText(1)) << c.name;
        EXPECT_EQ(view.RowText(segments + 1), QStringLiteral("last")) << c.name;
    }
}

TEST(LargeTextView, HugeLinePaintsOnlyWhatIsVisible) {
    const QByteArray line = QByteArray("lorem ipsum dolor sit amet ").repeated(2 << 20 / 27);
    ShownView shown(line, {400, 300});
    EXPECT_EQ(shown.view.LineCount(), 1);
    EXPECT_EQ(shown.view.RowCount(), (line.size() + 4095) / 4096);
    EXPECT_EQ(shown.view.verticalScrollBar()->maximum() + 1, shown.view.RowCount());
    EXPECT_FALSE(shown.Grab().isNull());
    EXPECT_GT(shown.view.LaidOutCharacters(), 0);
    EXPECT_LE(shown.view.LaidOutCharacters(), 2 * 4096);
    shown.view.ScrollToEnd();
    shown.Grab();
    EXPECT_LE(shown.view.LaidOutCharacters(), 2 * 4096);
}

// The wrapped last line has 2000 bytes, so it is a single row but many screen lines. Reaching the
// last row is then not enough; its end has to come into view as well.
TEST(LargeTextView, ScrollingReachesTheLastLine) {
    const struct {
        const char* name;
        QByteArray utf8;
    } cases[] = {
        {"short lines", NumberedLines(1000)},
        {"crlf", NumberedLines(1000, "\r\n")},
        {"wrapped last line", NumberedLines(200) + "\n" + QByteArray("word ").repeated(400)},
    };
    for (const auto& c : cases) {
        ShownView shown(c.utf8);
        LargeTextView& view = shown.view;
        const qsizetype last = view.LineCount() - 1;
        shown.Key(Qt::Key_End);
        shown.Grab();
        EXPECT_GT(view.FirstVisibleLine(), 0) << c.name;
        EXPECT_EQ(view.LastVisibleLine(), last) << c.name;
        EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum()) << c.name;
        shown.Key(Qt::Key_Home);
        shown.Grab();
        EXPECT_EQ(view.FirstVisibleLine(), 0) << c.name;
        EXPECT_LT(view.LastVisibleLine(), last) << c.name;
        // Setting the bar directly, as dragging does, must reach the same end as the End key.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        shown.Grab();
        EXPECT_EQ(view.LastVisibleLine(), last) << c.name;
    }
}

TEST(LargeTextView, KeysAndWheelScroll) {
    ShownView shown(NumberedLines(1000));
    LargeTextView& view = shown.view;
    const int page = view.verticalScrollBar()->pageStep();
    // With a page of one line, PageDown could not be told from Down.
    ASSERT_GT(page, 1);
    shown.Key(Qt::Key_Down);
    EXPECT_EQ(view.FirstVisibleLine(), 1);
    shown.Key(Qt::Key_PageDown);
    EXPECT_EQ(view.FirstVisibleLine(), 1 + page);
    EXPECT_EQ(view.verticalScrollBar()->value(), 1 + page);
    shown.Key(Qt::Key_PageUp);
    shown.Key(Qt::Key_Up);
    EXPECT_EQ(view.FirstVisibleLine(), 0);
    // A notch, then a notch in two halves as high-resolution wheels send it.
    for (int delta : {-120, -60, -60}) {
        // Qt counts 120 to a notch, so the three events make two notches. At three lines a notch,
        // half a notch is 1.5 lines: the remainder must be carried over, or the result would be 5
        // lines and not 6.
        QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
    }
    EXPECT_EQ(view.FirstVisibleLine(), 2 * QApplication::styleHints()->wheelScrollLines());
}

TEST(LargeTextView, EmptyAreaShowsTheBaseColour) {
    // A colour other than plain white, so a view that ignores the palette or the style sheet
    // fails.
    const QColor base(0xFF, 0xFF, 0xE1);
    const struct {
        const char* name;
        bool styleSheet;
    } cases[] = {{"palette", false}, {"style sheet", true}};
    for (const auto& c : cases) {
        LargeTextView view;
        if (c.styleSheet) {
            // Style sheets write the :: of a class name as two hyphens.
            view.setStyleSheet(
                QStringLiteral("quillet--LargeTextView { background-color: #FFFFE1; }"));
        } else {
            QPalette palette = view.palette();
            palette.setColor(QPalette::Base, base);
            view.setPalette(palette);
        }
        view.resize(300, 200);
        view.SetUtf8("some text\nmore");
        view.show();
        QApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage();
        // Both corners lie clear of the two short lines of text, so they show the background
        // alone.
        EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), base) << c.name;
        EXPECT_EQ(image.pixelColor(1, 1), base) << c.name;
        EXPECT_TRUE(BandHasInk(image, 0, 30, base)) << c.name << ": the text is drawn";
    }
}

TEST(LargeTextView, LongLineWrapsAtTheViewportWidth) {
    ShownView shown(QByteArray("wrapping words ").repeated(100), {300, 200});
    LargeTextView& view = shown.view;
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
    const QImage image = shown.Grab();
    const QColor base = view.viewport()->palette().color(QPalette::Base);
    // Text starts 4 pixels down, so screen line n covers 4 + n * line up to 4 + (n + 1) * line.
    // The other tests aim their clicks by the same sum.
    const int line = view.fontMetrics().lineSpacing();
    // The one line fills several screen lines, down to the bottom of the view.
    EXPECT_TRUE(BandHasInk(image, 4 + 2 * line, 4 + 3 * line, base));
    EXPECT_TRUE(BandHasInk(image, image.height() - 2 * line, image.height(), base));
    // Scrolling moves through the wrapped line one screen line at a time.
    shown.Key(Qt::Key_Down);
    EXPECT_EQ(view.FirstVisibleLine(), 0);
    shown.Key(Qt::Key_End);
    shown.Grab();
    EXPECT_EQ(view.FirstVisibleLine(), 0);
    EXPECT_EQ(view.LastVisibleLine(), 0);
}

void Mouse(LargeTextView& view, QEvent::Type type, QPointF at,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt's convention: a move has no button of its own but reports the held ones, and a release no
    // longer lists the button let go.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(view.viewport(), &event);
}

void Key(LargeTextView& view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &press);
}

TEST(LargeTextView, SelectAllCopiesTheText) {
    LargeTextView view;
    view.SetUtf8("one\r\ntwo\rthree");
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Nothing is selected yet, and an empty copy must not wipe what the clipboard holds.
    view.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    Key(view, Qt::Key_A, Qt::ControlModifier);
    Key(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\ntwo\nthree"));
}

TEST(LargeTextView, MouseSelectsAcrossLines) {
    ShownView shown("line 0\r\nline 1\nline 2");
    LargeTextView& view = shown.view;
    shown.Grab();
    const qreal line = view.fontMetrics().lineSpacing();
    const qreal right = view.viewport()->width() - 10;
    // x = 0 is the start of the line, and a point right of the text counts as the end of its line.
    // Half a line height down hits the middle of a screen line.
    Mouse(view, QEvent::MouseButtonPress, {0, 4 + line / 2});
    Mouse(view, QEvent::MouseMove, {right, 4 + line * 1.5});
    Mouse(view, QEvent::MouseButtonRelease, {right, 4 + line * 1.5});
    EXPECT_EQ(view.SelectedText(), QStringLiteral("line 0\nline 1"));
    Key(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line 0\nline 1"));
    Mouse(view, QEvent::MouseButtonPress, {right, 4 + line * 2.5}, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedText(), QStringLiteral("line 0\nline 1\nline 2"));
}

TEST(LargeTextView, SelectionJoinsThePiecesOfALongLine) {
    const QByteArray longLine = QByteArray("日本語 text ").repeated(2000);
    ShownView shown("x\n" + longLine);
    LargeTextView& view = shown.view;
    ASSERT_GT(view.RowCount(), 3);
    shown.Grab();
    const qreal line = view.fontMetrics().lineSpacing();
    // Puts the anchor after the "x", so the selection begins with the line end. The 30000 bytes
    // that follow are 8 rows, and no line end may appear where they join.
    Mouse(view, QEvent::MouseButtonPress, {view.viewport()->width() - 10.0, 4 + line / 2});
    shown.Key(Qt::Key_End);
    shown.Grab();
    const QPointF bottomRight(view.viewport()->width() - 1, view.viewport()->height() - 1);
    Mouse(view, QEvent::MouseButtonPress, bottomRight, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedText(), u'\n' + QString::fromUtf8(longLine));
}

TEST(LargeTextView, EndSelectAllAndCopyWorkBeforeIndexingHasFinished) {
    // Far more than is indexed before the first paint.
    const QByteArray text = NumberedLines(300000, "\r\n");
    // ShownView is no use here: its constructor waits for the index to finish.
    LargeTextView view;
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    view.SetUtf8(text);
    // The rest of the lines arrive through the event loop: none has yet.
    ASSERT_FALSE(view.IsIndexed());
    view.viewport()->grab();
    EXPECT_EQ(view.FirstVisibleLine(), 0);
    EXPECT_GT(view.LastVisibleLine(), 0) << "the first screen is shown";
    // The last line is not known yet, so the request has to outlive this key press.
    Key(view, Qt::Key_End);
    Key(view, Qt::Key_A, Qt::ControlModifier);
    Key(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    ASSERT_TRUE(WaitIndexed(view));
    EXPECT_EQ(view.LineCount(), 300000);
    view.viewport()->grab();
    EXPECT_EQ(view.LastVisibleLine(), 299999) << "End goes on to the end once it is known";
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST(LargeTextView, ScrollingAwayWhileIndexingStaysWhereTheUserWent) {
    LargeTextView view;
    view.resize(300, 200);
    view.show();
    view.SetUtf8(NumberedLines(300000));
    ASSERT_FALSE(view.IsIndexed());
    Key(view, Qt::Key_End);
    // Home must cancel the pending End, or the view would jump to the last line when indexing
    // finishes.
    Key(view, Qt::Key_Home);
    ASSERT_TRUE(WaitIndexed(view));
    view.viewport()->grab();
    EXPECT_EQ(view.FirstVisibleLine(), 0);
}

TEST(LargeTextView, ShowsItsHint) {
    ShownView shown("text");
    shown.view.setToolTip(QStringLiteral("the hint"));
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10),
                    shown.view.viewport()->mapToGlobal(QPoint(10, 10)));
    // The hint is set on the view, but the event arrives at the viewport, as it does under a real
    // pointer.
    QApplication::sendEvent(shown.view.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("the hint"));
    QToolTip::hideText();
}
