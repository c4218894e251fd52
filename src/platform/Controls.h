#pragma once
// The small set of form controls the main window is built from. They keep the
// behaviour the window's logic relies on: alignment inside a parent, labels that
// size themselves to their wrapped text, pictures drawn proportionally from the
// top-left corner, and a text view with a plain-text mode.

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

class QMovie;

namespace quillet {

enum class TAlign { None, Top, Bottom, Client };

void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);

// Lays out the aligned children of Parent inside its contents rectangle: top
// ones from the top down, bottom ones from the bottom up, client ones in the rest.
void RealignChildren(QWidget* parent);

// The font of the designed window: the size in pixels; Japanese text always
// comes from the Japanese face of the CJK family, whatever the locale says.
QFont DesignFont(int pixelSize, bool bold = false);

// Sets the control's text colour; it keeps it under the window's style.
void SetFontColour(QWidget* control, QRgb colour);

// Colours of the designed window.
inline constexpr QRgb clPurple = 0x800080;
inline constexpr QRgb clInfoBk = 0xFFFFE1;

// A panel: realigns its aligned children when resized, and may draw a caption.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void SetCaptionAlignment(Qt::Alignment alignment);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    Qt::Alignment captionAlignment_ = Qt::AlignCenter;
};

// Text shown by a label: "&&" is one "&", a single "&" marks the access key and
// is not shown, CR LF is a line break.
QString LabelDisplayText(const QString& caption);

// A label whose caption is kept as set. With automatic sizing on it takes the
// height its text needs; with word wrap the width stays as set.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    void SetWordWrap(bool on);
    // Automatic sizing off, width := Width, automatic sizing on, repaint.
    void FitToWidth(int width);

private:
    void ApplyAutoSize();
    QString caption_;
    bool autoSize_ = true;
};

// The picture control: with stretch and proportional on the picture is drawn at
// the largest factor that fits, anchored at the top-left corner; with automatic
// sizing the control takes the picture's size.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;
    void SetPicture(const QPixmap& picture);
    // Plays an animation with the delays stored in it; the control owns it.
    void SetMovie(QMovie* movie);
    void ClearPicture();
    const QPixmap& Picture() const { return picture_; }
    QMovie* Movie() const { return movie_; }
    bool HasPicture() const { return !picture_.isNull() || movie_; }
    void SetStretch(bool on);
    void SetProportional(bool on);
    void SetAutoSize(bool on);
    QString File() const { return file_; }
    void SetFile(const QString& file) { file_ = file; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect PictureRect() const;
    QSize PictureSize() const;
    QPixmap picture_;
    QMovie* movie_ = nullptr;
    QString file_;
    bool stretch_ = false;
    bool proportional_ = false;
    bool autoSize_ = false;
};

// A push button with the integer tag the slot handlers read.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    int Tag = 0;
};

} // namespace quillet
