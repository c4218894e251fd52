#pragma once
// Windows metafiles (WMF, with or without the placeable header, and EMF) played
// onto a QPainter for the picture preview. Only the common drawing records are
// played; the rest are skipped. Every size and offset read from the file is
// checked, so a damaged file gives a partial picture or none, never a crash.

#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillet {

// True for a WMF (placeable or plain header) or an EMF.
bool IsMetafile(QByteArrayView bytes);

// The picture's own size in pixels at 96 dpi; nullopt when the bytes are not a
// readable metafile. A plain WMF without a window extent gets 800 x 600.
std::optional<QSize> MetafileSize(QByteArrayView bytes);

// The whole picture scaled to Target, on a transparent background (ARGB32);
// a null image when the bytes are not a readable metafile.
QImage RenderMetafile(QByteArrayView bytes, QSize target);

// Shared by the WMF and EMF players; not for other callers.
namespace metafile {

inline constexpr int kMaxRecords = 1000000;
inline constexpr int kMaxBitmapSide = 16384;
inline constexpr int kMaxSavedStates = 1024;
// Painting one picture may take about this long (estimated nanoseconds); a
// drawing that does not fit what is left is drawn without antialiasing or left out.
inline constexpr qint64 kWorkBudget = 1'500'000'000;

// Little-endian reads that give 0 past the end of the buffer.
struct Bytes {
    QByteArrayView data;
    bool has(qint64 offset, qint64 count) const {
        return offset >= 0 && count >= 0 && offset <= data.size() && count <= data.size() - offset;
    }
    quint8 u8(qint64 o) const { return has(o, 1) ? quint8(data[o]) : 0; }
    quint16 u16(qint64 o) const { return has(o, 2) ? quint16(u8(o) | (u8(o + 1) << 8)) : 0; }
    qint16 i16(qint64 o) const { return qint16(u16(o)); }
    quint32 u32(qint64 o) const {
        return has(o, 4) ? quint32(u16(o) | (quint32(u16(o + 2)) << 16)) : 0;
    }
    qint32 i32(qint64 o) const { return qint32(u32(o)); }
    float f32(qint64 o) const;
    QColor colorRef(qint64 o) const { return QColor(u8(o), u8(o + 1), u8(o + 2)); }
    QRectF rectL(qint64 o) const { // left, top, right, bottom
        return QRectF(QPointF(i32(o), i32(o + 4)), QPointF(i32(o + 8), i32(o + 12)));
    }
    QByteArrayView mid(qint64 o, qint64 n) const {
        return has(o, n) ? data.sliced(o, n) : QByteArrayView();
    }
};

// Count limited to what is available, never negative.
inline qint64 BoundedCount(qint64 count, qint64 available) {
    return count < 0 || available < 0 ? 0 : count < available ? count : available;
}

// A bitmap whose header and pixels have been checked. It is expanded to 32-bit
// pixels only when drawn, and then only the part drawn, so a huge bitmap drawn
// small costs little.
class Dib {
public:
    // A device-independent bitmap from its header (with the colour table) and its
    // pixels; nullopt when unsupported or damaged. KeepAlpha keeps the
    // premultiplied alpha of 32-bit pixels, which are opaque otherwise.
    static std::optional<Dib> FromInfo(QByteArrayView info, QByteArrayView bits,
                                       bool keepAlpha = false);
    // The same for a header immediately followed by its pixels.
    static std::optional<Dib> FromPacked(QByteArrayView dib);
    // The oldest blit records' device-dependent bitmap (1, 24 or 32 bits, rows
    // from the top); one-bit pixels take the colours Zero and One.
    static std::optional<Dib> FromBitmap16(QByteArrayView bitmap, QColor zero, QColor one);

    QSize size() const { return QSize(width_, height_); }
    // Region (rows counted from the top) as an image of Size pixels, each the
    // bitmap's pixel under its centre; a null image when nothing is left.
    QImage expand(QRect region, QSize size) const;
    QImage expand() const { return expand(QRect(QPoint(), size()), size()); }

private:
    static std::optional<Dib> ReadHeader(QByteArrayView info);
    QRgb pixel(const Bytes& row, int x) const;

    Bytes bits_;
    int width_ = 0, height_ = 0, bpp_ = 0;
    qint64 stride_ = 0, headerBytes_ = 0;
    bool topDown_ = false, alpha_ = false;
    quint32 masks_[3] = {0x7C00, 0x03E0, 0x001F};
    std::vector<QRgb> palette_;
};

// The pixels a bitmap region of Region is expanded to when it covers Drawn
// pixels of a picture of Target: small bitmaps whole, larger ones at the size
// they are drawn, at most the picture's.
QSize ExpandedSize(QSize region, QSizeF drawn, QSize target);

// A pattern brush; a tile with more pixels than the picture is expanded
// at about the picture's pixel count and scaled back up.
QBrush PatternBrush(const Dib& dib, QSize target);

// Estimated painting time in nanoseconds, with and without antialiasing.
struct PaintWork {
    qint64 smooth = 0, rough = 0;
};
// A path mapped by ToTarget onto a picture of Target, filled (PenWidth 0) or
// stroked with a pen PenWidth target pixels wide.
PaintWork PathWork(const QPainterPath& path, const QTransform& toTarget, double penWidth,
                   QSize target);
// Painting a rectangle of target pixels.
qint64 AreaWork(const QRectF& targetRect, QSize target);

// The code page of a font character set; 1252 for unknown sets.
int CharsetCodePage(int charset);

// Text in the Symbol font's own encoding, as Unicode.
QString SymbolFontToUnicode(const QString& text);

struct LogFont {
    double height = 0;
    double escapement = 0; // tenths of a degree
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0;
    QString face;
};

struct PenSpec {
    bool null = false;
    QColor color = Qt::black;
    double width = 0; // logical units; 0 means one device pixel
    Qt::PenStyle style = Qt::SolidLine;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

struct BrushSpec {
    bool null = false;
    QBrush brush = QBrush(Qt::white);
};

PenSpec PenFromStyle(quint32 style, double width, QColor color);
BrushSpec BrushFromStyle(quint32 style, QColor color, quint32 hatch);

// The drawing state a saved-state record keeps.
struct DcState {
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    int mapMode = 1;
    QTransform world;
    PenSpec pen;
    BrushSpec brush;
    LogFont font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool bkOpaque = true;
    quint32 textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPointF current;
    bool clockwiseArcs = false;
};

// Draws GDI-style primitives; the players keep the state and give the mapping
// from logical units to the target image.
class Canvas {
public:
    explicit Canvas(QImage& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    QPainter& painter() { return painter_; }
    QSize size() const { return image_.size(); }

    DcState state;
    QTransform toTarget; // logical units to target pixels, set by the player

    void save();
    void restore(int relative); // GDI meaning: negative is relative, positive absolute

    void fillAndStroke(const QPainterPath& path, bool fill, bool stroke);
    void fillRect(const QRectF& logical, const QBrush& brush);
    void drawText(QPointF logical, const QString& text, const std::vector<double>& dx,
                  const QRectF* opaqueRect);
    // Source is in the bitmap's pixels, rows counted from the top.
    void drawBitmap(const QRectF& logicalDest, const Dib& dib, QRectF source, quint32 rop);
    void patBlt(const QRectF& logical, quint32 rop); // the brush, black or white
    void intersectClip(const QRectF& logical);
    void clipPath(const QPainterPath& logical, bool replace);
    // Combines a region in target pixels with the clip: 1 and, 2 or, 3 xor, 4 minus, 5 copy.
    void clipDevice(const QRegion& region, int mode);
    QRect targetRect(const QRectF& rect) const; // rounded out, limited to the image
    void excludeClip(const QRectF& logical);

    // Arcs as GDI draws them; Kind 0 arc, 1 chord, 2 pie.
    QPainterPath arcPath(const QRectF& box, QPointF start, QPointF end, int kind) const;

private:
    bool mappable() const;
    bool spend(qint64 work);
    double penWidth() const; // in target pixels
    void drawImage(const QRectF& logicalDest, const QImage& image, QRectF source, quint32 rop);
    QPen devicePen() const;
    QFont deviceFont(double scale) const;

    QImage& image_;
    QPainter painter_;
    std::vector<DcState> saved_;
    qint64 workLeft_ = kWorkBudget;
};

struct EmfHeader {
    QRectF bounds; // reference device pixels, inclusive
    QRectF frame;  // 0.01 mm, inclusive
    QSizeF pixelsPerMm{96 / 25.4, 96 / 25.4};
    int handles = 0;
};

std::optional<EmfHeader> ReadEmfHeader(const Bytes& in);
// The picture's area in reference device pixels: the frame, or else the bounds.
QRectF EmfDeviceFrame(const EmfHeader& h);

QImage PlayWmf(QByteArrayView bytes, QSize target);
std::optional<QSize> WmfSize(QByteArrayView bytes);
bool IsWmf(QByteArrayView bytes);
QImage PlayEmf(QByteArrayView bytes, QSize target);
std::optional<QSize> EmfSize(QByteArrayView bytes);
bool IsEmf(QByteArrayView bytes);

} // namespace metafile

} // namespace quillet
