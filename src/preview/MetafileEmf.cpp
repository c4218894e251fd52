// The 32-bit (enhanced) metafile player. Every record starts with its type and
// its size in bytes; offsets inside a record count from the record's start.

#include "preview/Metafile.h"

#include "text/CodePage.h"

#include <QRegion>
#include <cmath>

namespace quillet::metafile {

namespace {

// Plays an enhanced metafile onto an image. PlayEmf reads the header, ForEachRecord cuts the data
// into records, and the player turns each one into a change of canvas state, a change in its
// object table or a drawing call. Coordinates pass through a transform built from the world, page
// and device mappings, which updateMapping must refresh before anything in logical units is
// painted. While a path is being recorded, lines and shapes collect in one shared path, which a
// later record fills, strokes or clips with. Selecting an object copies it from the table into the
// canvas state.
struct Record {
    quint32 type = 0;
    Bytes p; // the whole record, type and size included
    qint64 size() const { return p.data.size(); }
    bool need(qint64 bytes) const { return size() >= bytes; }
    QPointF point(qint64 o) const { return QPointF(p.i32(o), p.i32(o + 4)); }
    // A block the record points at, empty when it lies outside the record.
    QByteArrayView block(qint64 offsetField, qint64 sizeField) const {
        return p.mid(p.u32(offsetField), p.u32(sizeField));
    }
};

// Steps by each record's own size field, so the first damaged size ends the walk and whatever was
// drawn before it stays. A size below 8 could not even hold the type and size, and a size of 0
// would keep the loop at the same offset.
template <typename Visit> void ForEachRecord(const Bytes& in, Visit visit) {
    qint64 offset = 0;
    for (int n = 0; n < kMaxRecords; ++n) {
        const quint32 size = in.u32(offset + 4);
        if (size < 8 || !in.has(offset, size))
            return;
        const Record r{in.u32(offset), Bytes{in.data.sliced(offset, size)}};
        if (r.type == 14 || !visit(r)) // EOF
            return;
        offset += size;
    }
}

// Only the member that matches kind carries meaning. Empty is a slot that was never filled or was
// deleted; Other takes up a slot, but selecting it changes nothing.
struct EmfObject {
    enum Kind { Empty, Pen, Brush, Font, Other } kind = Empty;
    PenSpec pen;
    BrushSpec brush;
    LogFont font;
};

// Stock objects 0 to 17: five brushes from white to black, the null brush,
// white, black and null pens, then palette and fonts.
EmfObject StockObject(quint32 index) {
    static const int greys[] = {255, 192, 128, 64, 0};
    if (index < 5)
        return {
            EmfObject::Brush, {}, {false, QColor(greys[index], greys[index], greys[index])}, {}};
    if (index == 5)
        return {EmfObject::Brush, {}, {true, {}}, {}};
    // Pen style 5 is the null pen, so 6 gives a white pen, 7 a black one and 8 one that draws
    // nothing.
    if (index >= 6 && index <= 8)
        return {EmfObject::Pen,
                PenFromStyle(index == 8 ? 5 : 0, 0, index == 6 ? Qt::white : Qt::black),
                {},
                {}};
    // All stock fonts become the same default font. Indexes 9 and 15 fall through to an Empty
    // object, so selecting them leaves the state as it is.
    if (index >= 10 && index <= 17 && index != 15)
        return {EmfObject::Font, {}, {}, {}};
    return {};
}

class EmfPlayer {
public:
    EmfPlayer(QImage& image, const EmfHeader& header) : canvas_(image), header_(header) {
        // Maps the device frame onto the whole image. With a frame from 100 to 300 across and an
        // image 400 wide, device x 250 becomes (250 - 100) * 2 = 300. PlayEmf has already turned
        // away empty frames, so the divisions are by non-zero sizes.
        const QRectF frame = EmfDeviceFrame(header);
        deviceToTarget_ =
            QTransform::fromTranslate(-frame.left(), -frame.top()) *
            QTransform::fromScale(image.width() / frame.width(), image.height() / frame.height());
        // The handle count comes from the file, so it is limited before memory is taken. Slot 0
        // exists but createObject never fills it.
        objects_.resize(size_t(qBound(1, header.handles, 65536)));
    }

    bool play(const Record& r);

private:
    void updateMapping();
    QTransform pageTransform() const;
    void shape(const QPainterPath& path, bool fill);
    void polyline(const Record& r, bool small, bool fromCurrent, bool bezier);
    void polygon(const Record& r, bool small);
    void polyPoly(const Record& r, bool small, bool closed);
    bool playPoints(const Record& r);
    void drawPath(bool fill, bool stroke);
    void createObject(const Record& r, EmfObject object);
    void select(quint32 index);
    LogFont readFont(const Record& r) const;
    void text(const Record& r, bool wide);
    void bitmap(const Record& r, QRectF dest, QRectF source, quint32 rop, qint64 fields,
                bool bottomUp, bool alpha);
    void clipRegion(const Record& r);
    void clipPath(quint32 mode);

    Canvas canvas_;
    EmfHeader header_;
    // Fixed for the whole playback. It is the last step of the drawing transform and is also used
    // alone for clip regions.
    QTransform deviceToTarget_;
    std::vector<EmfObject> objects_;
    // Says where lines and shapes go, not whether path_ holds anything: ENDPATH clears this flag
    // but keeps the path for the record that uses it.
    bool inPath_ = false;
    QPainterPath path_;
};

QTransform EmfPlayer::pageTransform() const {
    const DcState& s = canvas_.state;
    double sx = 1, sy = 1;
    const double mmX = header_.pixelsPerMm.width(), mmY = header_.pixelsPerMm.height();
    // Millimetres per logical unit, indexed by map mode; entries 0 and 1 are never read. Mode 4
    // counts hundredths of an inch, so at 4 pixels per millimetre 100 units cover 100 * 0.254 * 4
    // = 101.6 pixels.
    static const double unitMm[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
    if (s.mapMode >= 2 && s.mapMode <= 6) {
        sx = unitMm[s.mapMode] * mmX;
        // In these fixed-unit modes y grows upwards, while device rows grow downwards, hence the
        // minus sign.
        sy = -unitMm[s.mapMode] * mmY;
    } else if (s.mapMode == 7 || s.mapMode == 8) {
        const auto safe = [](double v) { return v == 0 ? 1.0 : v; };
        sx = s.viewportExt.width() / safe(s.windowExt.width());
        sy = s.viewportExt.height() / safe(s.windowExt.height());
        if (s.mapMode == 7) { // same scale both ways, keeping the directions
            // With sx = 2 and sy = -0.5 the smaller size 0.5 wins, giving 0.5 and -0.5, so the
            // picture keeps its proportions and stays flipped.
            const double m = qMin(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    }
    // The offsets make the window origin land on the viewport origin. With a window origin of 10,
    // a viewport origin of 50 and a scale of 2 the offset is 30, and x = 10 maps to 50.
    return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                      s.viewportOrg.y() - s.windowOrg.y() * sy);
}

void EmfPlayer::updateMapping() {
    // Qt applies the left factor first, so a point goes through world, page and device in that
    // order. Swapping factors would change the picture. The product is rebuilt for each drawing
    // because records, RESTOREDC included, can change the state it depends on.
    canvas_.toTarget = canvas_.state.world * pageTransform() * deviceToTarget_;
}

void EmfPlayer::shape(const QPainterPath& path, bool fill) {
    // Inside a path the fill argument is dropped: the record that later uses the path decides
    // between filling and stroking.
    if (inPath_) {
        path_.addPath(path);
        return;
    }
    updateMapping();
    canvas_.fillAndStroke(path, fill, true);
}

std::vector<QPointF> ReadPoints(const Record& r, qint64 offset, qint64 count, bool small) {
    const qint64 step = small ? 4 : 8;
    // The limit is the number of whole points between offset and the end of the record. With 20
    // bytes left that is 5 points of 16-bit values or 2 points of 32-bit values.
    count = BoundedCount(count, (r.size() - offset) / step);
    std::vector<QPointF> points;
    points.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 o = offset + i * step;
        points.push_back(small ? QPointF(r.p.i16(o), r.p.i16(o + 2)) : r.point(o));
    }
    return points;
}

void AddPoints(QPainterPath& path, const std::vector<QPointF>& points, size_t from, bool bezier) {
    // Each curve uses up three points, and one or two left over at the end are ignored. With 7
    // points and from = 1, the first point is the start and two curves follow, from points 1 to 3
    // and 4 to 6.
    if (bezier) {
        for (size_t i = from; i + 2 < points.size(); i += 3)
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
    } else {
        for (size_t i = from; i < points.size(); ++i)
            path.lineTo(points[i]);
    }
}

void EmfPlayer::polyline(const Record& r, bool small, bool fromCurrent, bool bezier) {
    // Bytes 8 to 23 hold the bounding rectangle, which is not needed here. The point count follows
    // at 24 and the points at 28.
    const auto points = ReadPoints(r, 28, r.p.u32(24), small);
    if (points.empty())
        return;
    DcState& s = canvas_.state;
    QPainterPath segment;
    if (inPath_) {
        // A record that continues from the current position simply extends a path that already has
        // elements. Only an empty path needs a starting point; the other records begin a new
        // subpath at their first point.
        if (path_.elementCount() == 0 || !fromCurrent)
            path_.moveTo(fromCurrent ? s.current : points.front());
        AddPoints(path_, points, fromCurrent ? 0 : 1, bezier);
    } else {
        segment.moveTo(fromCurrent ? s.current : points.front());
        AddPoints(segment, points, fromCurrent ? 0 : 1, bezier);
        updateMapping();
        canvas_.fillAndStroke(segment, false, true);
    }
    // Only the "to" records move the current position; a plain polyline or curve leaves it where
    // it was.
    if (fromCurrent)
        s.current = points.back();
}

void EmfPlayer::polygon(const Record& r, bool small) {
    const auto points = ReadPoints(r, 28, r.p.u32(24), small);
    if (points.empty())
        return;
    QPainterPath path(points.front());
    AddPoints(path, points, 1, false);
    path.closeSubpath();
    shape(path, true);
}

void EmfPlayer::polyPoly(const Record& r, bool small, bool closed) {
    const qint64 polys = BoundedCount(r.p.u32(24), (r.size() - 32) / 4);
    // The table of point counts starts at byte 32 with 4 bytes per list, and the points of all
    // lists follow it. With 2 lists the points begin at 32 + 2 * 4 = 40.
    qint64 offset = 32 + polys * 4;
    QPainterPath path;
    for (qint64 k = 0; k < polys; ++k) {
        const auto points = ReadPoints(r, offset, r.p.u32(32 + k * 4), small);
        // The lists lie back to back. If the first of those 2 lists has 3 points of 16-bit values,
        // the second starts at 40 + 3 * 4 = 52.
        offset += qint64(points.size()) * (small ? 4 : 8);
        if (points.empty())
            continue;
        path.moveTo(points.front());
        AddPoints(path, points, 1, false);
        if (closed)
            path.closeSubpath();
    }
    // Closed polygons go out as one path in one call, so the fill rule works across them and an
    // inner polygon can leave a hole.
    if (closed || inPath_) {
        shape(path, closed);
    } else {
        updateMapping();
        canvas_.fillAndStroke(path, false, true);
    }
}

// Uses up the recorded path and also ends a recording that is still open. The points were stored
// in logical units, so the mapping in force now applies, not the one at the time they were added.
void EmfPlayer::drawPath(bool fill, bool stroke) {
    inPath_ = false;
    updateMapping();
    canvas_.fillAndStroke(path_, fill, stroke);
    path_ = QPainterPath();
}

void EmfPlayer::createObject(const Record& r, EmfObject object) {
    // The file itself chooses the slot. An index outside the table is ignored, as is 0, and
    // creating into a used slot replaces what was there.
    const quint32 index = r.p.u32(8);
    if (index > 0 && index < objects_.size())
        objects_[index] = std::move(object);
}

void EmfPlayer::select(quint32 index) {
    // The high bit marks a stock object: 0x80000005 selects stock object 5, the null brush. The
    // object is copied into the state, so deleting or replacing its slot later does not affect
    // what is selected. An empty slot or an unknown index changes nothing.
    const EmfObject o = index & 0x80000000u       ? StockObject(index & 0x7FFFFFFFu)
                        : index < objects_.size() ? objects_[index]
                                                  : EmfObject{};
    if (o.kind == EmfObject::Pen)
        canvas_.state.pen = o.pen;
    else if (o.kind == EmfObject::Brush)
        canvas_.state.brush = o.brush;
    else if (o.kind == EmfObject::Font)
        canvas_.state.font = o.font;
}

LogFont EmfPlayer::readFont(const Record& r) const {
    LogFont f;
    // The font description begins at byte 12, after the handle. The width at 16 and the
    // orientation at 24 are skipped.
    f.height = r.p.i32(12);
    f.escapement = r.p.i32(20);
    f.weight = r.p.i32(28);
    f.italic = r.p.u8(32);
    f.underline = r.p.u8(33);
    f.strikeOut = r.p.u8(34);
    f.charset = r.p.u8(35);
    const QByteArrayView face = r.p.mid(40, BoundedCount(64, r.size() - 40));
    f.face = QString::fromUtf16(reinterpret_cast<const char16_t*>(face.data()), face.size() / 2);
    f.face.truncate(f.face.indexOf(QChar(0)));
    return f;
}

void EmfPlayer::text(const Record& r, bool wide) {
    if (!r.need(76))
        return;
    // Counts characters, not bytes, so wide text takes up twice as many bytes.
    const qint64 chars = r.p.u32(44);
    const QByteArrayView raw = r.p.mid(r.p.u32(48), wide ? chars * 2 : chars);
    QString s;
    if (wide) {
        // Joins two bytes, low byte first, so the text may start at any offset: 0x41 then 0x30
        // gives 0x3041.
        for (qint64 i = 0; i + 1 < raw.size(); i += 2)
            s.append(QChar(char16_t(quint8(raw[i]) | (quint8(raw[i + 1]) << 8))));
    } else {
        s = DecodeCodePage(raw, CharsetCodePage(canvas_.state.font.charset));
    }
    const quint32 options = r.p.u32(52);
    const qint64 stride = options & 0x2000 ? 8 : 4; // ETO_PDY gives x and y advances
    std::vector<double> dx;
    const qint64 dxOffset = r.p.u32(72);
    // Advances are kept only when each decoded character has its own. If 4 bytes decode to 2
    // double-byte characters the lengths differ, dx stays empty and the font's spacing is left to
    // apply. With pairs of advances only the x value of each pair is read.
    if (raw.size() && s.size() == chars && dxOffset && r.p.has(dxOffset, chars * stride))
        for (qint64 i = 0; i < chars; ++i)
            dx.push_back(r.p.i32(dxOffset + i * stride));
    const QRectF rect = r.p.rectL(56);
    DcState& st = canvas_.state;
    updateMapping();
    // Bit 0 of the alignment means the text starts at the current position, and the point in the
    // record is ignored.
    const bool updateCp = st.textAlign & 1;
    canvas_.drawText(updateCp ? st.current : r.point(36), s, dx, options & 0x2 ? &rect : nullptr);
}

// The fields argument is the byte offset of four values in a row: offset and size of the bitmap
// header, then offset and size of the pixels. For BITBLT, with 84, they sit at 84, 88, 92 and 96.
void EmfPlayer::bitmap(const Record& r, QRectF dest, QRectF source, quint32 rop, qint64 fields,
                       bool bottomUp, bool alpha) {
    updateMapping();
    const QByteArrayView info = r.block(fields, fields + 4);
    const QByteArrayView bits = r.block(fields + 8, fields + 12);
    if (r.p.u32(fields + 4) == 0) // no source bitmap: the brush or a fixed colour
        return canvas_.patBlt(dest, rop);
    const auto dib = Dib::FromInfo(info, bits, alpha);
    if (!dib)
        return;
    // A source without area stands for the whole bitmap. Otherwise a source counted from the
    // bottom row is turned round to count from the top: in a bitmap of 100 rows, top 10 with
    // height 30 becomes 100 - 10 - 30 = 60.
    if (source.isEmpty())
        source = QRectF(QPointF(), dib->size());
    else if (bottomUp)
        source.moveTop(dib->size().height() - source.top() - source.height());
    canvas_.drawBitmap(dest, *dib, source, rop);
}

void EmfPlayer::clipRegion(const Record& r) {
    const quint32 bytes = r.p.u32(8), mode = r.p.u32(12);
    QPainter& painter = canvas_.painter();
    if (bytes == 0) {
        if (mode == 5) // RGN_COPY without a region: no clipping
            painter.setClipping(false);
        return;
    }
    // The region data starts at byte 16 with a 32-byte header, whose rectangle count lies at 24.
    // The rectangles follow at 48, 16 bytes each.
    const qint64 count = BoundedCount(r.p.u32(24), (r.size() - 48) / 16);
    std::vector<QRect> rects;
    // Region rectangles are already in device units, so the world and page mappings must not be
    // applied to them.
    for (qint64 i = 0; i < count; ++i)
        rects.push_back(canvas_.targetRect(deviceToTarget_.mapRect(r.p.rectL(48 + i * 16))));
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    canvas_.clipDevice(region, int(mode));
}

void EmfPlayer::clipPath(quint32 mode) {
    inPath_ = false;
    updateMapping();
    canvas_.clipPath(path_, mode == 5);
    path_ = QPainterPath();
}

QTransform ReadXform(const Bytes& b, qint64 o) {
    // The file stores the six values in the order this constructor takes them: the 2 by 2 matrix
    // row by row, then the x and y offsets.
    return QTransform(b.f32(o), b.f32(o + 4), b.f32(o + 8), b.f32(o + 12), b.f32(o + 16),
                      b.f32(o + 20));
}

// The point-list records, 32-bit (2 to 8) and 16-bit (85 to 91) in the same order.
bool EmfPlayer::playPoints(const Record& r) {
    const bool small = r.type >= 85 && r.type <= 91;
    // Subtracting 83 folds the 16-bit types onto the 32-bit ones, for example 87 onto 4, so that
    // each shape has one case. Only the size of the stored values still differs.
    switch (small ? r.type - 83 : r.type) {
    case 2: // POLYBEZIER
        polyline(r, small, false, true);
        return true;
    case 3: // POLYGON
        polygon(r, small);
        return true;
    case 4: // POLYLINE
        polyline(r, small, false, false);
        return true;
    case 5: // POLYBEZIERTO
        polyline(r, small, true, true);
        return true;
    case 6: // POLYLINETO
        polyline(r, small, true, false);
        return true;
    case 7: // POLYPOLYLINE
    case 8: // POLYPOLYGON
        polyPoly(r, small, (small ? r.type - 83 : r.type) == 8);
        return true;
    default:
        return false;
    }
}

bool EmfPlayer::play(const Record& r) {
    // The point records are tried first; a false result means the type is none of them and the
    // switch below must deal with it.
    if (playPoints(r))
        return true;
    DcState& s = canvas_.state;
    const Bytes& p = r.p;
    switch (r.type) {
    case 9: // SETWINDOWEXTEX
        s.windowExt = QSizeF(p.i32(8), p.i32(12));
        break;
    case 10: // SETWINDOWORGEX
        s.windowOrg = r.point(8);
        break;
    case 11: // SETVIEWPORTEXTEX
        s.viewportExt = QSizeF(p.i32(8), p.i32(12));
        break;
    case 12: // SETVIEWPORTORGEX
        s.viewportOrg = r.point(8);
        break;
    case 17: // SETMAPMODE
        s.mapMode = int(p.u32(8));
        break;
    case 33: // SAVEDC
        canvas_.save();
        break;
    case 34: // RESTOREDC
        canvas_.restore(p.i32(8));
        break;
    case 35: // SETWORLDTRANSFORM
        s.world = ReadXform(p, 8);
        break;
    case 36: { // MODIFYWORLDTRANSFORM
        const QTransform x = ReadXform(p, 8);
        const quint32 mode = p.u32(32);
        // Mode 1 resets the transform, 2 applies the new one before the current one, 3 applies it
        // after, and 4 replaces it. Another mode leaves it unchanged.
        s.world = mode == 1   ? QTransform()
                  : mode == 2 ? x * s.world
                  : mode == 3 ? s.world * x
                  : mode == 4 ? x
                              : s.world;
        break;
    }
    case 38: // CREATEPEN
        createObject(r,
                     {EmfObject::Pen, PenFromStyle(p.u32(12), p.i32(16), p.colorRef(24)), {}, {}});
        break;
    case 95: { // EXTCREATEPEN
        // The width is passed on only for geometric pens, which have a type bit set in the mask; a
        // cosmetic pen gets 0. Brush style 1 is the null brush, and a pen made with it draws
        // nothing.
        PenSpec pen =
            PenFromStyle(p.u32(28), (p.u32(28) & 0xF0000) ? p.u32(32) : 0, p.colorRef(40));
        pen.null = pen.null || p.u32(36) == 1;
        createObject(r, {EmfObject::Pen, pen, {}, {}});
        break;
    }
    case 39: // CREATEBRUSHINDIRECT
        createObject(
            r, {EmfObject::Brush, {}, BrushFromStyle(p.u32(12), p.colorRef(16), p.u32(20)), {}});
        break;
    case 93:   // CREATEMONOBRUSH
    case 94: { // CREATEDIBPATTERNBRUSHPT
        // Starting from a plain pattern brush means that a tile that cannot be decoded still puts
        // a brush in the slot.
        BrushSpec brush = BrushFromStyle(3, {}, 0);
        if (const auto tile = Dib::FromInfo(r.block(16, 20), r.block(24, 28)))
            brush.brush = PatternBrush(*tile, canvas_.size());
        createObject(r, {EmfObject::Brush, {}, brush, {}});
        break;
    }
    case 82: // EXTCREATEFONTINDIRECTW
        createObject(r, {EmfObject::Font, {}, {}, readFont(r)});
        break;
    case 49: // CREATEPALETTE
        createObject(r, {EmfObject::Other, {}, {}, {}});
        break;
    case 37: // SELECTOBJECT
        select(p.u32(8));
        break;
    case 40: // DELETEOBJECT
        // Stock handles have the high bit set and so lie outside the table; deleting one does
        // nothing.
        if (p.u32(8) < objects_.size())
            objects_[p.u32(8)] = EmfObject{};
        break;
    case 18: // SETBKMODE
        s.bkOpaque = p.u32(8) == 2;
        break;
    case 25: // SETBKCOLOR
        s.bkColor = p.colorRef(8);
        break;
    case 24: // SETTEXTCOLOR
        s.textColor = p.colorRef(8);
        break;
    case 22: // SETTEXTALIGN
        s.textAlign = p.u32(8);
        break;
    case 19: // SETPOLYFILLMODE
        s.fillRule = p.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 57: // SETARCDIRECTION
        s.clockwiseArcs = p.u32(8) == 2;
        break;
    case 27: // MOVETOEX
        s.current = r.point(8);
        if (inPath_)
            path_.moveTo(s.current);
        break;
    case 54: { // LINETO
        const QPointF to = r.point(8);
        if (inPath_) {
            if (path_.elementCount() == 0)
                path_.moveTo(s.current);
            path_.lineTo(to);
        } else {
            QPainterPath line(s.current);
            line.lineTo(to);
            updateMapping();
            canvas_.fillAndStroke(line, false, true);
        }
        s.current = to;
        break;
    }
    case 43: { // RECTANGLE
        QPainterPath path;
        path.addRect(p.rectL(8).normalized());
        shape(path, true);
        break;
    }
    case 44: { // ROUNDRECT
        QPainterPath path;
        // The record gives the full width and height of the corner ellipse while Qt wants radii,
        // so a width of 20 becomes 10.
        path.addRoundedRect(p.rectL(8).normalized(), std::abs(double(p.i32(24))) / 2,
                            std::abs(double(p.i32(28))) / 2);
        shape(path, true);
        break;
    }
    case 42: { // ELLIPSE
        QPainterPath path;
        path.addEllipse(p.rectL(8).normalized());
        shape(path, true);
        break;
    }
    case 45:   // ARC
    case 46:   // CHORD
    case 47: { // PIE
        const int kind = r.type == 45 ? 0 : r.type == 46 ? 1 : 2;
        // The mapping is refreshed before arcPath is called, because shape refreshes it only
        // afterwards, and not at all while a path is recorded.
        updateMapping();
        shape(canvas_.arcPath(p.rectL(8), r.point(24), r.point(32), kind), kind != 0);
        break;
    }
    case 59: // BEGINPATH
        inPath_ = true;
        path_ = QPainterPath();
        break;
    case 60: // ENDPATH
        inPath_ = false;
        break;
    case 68: // ABORTPATH
        inPath_ = false;
        path_ = QPainterPath();
        break;
    case 61: // CLOSEFIGURE
        path_.closeSubpath();
        break;
    case 62: // FILLPATH
        drawPath(true, false);
        break;
    case 63: // STROKEANDFILLPATH
        drawPath(true, true);
        break;
    case 64: // STROKEPATH
        drawPath(false, true);
        break;
    case 67: // SELECTCLIPPATH
        clipPath(p.u32(8));
        break;
    case 83: // EXTTEXTOUTA
    case 84: // EXTTEXTOUTW
        text(r, r.type == 84);
        break;
    case 15: // SETPIXELV
        updateMapping();
        canvas_.fillRect(QRectF(r.point(8), QSizeF(1, 1)), p.colorRef(16));
        break;
    case 76: // BITBLT
        bitmap(r, QRectF(r.point(24), QSizeF(p.i32(32), p.i32(36))),
               QRectF(r.point(44), QSizeF(p.i32(32), p.i32(36))), p.u32(40), 84, false, false);
        break;
    case 77:  // STRETCHBLT
    case 114: // ALPHABLEND
        // For ALPHABLEND the value at 40 is the blend function, not a raster operation, so a plain
        // source copy is used in its place. A non-zero top byte says that the pixels carry their
        // own alpha.
        bitmap(r, QRectF(r.point(24), QSizeF(p.i32(32), p.i32(36))),
               QRectF(r.point(44), QSizeF(p.i32(100), p.i32(104))),
               r.type == 114 ? 0x00CC0020 : p.u32(40), 84, false,
               r.type == 114 && (p.u32(40) & 0xFF000000u));
        break;
    case 81: // STRETCHDIBITS
        bitmap(r, QRectF(r.point(24), QSizeF(p.i32(72), p.i32(76))),
               QRectF(r.point(32), QSizeF(p.i32(40), p.i32(44))), p.u32(68), 48, true, false);
        break;
    case 80: // SETDIBITSTODEVICE
        bitmap(r, QRectF(r.point(24), QSizeF(p.i32(40), p.i32(44))),
               QRectF(r.point(32), QSizeF(p.i32(40), p.i32(44))), 0x00CC0020, 48, true, false);
        break;
    case 30: // INTERSECTCLIPRECT
        updateMapping();
        canvas_.intersectClip(p.rectL(8));
        break;
    case 29: // EXCLUDECLIPRECT
        updateMapping();
        canvas_.excludeClip(p.rectL(8));
        break;
    case 75: // EXTSELECTCLIPRGN
        clipRegion(r);
        break;
    default: // comments, palettes and the rest change nothing we draw
        break;
    }
    return true;
}

} // namespace

QImage PlayEmf(QByteArrayView bytes, QSize target) {
    const Bytes in{bytes};
    const auto header = ReadEmfHeader(in);
    if (!header || EmfDeviceFrame(*header).isEmpty())
        return {};
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        // The inner scope destroys the player, and with it the canvas that paints on the image,
        // before the image is converted.
        EmfPlayer player(image, *header);
        ForEachRecord(in, [&](const Record& r) { return player.play(r); });
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace quillet::metafile
