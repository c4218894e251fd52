/*
 * Builds the fixed-size about window and makes one of its labels behave like a link. The
 * constructor creates the controls, then sets the address, and installs the dialog as event filter
 * on LblURL. From then on, mouse events of that label pass through eventFilter, which recolours
 * the text on enter and leave and opens LinkAddress on a click. Each time the window is shown it
 * is centred on its screen.
 */
#include "shell/Unit2.h"

#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "platform/OpenDefault.h"
#include "shell/AboutAddress.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

// The picture is compiled into a static library, where nothing else would keep
// it from being dropped; the macro cannot be used inside a namespace.
static void RegisterAboutPicture() {
    Q_INIT_RESOURCE(about);
}

namespace quillet {

namespace {

// The alpha byte is zero here, but the QColor constructor taking a QRgb ignores alpha, so the
// colours come out opaque.
constexpr QRgb clRed = 0xFF0000;
constexpr QRgb clBlue = 0x0000FF;
constexpr QRgb clBlack = 0x000000;

// A colour of the widget's own style sheet outranks an application style sheet,
// which therefore cannot recolour the text.
void SetOwnTextColour(QLabel* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& bounds, const QString& text,
                  int pixelSize, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(bounds);
    label->setFont(DesignFont(pixelSize, true));
    SetOwnTextColour(label, colour);
    return label;
}

} // namespace

TVersionForm::TVersionForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    // Must run before the picture is loaded from ":/about/" below, or the path would not be found.
    RegisterAboutPicture();
    setObjectName(QStringLiteral("TVersionForm"));
    setWindowTitle(QStringLiteral("Quilletのバージョン情報"));
    setFixedSize(407, 200);
    setFont(DesignFont(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Label1 = MakeLabel(this, "Label1", {24, 8, 367, 42}, QStringLiteral("Quillet"), 35,
                       palette().color(QPalette::WindowText));
    Label2 = MakeLabel(this, "Label2", {268, 72, 113, 33}, QStringLiteral("Ver 1.51"), 27,
                       QColor(clRed));
    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 56, 65, 65);
    Image1->SetStretch(true);
    Image1->SetPicture(QPixmap(QStringLiteral(":/about/quillet-256.png")));
    Label3 = MakeLabel(this, "Label3", {182, 136, 199, 25}, QStringLiteral("Vantreel"), 21,
                       QColor(clBlue));
    LblURL = MakeLabel(this, "LblURL", {83, 167, 298, 16}, QString(), 13, QColor(clBlack));
    // Comes after MakeLabel because SetAddress measures with the font and width of LblURL.
    SetAddress(RunningProgramAboutAddress());
    LblURL->setCursor(Qt::PointingHandCursor);
    LblURL->installEventFilter(this);
    FormCreate();
}

// LinkAddress keeps the whole address for opening, since the label text may be shortened. The
// tooltip shows the address in readable, decoded form.
void TVersionForm::SetAddress(const QString& address) {
    LinkAddress = address;
    LblURL->setText(ShownAddress(address, LblURL->font(), LblURL->width()));
    LblURL->setToolTip(QUrl(address).toString(QUrl::PrettyDecoded));
}

void TVersionForm::FormCreate() {}

void TVersionForm::LblURLClick() {
    if (!OpenWithDefaultProgram(LinkAddress))
        MessageBoxW(this, QStringLiteral("作者サイトの表示に失敗しました。"),
                    QStringLiteral("Quillet"), MB_TOPMOST | MB_ICONINFORMATION);
}

void TVersionForm::LblURLMouseEnter() {
    SetOwnTextColour(LblURL, QColor(clRed));
}

void TVersionForm::LblURLMouseLeave() {
    SetOwnTextColour(LblURL, QColor(clBlack));
}

// Returns false for the label's events, so QLabel still handles them after the reaction here.
bool TVersionForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != LblURL)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        LblURLMouseEnter();
        break;
    case QEvent::Leave:
        LblURLMouseLeave();
        break;
    case QEvent::MouseButtonRelease: {
        // A click: released with the left button over the link.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the label, so releasing the button after dragging off the
        // link opens nothing.
        if (mouse->button() == Qt::LeftButton &&
            LblURL->rect().contains(mouse->position().toPoint()))
            LblURLClick();
        break;
    }
    default:
        break;
    }
    return false;
}

void TVersionForm::showEvent(QShowEvent* event) {
    // Falls back to the primary screen, and leaves the position alone when there is no screen at
    // all.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        // The available area leaves out taskbars and panels. With 1920 pixels from x = 0 and a
        // frame 407 wide, the centre is 959 and the left edge lands at 756.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Called after move, which marks the dialog as positioned; otherwise QDialog would apply its
    // own default placement.
    QDialog::showEvent(event);
}

} // namespace quillet
