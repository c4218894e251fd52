/*
 * Implements alignment inside a parent and the panel, label, picture and button controls that use
 * it or stand beside it. The alignment is stored on the widget itself, and RealignChildren reads
 * it to divide the parent's contents rectangle; it runs when an alignment is set and when a TPanel
 * is resized. Label and picture setters store their value first and then recompute size or request
 * a repaint, so painting works from the stored state.
 */
#include "platform/Controls.h"

#include <QMovie>
#include <QPainter>
#include <QVariant>
#include <stdexcept>
#include <utility>

namespace quillet {

namespace {
// A dynamic property, so any QWidget can be aligned without a special base class.
constexpr char AlignProperty[] = "quilletAlign";
} // namespace

void SetAlign(QWidget* control, TAlign align) {
    control->setProperty(AlignProperty, static_cast<int>(align));
    // Setting None moves nothing: the control and its siblings stay put until the parent is next
    // realigned.
    if (align != TAlign::None && control->parentWidget())
        RealignChildren(control->parentWidget());
}

TAlign GetAlign(const QWidget* control) {
    const QVariant v = control->property(AlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : TAlign::None;
}

namespace {

// Places Control and lays out its own aligned children at once: a control that is
// not shown yet gets no resize event to do that later.
void PlaceAligned(QWidget* control, const QRect& bounds) {
    // A visible control gets its own resize event, so the direct call is limited to those not yet
    // visible whose size changed.
    const bool resized = control->size() != bounds.size();
    control->setGeometry(bounds);
    if (resized && !control->isVisible())
        RealignChildren(control);
}

} // namespace

void RealignChildren(QWidget* parent) {
    // What remains of the parent after each placement. With contents 300 high, a top child of 30
    // and a bottom child of 20, client children get y = 30 and height 250.
    QRect free = parent->contentsRect();
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        // isHidden is false for a child that merely waits for its parent to be shown, so layout
        // works before the window appears.
        if (GetAlign(w) == TAlign::Top && !w->isHidden()) {
            PlaceAligned(w, QRect(free.left(), free.top(), free.width(), w->height()));
            free.setTop(free.top() + w->height());
        }
    }
    for (QWidget* w : children) {
        if (GetAlign(w) == TAlign::Bottom && !w->isHidden()) {
            // QRect::bottom() is top + height - 1, hence the + 1: with bottom 299 and height 20
            // the child starts at 280, and the rest then ends at 279.
            PlaceAligned(
                w, QRect(free.left(), free.bottom() + 1 - w->height(), free.width(), w->height()));
            free.setBottom(free.bottom() - w->height());
        }
    }
    for (QWidget* w : children) {
        // Client children share the same rectangle, and hidden ones are placed too, so they fit
        // when shown.
        if (GetAlign(w) == TAlign::Client)
            PlaceAligned(w, free);
    }
}

QFont DesignFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP")});
    // Pixels rather than points keep the text in proportion to the pixel layout whatever the
    // screen's resolution setting.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetFontColour(QWidget* control, QRgb colour) {
    QPalette p = control->palette();
    // QColor ignores the alpha byte of a QRgb, so 0x800080 comes out opaque.
    p.setColor(QPalette::WindowText, QColor(colour));
    control->setPalette(p);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::SetCaptionAlignment(Qt::Alignment alignment) {
    captionAlignment_ = alignment;
    update();
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    RealignChildren(this);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // The text has its ampersands resolved beforehand, because drawText without a mnemonic flag
    // would draw them as they are.
    painter.drawText(contentsRect().adjusted(2, 1, -2, 0), int(captionAlignment_),
                     LabelDisplayText(caption_));
}

QString LabelDisplayText(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    // "R&&D &Copy" becomes "R&D Copy". A single "&" at the end is dropped, and a CR without LF is
    // kept.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        if (c == u'\r' && i + 1 < caption.size() && caption[i + 1] == u'\n')
            continue;
        out += c;
    }
    return out;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    // Keeps captions that contain markup from being rendered as rich text.
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    setText(LabelDisplayText(caption));
    ApplyAutoSize();
}

void TLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    ApplyAutoSize();
}

void TLabel::SetWordWrap(bool on) {
    setWordWrap(on);
    ApplyAutoSize();
}

void TLabel::FitToWidth(int width) {
    // Off while the width changes, and on afterwards even if it was off before. Width lasts just
    // with word wrap; otherwise ApplyAutoSize takes the width from the size hint.
    autoSize_ = false;
    resize(width, height());
    SetAutoSize(true);
    repaint();
}

void TLabel::ApplyAutoSize() {
    if (!autoSize_)
        return;
    if (wordWrap()) {
        const int w = width();
        resize(w, heightForWidth(w));
    } else {
        resize(sizeHint());
    }
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

TImage::~TImage() {
    delete movie_;
}

void TImage::SetPicture(const QPixmap& picture) {
    delete std::exchange(movie_, nullptr);
    picture_ = picture;
    // Logical size: a 200x100 pixel picture with device pixel ratio 2 gives a 100x50 control.
    if (autoSize_ && !picture_.isNull())
        resize(picture_.deviceIndependentSize().toSize());
    update();
}

void TImage::SetMovie(QMovie* movie) {
    // Movie must not be null, nor the one already held, which would be deleted here and then used.
    delete std::exchange(movie_, movie);
    picture_ = QPixmap();
    connect(movie_, &QMovie::frameChanged, this, [this] { update(); });
    movie_->start();
    update();
}

void TImage::ClearPicture() {
    delete std::exchange(movie_, nullptr);
    picture_ = QPixmap();
    // SetPicture and SetMovie leave the file name alone; clearing drops it as well.
    file_.clear();
    update();
}

void TImage::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void TImage::SetProportional(bool on) {
    proportional_ = on;
    update();
}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    SetPicture(picture_);
}

QSize TImage::PictureSize() const {
    if (movie_)
        return movie_->currentPixmap().size();
    return picture_.deviceIndependentSize().toSize();
}

QRect TImage::PictureRect() const {
    const QSize own = PictureSize();
    if (!stretch_)
        return QRect(QPoint(0, 0), own);
    if (!proportional_)
        return rect();
    // A 200x100 picture in a 100x100 control is drawn 100x50, in a 400x400 control 400x200.
    // Proportional has no effect without stretch.
    return QRect(QPoint(0, 0), own.scaled(size(), Qt::KeepAspectRatio));
}

void TImage::paintEvent(QPaintEvent*) {
    const QPixmap shown = movie_ ? movie_->currentPixmap() : picture_;
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(PictureRect(), shown);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {}

} // namespace quillet
