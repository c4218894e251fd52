/*
 * Checks widgets that follow the conventions of another toolkit's controls, by building them in
 * memory and reading back their text, geometry, pixels or state. Each test creates its own widgets
 * and lets them go at its end, so nothing carries over. The expected numbers follow from the sizes
 * set in the test, while the font check also depends on the fonts installed on the machine.
 */
#include "platform/Controls.h"
#include "platform/WebBrowser.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace quillet;

// A single "&" is a marker and disappears, while a pair gives one visible "&". In "a&&&b" the
// first two make the "&" and the third is dropped, giving "a&b". Line ends become "\n" only where
// "\r\n" stands; a lone "\r" is kept.
TEST(Controls, LabelTextShowsDoubledAmpersandOnce) {
    const struct {
        QString caption, shown;
    } cases[] = {
        {QStringLiteral("ドラッグ&&ドロップ"), QStringLiteral("ドラッグ&ドロップ")},
        {QStringLiteral("設定(&S)"), QStringLiteral("設定(S)")},
        {QStringLiteral("a&&&b"), QStringLiteral("a&b")},
        {QStringLiteral("end&"), QStringLiteral("end")},
        {QStringLiteral("line1\r\n\r\nline3"), QStringLiteral("line1\n\nline3")},
        {QStringLiteral("lone\rcr"), QStringLiteral("lone\rcr")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LabelDisplayText(c.caption), c.shown) << c.caption.toStdString();
}

TEST(Controls, AlignmentFillsParentInOrder) {
    TPanel parent;
    parent.resize(378, 370);
    // Qt holds back the resize event of a hidden widget until it is shown, so parent and children
    // are shown before the sizes change.
    parent.show();
    // Declared after the parent, the children are destroyed first and detach themselves; the other
    // way round the parent would delete objects that live on the stack.
    QWidget top(&parent), bottom(&parent), client(&parent);
    for (QWidget* w : {&top, &bottom, &client})
        w->show();
    top.resize(10, 270);
    bottom.resize(10, 60);
    SetAlign(&top, TAlign::Top);
    SetAlign(&bottom, TAlign::Bottom);
    SetAlign(&client, TAlign::Client);
    // Top keeps its height of 270 and bottom its 60, both stretched to the width of 400. Bottom
    // starts at 500 - 60 = 440, and client gets what is left between them, 500 - 270 - 60 = 170.
    parent.resize(400, 500);
    EXPECT_EQ(top.geometry(), QRect(0, 0, 400, 270));
    EXPECT_EQ(bottom.geometry(), QRect(0, 440, 400, 60));
    EXPECT_EQ(client.geometry(), QRect(0, 270, 400, 170));
    SetAlign(&client, TAlign::None);
    parent.resize(300, 500);
    EXPECT_EQ(client.geometry(), QRect(0, 270, 400, 170)) << "unaligned controls stay put";
}

TEST(Controls, WrappingLabelKeepsWidthAndGrowsInHeight) {
    TLabel label;
    label.SetWordWrap(true);
    label.SetCaption(QStringLiteral("とても長い説明文がここに入ります。").repeated(6));
    label.FitToWidth(120);
    EXPECT_EQ(label.width(), 120);
    // Taken before the second FitToWidth, which changes the height: the same text needs fewer
    // lines at 600 than at 120.
    const int narrowHeight = label.height();
    label.FitToWidth(600);
    EXPECT_EQ(label.width(), 600);
    EXPECT_LT(label.height(), narrowHeight);
}

TEST(Controls, ProportionalPictureIsAnchoredTopLeft) {
    TImage image;
    image.SetStretch(true);
    image.SetProportional(true);
    image.resize(200, 100);
    // The 50x50 picture can grow by 2 before it meets the height of 100, so it covers 100x100 from
    // the top left corner. Centred it would begin at x = 50 and miss the point (5, 5).
    QPixmap pm(50, 50);
    pm.fill(Qt::red);
    image.SetPicture(pm);
    const QImage shot = image.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(95, 95), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(150, 50), QColor(Qt::red)) << "drawn at 100x100, not stretched";
}

TEST(Controls, BlankPageCompletesWithoutEngine) {
    TWebBrowser view;
    EXPECT_EQ(view.ReadyState(), 0);
    // The state is read right after this call with no event loop run in between, so the blank page
    // has to be complete when Navigate returns.
    view.Navigate(QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(view.ReadyState(), 4);
}

TEST(Controls, JapaneseGlyphsComeFromTheJapaneseFace) {
    // 直 and 骨 are drawn differently in Japanese and Chinese faces.
    QTextLayout layout(QStringLiteral("Quillet 直骨"), DesignFont(11));
    // Glyph runs exist only once a line has been laid out between beginLayout and endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList kanjiFaces;
    // "Quillet " fills positions 0 to 7, so the two characters from 8 on are the kanji.
    for (const QGlyphRun& run : layout.glyphRuns(8, 2))
        kanjiFaces << run.rawFont().familyName();
    // With no runs at all the loop below would check nothing and pass.
    ASSERT_FALSE(kanjiFaces.isEmpty());
    for (const QString& face : kanjiFaces)
        EXPECT_EQ(face, QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(DesignFont(11).pixelSize(), 11);
}
