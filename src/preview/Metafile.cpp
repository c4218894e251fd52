/*
 * Sorts the bytes into EMF or WMF, testing EMF first, and hands sizing and rendering to the
 * functions for that kind. It also holds what both players share: EMF header reading, conversions
 * from file codes to Qt values, and Canvas, which paints onto a QImage. The player must set
 * Canvas's state and toTarget before it draws. Shapes, text and bitmaps are then checked against
 * the transform and charged to one work budget, so what was painted earlier decides whether later
 * items are smooth, rough or left out.
 */
#include "preview/Metafile.h"

#include "text/CodePage.h"

#include <QFontMetricsF>
#include <QRegion>
#include <cmath>
#include <cstring>
#include <iterator>

namespace quillet {

bool IsMetafile(QByteArrayView bytes) {
    return metafile::IsEmf(bytes) || metafile::IsWmf(bytes);
}

std::optional<QSize> MetafileSize(QByteArrayView bytes) {
    if (metafile::IsEmf(bytes))
        return metafile::EmfSize(bytes);
    if (metafile::IsWmf(bytes))
        return metafile::WmfSize(bytes);
    return std::nullopt;
}

QImage RenderMetafile(QByteArrayView bytes, QSize target) {
    // A side of 16384 still passes. The test comes before either player is called, so an oversized
    // target gives a null image whatever the bytes hold.
    if (target.width() <= 0 || target.height() <= 0 || target.width() > 16384 ||
        target.height() > 16384)
        return {};
    if (metafile::IsEmf(bytes))
        return metafile::PlayEmf(bytes, target);
    if (metafile::IsWmf(bytes))
        return metafile::PlayWmf(bytes, target);
    return {};
}

namespace metafile {

std::optional<EmfHeader> ReadEmfHeader(const Bytes& in) {
    constexpr quint32 kSignature = 0x464D4520; // " EMF"
    constexpr int kHeaderBytes = 88;
    // Reads past the end give 0, so an empty buffer already fails on the record type. The size at
    // offset 4 is only the file's claim, hence the separate test that 88 bytes are really there.
    if (in.u32(0) != 1 || in.u32(40) != kSignature || in.u32(4) < kHeaderBytes ||
        !in.has(0, kHeaderBytes))
        return std::nullopt;
    EmfHeader h;
    h.bounds = in.rectL(8);
    h.frame = in.rectL(24);
    h.handles = in.u16(56);
    const double devX = in.i32(72), devY = in.i32(76), mmX = in.i32(80), mmY = in.i32(84);
    // A zero or negative device size would give a useless ratio, so the 96 dpi default stays. With
    // 1920 pixels over 480 mm the ratio is 4 pixels per mm.
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0)
        h.pixelsPerMm = QSizeF(devX / mmX, devY / mmY);
    return h;
}

// The frame is in hundredths of a millimetre, so dividing by 100 and multiplying by the pixel
// density gives device pixels: a width of 2540 at 4 pixels per mm becomes 101.6.
QRectF EmfDeviceFrame(const EmfHeader& h) {
    const QRectF frame = h.frame.normalized();
    if (frame.width() > 0 && frame.height() > 0)
        return QRectF(frame.left() / 100 * h.pixelsPerMm.width(),
                      frame.top() / 100 * h.pixelsPerMm.height(),
                      frame.width() / 100 * h.pixelsPerMm.width(),
                      frame.height() / 100 * h.pixelsPerMm.height());
    // The bounds include their last pixel, so 0 to 99 must grow by one to cover 100 pixels. Bounds
    // without extent come out as exactly 1 and are turned down by the next line.
    const QRectF bounds = h.bounds.normalized().adjusted(0, 0, 1, 1);
    return bounds.width() > 1 && bounds.height() > 1 ? bounds : QRectF();
}

bool IsEmf(QByteArrayView bytes) {
    return ReadEmfHeader(Bytes{bytes}).has_value();
}

std::optional<QSize> EmfSize(QByteArrayView bytes) {
    const auto header = ReadEmfHeader(Bytes{bytes});
    if (!header)
        return std::nullopt;
    // Rounding could give 0 for a tiny picture; the lower limit keeps each side at 1 or more.
    const auto toPixels = [](double v) { return qBound(1, int(std::lround(v)), 1 << 20); };
    const QRectF frame = header->frame.normalized();
    // The frame gives a physical size, independent of the reference device: 5080 units are 2
    // inches, hence 192 pixels.
    if (frame.width() > 0 && frame.height() > 0)
        return QSize(toPixels(frame.width() / 2540.0 * 96), toPixels(frame.height() / 2540.0 * 96));
    // Reached only without a usable frame, so EmfDeviceFrame can give only the bounds or an empty
    // rectangle here.
    const QRectF device = EmfDeviceFrame(*header);
    if (device.isEmpty())
        return std::nullopt;
    return QSize(toPixels(device.width()), toPixels(device.height()));
}

// Copies the bits, since reading an integer through a float pointer is undefined. NaN and infinity
// become 0, which keeps them out of later arithmetic.
float Bytes::f32(qint64 o) const {
    const quint32 bits = u32(o);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return std::isfinite(f) ? f : 0.0f;
}

// The Symbol font's letters as Unicode; Linux has no font with its layout. The
// text may also come in the private-use range U+F020 to U+F0FF.
QString SymbolFontToUnicode(const QString& text) {
    static constexpr char16_t low[] =
        u" !∀#∃%&∋()∗+,−./"
        u"0123456789:;<=>?≅ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ[∴]⊥_‾αβχδεφγηιϕκλμνοπθρστυϖωξψζ{|}∼"; // 0x20
                                                                                            // to
                                                                                            // 0x7E
    static constexpr char16_t high[] =
        u"€ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓°±″≥×∝∂•÷≠≡≈…⏐⎯↵ℵℑℜ℘⊗⊕∅∩∪⊃⊇⊄⊂⊆∈∉∠∇®©™∏√⋅¬∧∨⇔⇐⇑⇒⇓◊〈®©™∑⎛⎜⎝⎡⎢⎣⎧⎨⎩⎪\uFFFD〉"
        u"∫⌠⎮⌡⎞⎟⎠⎤⎥⎦⎫⎬⎭\uFFFD"; // 0xA0 to 0xFF
    // Both counts include the terminating zero: 95 and 96 characters. One character lost or added
    // would shift every later symbol, and this stops the build when the count changes.
    static_assert(std::size(low) == 96 && std::size(high) == 97);
    QString out = text;
    // Each character is replaced by exactly one other, so the length stays the same and drawText
    // can still match its dx entries by index. U+F061 is reduced to 0x61 and becomes α. Codes
    // outside both tables, such as 0x80, stay as they came.
    for (QChar& ch : out) {
        char16_t c = ch.unicode();
        if (c >= 0xF020 && c <= 0xF0FF)
            c -= 0xF000;
        if (c >= 0x20 && c <= 0x7E)
            ch = QChar(low[c - 0x20]);
        else if (c >= 0xA0 && c <= 0xFF)
            ch = QChar(high[c - 0xA0]);
    }
    return out;
}

// A listed page is returned only if IsKnownCodePage accepts it; otherwise the charset is treated
// like an unlisted one. Charset 204 gives 1251 on that condition.
int CharsetCodePage(int charset) {
    static const struct {
        int charset, codePage;
    } table[] = {{128, 932},  {129, 949},  {130, 949},  {134, 936},  {136, 950},
                 {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                 {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
    for (const auto& row : table)
        if (row.charset == charset)
            return IsKnownCodePage(row.codePage) ? row.codePage : 1252;
    return 1252;
}

// The style packs three fields: the line kind in the lowest four bits, the cap in 0xF00 and the
// join in 0xF000. So 0x2201 is a dashed pen with flat caps and mitred joins.
PenSpec PenFromStyle(quint32 style, double width, QColor color) {
    PenSpec pen;
    pen.color = color;
    pen.width = std::abs(width);
    static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                          Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                          Qt::SolidLine,   Qt::SolidLine,      Qt::DotLine};
    // The mask lets through 0 to 15 but the table has nine entries, so 9 and above are drawn
    // solid.
    const quint32 kind = style & 0xF;
    pen.style = kind < 9 ? styles[kind] : Qt::SolidLine;
    pen.null = pen.style == Qt::NoPen;
    const quint32 cap = style & 0xF00, join = style & 0xF000;
    pen.cap = cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap;
    pen.join = join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin;
    return pen;
}

BrushSpec BrushFromStyle(quint32 style, QColor color, quint32 hatch) {
    static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                             Qt::FDiagPattern, Qt::BDiagPattern,
                                             Qt::CrossPattern, Qt::DiagCrossPattern};
    BrushSpec brush;
    switch (style) {
    case 1:
        // Only the flag marks an empty brush. The QBrush keeps its white default, so code that
        // fills must test null first.
        brush.null = true;
        break;
    case 2:
        // The hatch number comes from the file and is checked before it indexes the six patterns;
        // 6 or more gives a solid fill.
        brush.brush = QBrush(color, hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
        break;
    case 0:
        brush.brush = QBrush(color);
        break;
    default: // pattern brushes whose bitmap the player did not give: a neutral grey
        brush.brush = QBrush(QColor(128, 128, 128));
    }
    return brush;
}

// ---- Canvas ----

Canvas::Canvas(QImage& image) : image_(image), painter_(&image) {
    painter_.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                            QPainter::TextAntialiasing);
}

// Undoes the saves that the drawing left open, because a QPainter should not end with saved states
// on its stack.
Canvas::~Canvas() {
    while (!saved_.empty()) {
        saved_.pop_back();
        painter_.restore();
    }
}

void Canvas::save() {
    // At the limit the save is skipped for both stacks. They must stay equally deep, since restore
    // pops them in pairs.
    if (saved_.size() >= size_t(kMaxSavedStates))
        return;
    // The painter's own save keeps the clip, which DcState does not hold. toTarget is in neither,
    // so the player has to set it again after a restore.
    saved_.push_back(state);
    painter_.save();
}

void Canvas::restore(int relative) {
    // With three states saved, -1 pops one, absolute 3 also pops one and absolute 1 pops all
    // three. Zero gives four, which is out of range and ignored. The 64-bit type lets the lowest
    // int be negated.
    const qint64 count = relative < 0 ? -qint64(relative) : qint64(saved_.size()) - relative + 1;
    if (count <= 0 || count > qint64(saved_.size()))
        return;
    for (qint64 i = 0; i < count; ++i) {
        state = saved_.back();
        saved_.pop_back();
        painter_.restore();
    }
}

namespace {

// The square root of the area scale, which is one figure for pen widths when the axes differ:
// scales of 2 and 8 give 4.
double LinearScale(const QTransform& t) {
    return std::sqrt(std::abs(t.determinant()));
}

} // namespace

// Damaged transforms (overflowing, flat) draw nothing rather than confuse the painter.
bool Canvas::mappable() const {
    const QTransform& t = toTarget;
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v) || std::abs(v) > 1e9)
            return false;
    const double det = t.determinant();
    return std::isfinite(det) && det != 0;
}

// All or nothing: a refused amount is not deducted, so a cheaper item can still be painted
// afterwards. With 100 left, 150 is refused, and 80 then passes and leaves 20.
bool Canvas::spend(qint64 work) {
    if (work > workLeft_)
        return false;
    workLeft_ -= work;
    return true;
}

// The width used for the cost estimate. Its minimum of 1 matches the one-pixel pen that devicePen
// chooses for thin lines.
double Canvas::penWidth() const {
    return state.pen.null ? 0 : qMax(1.0, state.pen.width * LinearScale(toTarget));
}

QPen Canvas::devicePen() const {
    const PenSpec& penSpec = state.pen;
    if (penSpec.null)
        return Qt::NoPen;
    QPen pen(penSpec.color);
    pen.setStyle(penSpec.style);
    pen.setCapStyle(penSpec.cap);
    pen.setJoinStyle(penSpec.join);
    // A line thinner than one target pixel gets a cosmetic pen, whose width ignores the transform.
    // Otherwise the width stays in logical units and the painter scales it: width 2 at scale 3
    // paints 6 pixels, so scaling it here would apply the scale twice.
    if (penSpec.width * LinearScale(toTarget) < 1.0) {
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
    } else {
        pen.setWidthF(penSpec.width);
    }
    return pen;
}

// Within the budget the path is drawn smooth; past it rough, or not at all.
void Canvas::fillAndStroke(const QPainterPath& source, bool fill, bool stroke) {
    fill = fill && !state.brush.null;
    stroke = stroke && !state.pen.null;
    if ((!fill && !stroke) || !mappable())
        return;
    // Fill and stroke are added up before the budget is asked, so both are painted in the same
    // quality or both are left out.
    PaintWork work;
    const auto add = [&](double pen) {
        const PaintWork part = PathWork(source, toTarget, pen, image_.size());
        work.smooth += part.smooth;
        work.rough += part.rough;
    };
    if (fill)
        add(0);
    if (stroke)
        add(penWidth());
    // A refused smooth estimate costs nothing, so the rough one is tried against the same
    // remaining budget.
    const bool smooth = spend(work.smooth);
    if (!smooth && !spend(work.rough))
        return;
    QPainterPath path = source;
    path.setFillRule(state.fillRule);
    painter_.setTransform(toTarget);
    painter_.setRenderHint(QPainter::Antialiasing, smooth);
    if (fill)
        painter_.fillPath(path, state.brush.brush);
    if (stroke)
        painter_.strokePath(path, devicePen());
    // The other drawing methods rely on the hint set in the constructor, so it is switched back on
    // after a rough path.
    painter_.setRenderHint(QPainter::Antialiasing, true);
}

void Canvas::fillRect(const QRectF& logical, const QBrush& brush) {
    // The cost is that of the mapped rectangle's bounding box, which is larger than the painted
    // area when the transform rotates.
    if (!mappable() || !spend(AreaWork(toTarget.mapRect(logical), image_.size())))
        return;
    painter_.setTransform(toTarget);
    painter_.fillRect(logical.normalized(), brush);
}

QFont Canvas::deviceFont(double scale) const {
    const LogFont& lf = state.font;
    QFont font(lf.face.isEmpty() ? QStringLiteral("Sans Serif") : lf.face);
    // A positive height is the cell height, which includes the internal leading.
    const double em = lf.height < 0 ? -lf.height : lf.height * 0.85;
    const double px = lf.height == 0 ? 16.0 : em * scale;
    // Clamped while still a double, so a huge height cannot overflow the int.
    font.setPixelSize(int(qBound(1.0, std::round(px), 4000.0)));
    font.setWeight(QFont::Weight(qBound(1, lf.weight == 0 ? 400 : lf.weight, 1000)));
    font.setItalic(lf.italic);
    font.setUnderline(lf.underline);
    font.setStrikeOut(lf.strikeOut);
    return font;
}

void Canvas::drawText(QPointF logical, const QString& text, const std::vector<double>& dx,
                      const QRectF* opaqueRect) {
    // Comes before the test for empty text, because a record may carry only a background
    // rectangle.
    if (opaqueRect)
        fillRect(*opaqueRect, state.bkColor);
    if (text.isEmpty() || !mappable())
        return;
    const QString shown = state.font.face.compare(u"Symbol", Qt::CaseInsensitive) == 0
                              ? SymbolFontToUnicode(text)
                              : text;
    // The lengths of the mapped unit vectors, so rotation and mirroring do not change the text
    // size: m11 = 0 with m12 = 2 still gives 2.
    const double sx = std::hypot(toTarget.m11(), toTarget.m12());
    const double sy = std::hypot(toTarget.m21(), toTarget.m22());
    const QFont font = deviceFont(sy);
    // Each character is charged as a square of the font's pixel size, limited to the image height.
    const double glyph = qMin<double>(font.pixelSize(), image_.height());
    if (!spend(shown.size() * AreaWork(QRectF(0, 0, glyph, glyph), image_.size())))
        return;
    const QFontMetricsF metrics(font);
    std::vector<double> advances;
    double width = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The dx list may be shorter than the text. Its entries are logical and need scaling,
        // while the font's own advances are already in target pixels.
        const double a =
            size_t(i) < dx.size() ? dx[size_t(i)] * sx : metrics.horizontalAdvance(shown.at(i));
        advances.push_back(a);
        width += a;
    }
    const quint32 align = state.textAlign;
    // Both bits of 6 mean centred, bit 2 alone right-aligned: a width of 100 starts at -50 or
    // -100. Vertically, 24 puts the baseline on the point, 8 the bottom and 0 the top. Centre and
    // baseline contain the bits of the other cases, so they are tested first.
    double x = (align & 6) == 6 ? -width / 2 : (align & 2) ? -width : 0;
    const double y = (align & 24) == 24 ? 0 : (align & 8) ? -metrics.descent() : metrics.ascent();
    painter_.save();
    painter_.resetTransform();
    painter_.translate(toTarget.map(logical));
    // The escapement counts tenths of a degree counter-clockwise, but QPainter turns clockwise,
    // hence the sign: 900 becomes -90.
    painter_.rotate(-state.font.escapement / 10.0);
    if (state.bkOpaque)
        painter_.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), state.bkColor);
    painter_.setFont(font);
    painter_.setPen(state.textColor);
    // Without dx the whole string goes to Qt, which can shape and kern it. With dx every character
    // is placed alone at its given advance.
    if (dx.empty()) {
        painter_.drawText(QPointF(x, y), shown);
    } else {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            painter_.drawText(QPointF(x, y), QString(shown.at(i)));
            x += advances[size_t(i)];
        }
    }
    painter_.restore();
}

void Canvas::drawBitmap(const QRectF& dest, const Dib& dib, QRectF from, quint32 rop) {
    if (dest.normalized().isEmpty() || !mappable())
        return;
    // Limited in floating point first: a file's rectangle need not fit an int.
    const QRect region = from.intersected(QRectF(QPointF(), QSizeF(dib.size()))).toAlignedRect();
    if (region.isEmpty())
        return;
    const QRectF drawn = toTarget.mapRect(dest.normalized());
    // The region is expanded only as finely as the drawn size needs, and the cost is known before
    // any pixel is converted.
    const QSize size = ExpandedSize(region.size(), drawn.size(), image_.size());
    // Expanding a pixel costs about what painting one does.
    const QSize picture = image_.size();
    if (!spend(AreaWork(drawn, picture) + AreaWork(QRectF(QPointF(), QSizeF(size)), size)))
        return;
    // The source rectangle in the expanded region's pixels.
    const double sx = double(size.width()) / region.width();
    const double sy = double(size.height()) / region.height();
    // If 4000 source pixels from x = 100 were expanded to 1000, sx is 0.25 and a source x of 100.5
    // becomes 0.125. The fraction survives although the region was rounded out to whole pixels.
    from = QRectF((from.x() - region.x()) * sx, (from.y() - region.y()) * sy, from.width() * sx,
                  from.height() * sy);
    drawImage(dest, dib.expand(region, size), from, rop);
}

void Canvas::drawImage(const QRectF& dest, const QImage& source, QRectF from, quint32 rop) {
    if (source.isNull())
        return;
    QImage image = source;
    QRectF target = dest;
    // A negative side asks for a mirrored picture. The image is flipped and the source measured
    // from the opposite edge: in a 100-pixel row, 10 to 30 becomes 70 to 90. This must happen
    // before normalized() removes the signs.
    if (target.width() < 0 || target.height() < 0) {
        image = image.mirrored(target.width() < 0, target.height() < 0);
        from = QRectF(target.width() < 0 ? image.width() - from.right() : from.left(),
                      target.height() < 0 ? image.height() - from.bottom() : from.top(),
                      from.width(), from.height());
        target = target.normalized();
    }
    painter_.save();
    painter_.setTransform(toTarget);
    // The blend modes match the bitwise operations for pure black and white, as in masks: white
    // leaves the target unchanged under Multiply, and black does under Lighten and Difference.
    // Codes without a case are drawn as a plain copy.
    switch (rop) {
    case 0x008800C6: // SRCAND
        painter_.setCompositionMode(QPainter::CompositionMode_Multiply);
        break;
    case 0x00EE0086: // SRCPAINT
        painter_.setCompositionMode(QPainter::CompositionMode_Lighten);
        break;
    case 0x00660046: // SRCINVERT
        painter_.setCompositionMode(QPainter::CompositionMode_Difference);
        break;
    case 0x00330008: // NOTSRCCOPY
        image.invertPixels();
        break;
    default:
        break;
    }
    painter_.drawImage(target, image, from);
    painter_.restore();
}

// Any other operation code paints nothing, and so does PATCOPY with an empty brush.
void Canvas::patBlt(const QRectF& logical, quint32 rop) {
    if (rop == 0x00000042) // BLACKNESS
        fillRect(logical, Qt::black);
    else if (rop == 0x00FF0062) // WHITENESS
        fillRect(logical, Qt::white);
    else if (rop == 0x00F00021 && !state.brush.null) // PATCOPY
        fillRect(logical, state.brush.brush);
}

void Canvas::clipDevice(const QRegion& region, int mode) {
    // clipRegion() answers in the painter's current coordinates. The transform must be reset
    // first, or target pixels would be combined with logical units.
    painter_.resetTransform();
    // Without a clip the whole image counts as the current region, so that subtracting from it
    // leaves the rest of the picture.
    const QRegion current = painter_.hasClipping() ? painter_.clipRegion() : QRegion(image_.rect());
    switch (mode) {
    case 1:
        painter_.setClipRegion(current.intersected(region));
        break;
    case 2:
        painter_.setClipRegion(current.united(region));
        break;
    case 3:
        painter_.setClipRegion(current.xored(region));
        break;
    case 4:
        painter_.setClipRegion(current.subtracted(region));
        break;
    default:
        painter_.setClipRegion(region);
    }
}

void Canvas::intersectClip(const QRectF& logical) {
    if (!mappable())
        return;
    painter_.setTransform(toTarget);
    painter_.setClipRect(logical.normalized(), Qt::IntersectClip);
}

void Canvas::clipPath(const QPainterPath& logical, bool replace) {
    // A clip has no rough variant, so only the smooth estimate is tried. If it is refused, the
    // previous clip stays in force.
    if (!mappable() || !spend(PathWork(logical, toTarget, 0, image_.size()).smooth))
        return;
    painter_.setTransform(toTarget);
    painter_.setClipPath(logical,
                         replace || !painter_.hasClipping() ? Qt::ReplaceClip : Qt::IntersectClip);
}

void Canvas::excludeClip(const QRectF& logical) {
    // Takes away the bounding box of the mapped rectangle, as whole target pixels.
    if (mappable())
        clipDevice(targetRect(toTarget.mapRect(logical.normalized())), 4);
}

QRect Canvas::targetRect(const QRectF& rect) const {
    // Cut to the image plus one pixel before the conversion to int, so huge coordinates cannot
    // overflow: on a 100-pixel-wide image the result stays within -1 to 101.
    return rect.intersected(QRectF(image_.rect()).adjusted(-1, -1, 1, 1)).toAlignedRect();
}

QPainterPath Canvas::arcPath(const QRectF& rawBox, QPointF start, QPointF end, int kind) const {
    const QRectF box = rawBox.normalized();
    QPainterPath path;
    if (box.width() <= 0 || box.height() <= 0)
        return path;
    const QPointF c = box.center();
    // Dividing by the box's sides turns the ellipse into a circle, which is how arcTo measures
    // angles; y is negated because it grows downwards. In a 200 by 100 box at the origin, the
    // point (200, 0) gives 0.5 and 0.5, so 45 degrees.
    const auto angle = [&](QPointF p) {
        return std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()) * 180 /
               M_PI;
    };
    const double a0 = angle(start), a1 = angle(end);
    // Counter-clockwise on the device; a mirrored mapping turns it round in logical units.
    const bool clockwise = state.clockwiseArcs != (toTarget.determinant() < 0);
    // Adding 720 keeps the difference positive, as fmod would keep a minus sign. From 90 to 0
    // degrees this gives 270 counter-clockwise or 90 clockwise. Equal angles give 0, which means
    // the full ellipse.
    double sweep =
        clockwise ? std::fmod(a0 - a1 + 720.0, 360.0) : std::fmod(a1 - a0 + 720.0, 360.0);
    if (sweep == 0)
        sweep = 360;
    if (clockwise)
        sweep = -sweep;
    // A pie starts at the centre, and arcTo adds the line out to the arc. The other kinds start on
    // the arc itself, so closing the path draws the chord.
    if (kind == 2)
        path.moveTo(c);
    else
        path.arcMoveTo(box, a0);
    path.arcTo(box, a0, sweep);
    if (kind != 0)
        path.closeSubpath();
    return path;
}

} // namespace metafile

} // namespace quillet
