// The visual style on the main window: the chrome it paints must leave what is
// on it readable.

#include "support/FormFixture.h"

#include "app/VisualStyle.h"

#include <QApplication>
#include <QMenuBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace quillet;

namespace {

// Relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Contrast between the darkest and the lightest pixel: 1 for a plain area, 21
// for black on white; a symbol needs at least 3 against its background.
double Contrast(const QImage& image) {
    double darkest = 1, lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double l = Luminance(image.pixel(x, y));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    }
    return (lightest + 0.05) / (darkest + 0.05);
}

class VisualStyle : public FormFixture {
protected:
    void SetUp() override {
        ApplyVisualStyle(*qApp);
        FormFixture::SetUp();
    }
    void TearDown() override {
        FormFixture::TearDown();
        qApp->setStyleSheet(QString());
    }
};

} // namespace

// At the minimum width the menu bar hides its last commands behind an overflow
// button on the bar's dark blue.
TEST_F(VisualStyle, MenuBarOverflowButtonStandsOutAtTheMinimumWidth) {
    form->SetClientSize(200, 300);
    QApplication::processEvents();
    QMenuBar* bar = form->menuBar();
    const auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    ASSERT_TRUE(overflow->isVisible()) << "the commands fit at 200 pixels";
    // Inside the button's edge: the arrow against the face it is drawn on.
    const QImage face = bar->grab(overflow->geometry().adjusted(3, 3, -3, -3)).toImage();
    EXPECT_GE(Contrast(face), 3.0);
}
