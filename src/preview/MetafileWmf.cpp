// The 16-bit metafile player. Parameters of a record are 16-bit words; points
// and rectangles are stored with their last coordinate first.

#include "preview/Metafile.h"

#include "text/CodePage.h"

#include <cmath>
#include <set>

namespace quillet::metafile {

namespace {

// Plays the older 16-bit metafile format onto an image and works out its natural size. ReadHeader
// decides whether the data is such a file, for all three public functions alike; ForEachRecord
// then walks the records, and WmfPlayer turns them into canvas state, table objects or drawing
// calls. The file never states object numbers when it creates objects: they follow from the order
// of creation and deletion, so a creating record must take a slot even if its content is of no
// use. Drawing refreshes the mapping first, which stretches the current window over the image.
constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
// Serves twice, as the player's starting window and as the size WmfSize reports when the file
// gives none, so the two agree.
constexpr QSizeF kDefaultWindow(800, 600);

struct WmfHeader {
    qint64 firstRecord = 0;
    bool placeable = false;
    QRectF bounds;
    int unitsPerInch = 1440;
};

std::optional<WmfHeader> ReadHeader(const Bytes& in) {
    WmfHeader h;
    qint64 start = 0;
    // The optional placeable prefix is 22 bytes long, and the ordinary header follows it. The
    // checksum in its last word is not compared.
    if (in.u32(0) == kPlaceableKey) {
        h.placeable = true;
        // Here the order is left, top, right, bottom, unlike the rectangles inside most records.
        // Normalizing makes width and height positive even if the corners are swapped.
        const double left = in.i16(6), top = in.i16(8), right = in.i16(10), bottom = in.i16(12);
        h.bounds = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
        // WmfSize divides by this value, so a stored 0 is replaced by the default.
        h.unitsPerInch = in.u16(14) ? in.u16(14) : 1440;
        start = 22;
    }
    const quint16 type = in.u16(start), headerWords = in.u16(start + 2),
                  version = in.u16(start + 4);
    // A file without the prefix has no signature, so these fixed values are what tells a metafile
    // from other data. The header must be 9 words, which is the 18 bytes skipped below.
    if (!in.has(start, 18) || (type != 1 && type != 2) || headerWords != 9 ||
        (version != 0x0100 && version != 0x0300))
        return std::nullopt;
    h.firstRecord = start + 18;
    return h;
}

// One record: its function and its parameter bytes.
struct Record {
    quint16 function = 0;
    Bytes p;
    qint64 size() const { return p.data.size(); }
    bool need(qint64 bytes) const { return size() >= bytes; }
    // The index counts 16-bit words from the first parameter, not from the start of the record.
    // Values are signed, and as doubles they can be scaled and halved without integer rounding.
    double w(int index) const { return p.i16(qint64(index) * 2); }
};

// Calls Visit for every record up to the end record, a damaged record or the cap.
template <typename Visit> void ForEachRecord(const Bytes& in, qint64 offset, Visit visit) {
    for (int n = 0; n < kMaxRecords; ++n) {
        const quint32 words = in.u32(offset);
        // The size counts words and includes the 6 bytes of size and function, so 3 is the least a
        // record can have. A smaller value, such as 0, could keep the loop from moving on.
        if (words < 3 || !in.has(offset, qint64(words) * 2))
            return;
        // A record of 7 words is 14 bytes: 6 for size and function, then 8 parameter bytes, which
        // are words 0 to 3 for the player.
        Record r{in.u16(offset + 4), Bytes{in.data.sliced(offset + 6, qint64(words) * 2 - 6)}};
        if (r.function == 0 || !visit(r))
            return;
        offset += qint64(words) * 2;
    }
}

QRectF RectParams(const Record& r, int first) { // bottom, right, top, left
    // Swapped corners give a negative width or height, which is why the shapes that add this
    // rectangle to a path normalize it first.
    return QRectF(QPointF(r.w(first + 3), r.w(first + 2)), QPointF(r.w(first + 1), r.w(first)));
}

// Empty marks a slot that the next created object may take. Other stands for palettes and regions,
// which are not drawn with but still use up a number.
struct WmfObject {
    enum Kind { Empty, Pen, Brush, Font, Other } kind = Empty;
    PenSpec pen;
    BrushSpec brush;
    LogFont font;
};

class WmfPlayer {
public:
    WmfPlayer(QImage& image, const WmfHeader& header) : canvas_(image), size_(image.size()) {
        // The bounds of a placeable file are only the starting window; records that set the window
        // replace them.
        const QRectF window = header.placeable && !header.bounds.isEmpty()
                                  ? header.bounds
                                  : QRectF({}, kDefaultWindow);
        canvas_.state.windowOrg = window.topLeft();
        canvas_.state.windowExt = window.size();
    }

    bool play(const Record& r);

private:
    void updateMapping();
    void addObject(WmfObject object);
    void deleteObject(int index);
    void select(int index);
    void draw(const QPainterPath& path, bool fill) {
        updateMapping();
        canvas_.fillAndStroke(path, fill, true);
    }
    void polygon(const Record& r, bool closed);
    void polyPolygon(const Record& r);
    void text(QPointF at, QByteArrayView bytes, const std::vector<double>& dx,
              const QRectF* opaque);
    void textOut(const Record& r);
    void extTextOut(const Record& r);
    void blit(const QRectF& dest, const std::optional<Dib>& dib, QRectF source, quint32 rop);
    void patBlt(const QRectF& dest, quint32 rop);
    LogFont readFont(const Record& r) const;

    Canvas canvas_;
    QSize size_;
    // The index in this table is the number by which the file's select and delete records refer to
    // an object.
    std::vector<WmfObject> objects_;
    // Holds exactly the indexes of the Empty slots. The set is sorted, so its first element is the
    // lowest free one.
    std::set<int> freeSlots_;
    // Turns true once, at the first viewport extent with an area, and stays so. Saving and
    // restoring the canvas state does not touch it or the two values below.
    bool viewportSet_ = false;
    QPointF viewportOrg0_;
    QSizeF viewportExt0_{1, 1};
};

// The current window fills the image; a viewport the file sets moves and scales
// the drawing relative to the first viewport it set.
void WmfPlayer::updateMapping() {
    const DcState& s = canvas_.state;
    const auto safe = [](double v) { return v == 0 ? 1.0 : v; };
    const double wx = safe(s.windowExt.width()), wy = safe(s.windowExt.height());
    double vx = 1, vy = 1, ox = 0, oy = 0;
    // Only the ratio to the first viewport counts. If that was 1000 wide and the file now sets
    // 500, vx is 0.5 and the drawing takes half the width; moving the origin by 250 gives ox =
    // 0.25, a quarter of the image.
    if (viewportSet_) {
        vx = s.viewportExt.width() / safe(viewportExt0_.width());
        vy = s.viewportExt.height() / safe(viewportExt0_.height());
        ox = (s.viewportOrg.x() - viewportOrg0_.x()) / safe(viewportExt0_.width());
        oy = (s.viewportOrg.y() - viewportOrg0_.y()) / safe(viewportExt0_.height());
    }
    // Without a viewport, a window from 100 with width 200 on an image 400 wide gives sx = 2 and
    // an offset of -200, so x = 100 lands on 0 and x = 300 on 400.
    const double sx = vx / wx * size_.width(), sy = vy / wy * size_.height();
    canvas_.toTarget = QTransform(sx, 0, 0, sy, ox * size_.width() - s.windowOrg.x() * sx,
                                  oy * size_.height() - s.windowOrg.y() * sy);
}

// A new object takes the lowest free slot of the table.
void WmfPlayer::addObject(WmfObject object) {
    // Reusing the lowest slot is what keeps the numbers in step with the file. With objects 0, 1
    // and 2, deleting 2 and then 0 makes the next object number 0 and the one after it number 2.
    if (!freeSlots_.empty()) {
        objects_[size_t(*freeSlots_.begin())] = std::move(object);
        freeSlots_.erase(freeSlots_.begin());
    } else if (objects_.size() < 65536) {
        objects_.push_back(std::move(object));
    }
}

void WmfPlayer::deleteObject(int index) {
    // Deleting an empty slot or an unknown number does nothing. A selected object stays in effect
    // after deletion, because select copied it into the canvas state.
    if (index >= 0 && size_t(index) < objects_.size() &&
        objects_[size_t(index)].kind != WmfObject::Empty) {
        objects_[size_t(index)] = WmfObject{};
        freeSlots_.insert(index);
    }
}

void WmfPlayer::select(int index) {
    if (index < 0 || size_t(index) >= objects_.size())
        return;
    const WmfObject& o = objects_[size_t(index)];
    // Empty and Other match none of these cases, so selecting them leaves the pen, brush and font
    // as they are.
    if (o.kind == WmfObject::Pen)
        canvas_.state.pen = o.pen;
    else if (o.kind == WmfObject::Brush)
        canvas_.state.brush = o.brush;
    else if (o.kind == WmfObject::Font)
        canvas_.state.font = o.font;
}

LogFont WmfPlayer::readFont(const Record& r) const {
    LogFont f;
    f.height = r.w(0);
    f.escapement = r.w(2);
    f.weight = int(r.w(4));
    f.italic = r.p.u8(10);
    f.underline = r.p.u8(11);
    f.strikeOut = r.p.u8(12);
    f.charset = r.p.u8(13);
    // The name takes up to 32 bytes from byte 18 and ends at the first zero byte, if there is one;
    // what follows that byte is left-over data.
    QByteArrayView face = r.p.mid(18, BoundedCount(32, r.size() - 18));
    if (const auto nul = face.indexOf('\0'); nul >= 0)
        face = face.first(nul);
    // Decoded with the charset of the font being read, not of the one now selected.
    f.face = DecodeCodePage(face, CharsetCodePage(f.charset));
    return f;
}

void WmfPlayer::polygon(const Record& r, bool closed) {
    // The first word is the number of points and each point takes 4 bytes, so the rest of the
    // record limits the count.
    const qint64 count = BoundedCount(r.p.u16(0), (r.size() - 2) / 4);
    if (count <= 0)
        return;
    QPolygonF points;
    // Inside point lists x comes before y, unlike the single points that other records give as
    // parameters.
    for (qint64 i = 0; i < count; ++i)
        points << QPointF(r.p.i16(2 + i * 4), r.p.i16(4 + i * 4));
    QPainterPath path;
    path.addPolygon(points);
    // The same flag decides closing here and filling below: a polygon gets both, a polyline is
    // only stroked.
    if (closed)
        path.closeSubpath();
    draw(path, closed);
}

void WmfPlayer::polyPolygon(const Record& r) {
    const qint64 polys = r.p.u16(0);
    // One count word per polygon follows the first word, then come all the points. With 3 polygons
    // the points start at 2 + 3 * 2 = 8. The check below makes sure the whole count table is there
    // before it is read.
    qint64 offset = 2 + polys * 2;
    if (!r.need(offset))
        return;
    QPainterPath path;
    for (qint64 k = 0; k < polys; ++k) {
        const qint64 count = BoundedCount(r.p.u16(2 + k * 2), (r.size() - offset) / 4);
        QPolygonF points;
        // The offset moves on with each point, so it ends where the next polygon begins, and the
        // limit above shrinks with it.
        for (qint64 i = 0; i < count; ++i, offset += 4)
            points << QPointF(r.p.i16(offset), r.p.i16(offset + 2));
        path.addPolygon(points);
        path.closeSubpath();
    }
    // All polygons are painted in one call, so the fill rule can treat one inside another as a
    // hole.
    draw(path, true);
}

void WmfPlayer::text(QPointF at, QByteArrayView bytes, const std::vector<double>& dx,
                     const QRectF* opaque) {
    const QString s = DecodeCodePage(bytes, CharsetCodePage(canvas_.state.font.charset));
    // Spacing is given per byte; it only lines up with single-byte text.
    const bool perChar = qsizetype(dx.size()) == s.size();
    updateMapping();
    // With bit 0 of the alignment set, the current position replaces the point from the record.
    const bool updateCp = canvas_.state.textAlign & 1;
    canvas_.drawText(updateCp ? canvas_.state.current : at, s, perChar ? dx : std::vector<double>{},
                     opaque);
}

void WmfPlayer::textOut(const Record& r) {
    const qint64 count = BoundedCount(r.p.u16(0), r.size() - 2);
    // The text is padded to a whole word. With 5 characters it fills 6 bytes from byte 2, so y is
    // read at 8 and x at 10.
    const qint64 after = 2 + (count + 1) / 2 * 2;
    if (count <= 0 || !r.need(after + 4))
        return;
    text(QPointF(r.p.i16(after + 2), r.p.i16(after)), r.p.mid(2, count), {}, nullptr);
}

void WmfPlayer::extTextOut(const Record& r) {
    if (!r.need(8))
        return;
    const QPointF at(r.w(1), r.w(0));
    const qint64 count = r.p.u16(4);
    const quint16 options = r.p.u16(6);
    qint64 offset = 8;
    QRectF rect;
    // Either bit, 0x2 for an opaque background or 0x4 for clipping, means that four more words
    // come before the text. They must be skipped even when the rectangle is not drawn, or the text
    // would be read from the wrong place.
    const bool hasRect = options & 0x6;
    if (hasRect) {
        // This rectangle is stored left, top, right, bottom, so RectParams would mix up its sides.
        rect = QRectF(QPointF(r.w(4), r.w(5)), QPointF(r.w(6), r.w(7)));
        offset += 8;
    }
    const qint64 bytes = BoundedCount(count, r.size() - offset);
    std::vector<double> dx;
    const qint64 dxOffset = offset + (bytes + 1) / 2 * 2;
    // The spacing array is optional. It is read only if the text was not cut short and all its
    // values fit; otherwise dx stays empty. Like the text above, it starts on a whole word.
    if (bytes == count && r.need(dxOffset + count * 2))
        for (qint64 i = 0; i < count; ++i)
            dx.push_back(r.p.i16(dxOffset + i * 2));
    const bool opaque = hasRect && (options & 0x2);
    text(at, r.p.mid(offset, bytes), dx, opaque ? &rect : nullptr);
}

void WmfPlayer::blit(const QRectF& dest, const std::optional<Dib>& dib, QRectF source,
                     quint32 rop) {
    // An undecoded bitmap becomes a pattern fill of the same target.
    if (!dib)
        return patBlt(dest, rop);
    // A source without area stands for the whole bitmap.
    if (source.isEmpty())
        source = QRectF(QPointF(), dib->size());
    updateMapping();
    canvas_.drawBitmap(dest, *dib, source, rop);
}

void WmfPlayer::patBlt(const QRectF& dest, quint32 rop) {
    updateMapping();
    canvas_.patBlt(dest, rop);
}

// Source rectangles of device-independent bitmaps count rows from the bottom.
QRectF DibSource(const std::optional<Dib>& dib, double x, double y, double w, double h) {
    if (!dib)
        return {};
    // In a bitmap of 50 rows, a source at y = 0 with height 20 covers the lowest rows, so counted
    // from the top it starts at 50 - 0 - 20 = 30.
    return QRectF(x, dib->size().height() - y - h, w, h);
}

// Parameters are mostly stored last argument first, which is why w(1) is x and w(0) is y in the
// cases below.
bool WmfPlayer::play(const Record& r) {
    DcState& s = canvas_.state;
    switch (r.function) {
    case 0x020B: // SETWINDOWORG
        s.windowOrg = QPointF(r.w(1), r.w(0));
        break;
    case 0x020C: // SETWINDOWEXT
        s.windowExt = QSizeF(r.w(1), r.w(0));
        break;
    case 0x020F: // OFFSETWINDOWORG
        s.windowOrg += QPointF(r.w(1), r.w(0));
        break;
    case 0x0410: // SCALEWINDOWEXT
        // The words are y divisor, y factor, x divisor, x factor. A width of 600 with factor 1 and
        // divisor 2 becomes 300. If either divisor is 0 the whole record is ignored.
        if (r.w(0) != 0 && r.w(2) != 0)
            s.windowExt = QSizeF(s.windowExt.width() * r.w(3) / r.w(2),
                                 s.windowExt.height() * r.w(1) / r.w(0));
        break;
    case 0x020D: // SETVIEWPORTORG
        s.viewportOrg = QPointF(r.w(1), r.w(0));
        break;
    case 0x020E: // SETVIEWPORTEXT
        s.viewportExt = QSizeF(r.w(1), r.w(0));
        // The first usable viewport becomes the reference, along with the origin set so far, so at
        // this moment the window still fills the image exactly. Only later changes move or scale
        // the drawing.
        if (!viewportSet_ && !s.viewportExt.isEmpty()) {
            viewportSet_ = true;
            viewportExt0_ = s.viewportExt;
            viewportOrg0_ = s.viewportOrg;
        }
        break;
    case 0x0103: // SETMAPMODE
        s.mapMode = r.p.u16(0);
        break;
    case 0x001E: // SAVEDC
        canvas_.save();
        break;
    case 0x0127: // RESTOREDC
        canvas_.restore(int(r.w(0)));
        break;
    case 0x02FA: // CREATEPENINDIRECT
        // Word 1 is the x part of the pen width; the y part in word 2 is skipped, and the colour
        // follows at byte 6.
        addObject({WmfObject::Pen, PenFromStyle(r.p.u16(0), r.w(1), r.p.colorRef(6)), {}, {}});
        break;
    case 0x02FC: // CREATEBRUSHINDIRECT
        addObject(
            {WmfObject::Brush, {}, BrushFromStyle(r.p.u16(0), r.p.colorRef(2), r.p.u16(6)), {}});
        break;
    case 0x0142: { // DIBCREATEPATTERNBRUSH
        // The packed bitmap starts after two words. If it cannot be decoded the brush is added
        // without a tile, since leaving it out would shift the numbers of later objects.
        BrushSpec brush = BrushFromStyle(3, {}, 0);
        if (const auto tile = Dib::FromPacked(r.p.mid(4, r.size() - 4)))
            brush.brush = PatternBrush(*tile, size_);
        addObject({WmfObject::Brush, {}, brush, {}});
        break;
    }
    case 0x01F9: // CREATEPATTERNBRUSH
        addObject({WmfObject::Brush, {}, BrushFromStyle(3, {}, 0), {}});
        break;
    case 0x02FB: // CREATEFONTINDIRECT
        addObject({WmfObject::Font, {}, {}, readFont(r)});
        break;
    case 0x00F7: // CREATEPALETTE
    case 0x06FF: // CREATEREGION
        addObject({WmfObject::Other, {}, {}, {}});
        break;
    case 0x012D: // SELECTOBJECT
        select(r.p.u16(0));
        break;
    case 0x01F0: // DELETEOBJECT
        deleteObject(r.p.u16(0));
        break;
    case 0x0102: // SETBKMODE
        s.bkOpaque = r.p.u16(0) == 2;
        break;
    case 0x0201: // SETBKCOLOR
        s.bkColor = r.p.colorRef(0);
        break;
    case 0x0209: // SETTEXTCOLOR
        s.textColor = r.p.colorRef(0);
        break;
    case 0x012E: // SETTEXTALIGN
        s.textAlign = r.p.u16(0);
        break;
    case 0x0106: // SETPOLYFILLMODE
        s.fillRule = r.p.u16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 0x0214: // MOVETO
        s.current = QPointF(r.w(1), r.w(0));
        break;
    case 0x0213: { // LINETO
        // The path must start at the old position, so it is built before s.current is overwritten.
        QPainterPath path(s.current);
        s.current = QPointF(r.w(1), r.w(0));
        path.lineTo(s.current);
        draw(path, false);
        break;
    }
    case 0x041B: { // RECTANGLE
        QPainterPath path;
        path.addRect(RectParams(r, 0).normalized());
        draw(path, true);
        break;
    }
    case 0x061C: { // ROUNDRECT
        QPainterPath path;
        // Words 0 and 1 hold the height and width of the corner ellipse, which are halved into
        // radii; the rectangle starts at word 2.
        path.addRoundedRect(RectParams(r, 2).normalized(), std::abs(r.w(1)) / 2,
                            std::abs(r.w(0)) / 2);
        draw(path, true);
        break;
    }
    case 0x0418: { // ELLIPSE
        QPainterPath path;
        path.addEllipse(RectParams(r, 0).normalized());
        draw(path, true);
        break;
    }
    case 0x0817:   // ARC
    case 0x081A:   // PIE
    case 0x0830: { // CHORD
        const int kind = r.function == 0x0817 ? 0 : r.function == 0x0830 ? 1 : 2;
        // The mapping must be current when arcPath is called; draw refreshes it only after the
        // path is made.
        updateMapping();
        draw(canvas_.arcPath(RectParams(r, 4), QPointF(r.w(3), r.w(2)), QPointF(r.w(1), r.w(0)),
                             kind),
             kind != 0);
        break;
    }
    case 0x0324: // POLYGON
        polygon(r, true);
        break;
    case 0x0325: // POLYLINE
        polygon(r, false);
        break;
    case 0x0538: // POLYPOLYGON
        polyPolygon(r);
        break;
    case 0x0521: // TEXTOUT
        textOut(r);
        break;
    case 0x0A32: // EXTTEXTOUT
        extTextOut(r);
        break;
    case 0x041F: // SETPIXEL
        updateMapping();
        canvas_.fillRect(QRectF(r.w(3), r.w(2), 1, 1), r.p.colorRef(0));
        break;
    case 0x061D: // PATBLT
        patBlt(QRectF(r.w(5), r.w(4), r.w(3), r.w(2)), r.p.u32(0));
        break;
    case 0x0F43: { // STRETCHDIB
        const auto image = Dib::FromPacked(r.p.mid(22, r.size() - 22));
        blit(QRectF(r.w(10), r.w(9), r.w(8), r.w(7)), image,
             DibSource(image, r.w(6), r.w(5), r.w(4), r.w(3)), r.p.u32(0));
        break;
    }
    case 0x0B41: { // DIBSTRETCHBLT
        const auto image = Dib::FromPacked(r.p.mid(20, r.size() - 20));
        // Without a bitmap the record is 11 words, or 22 bytes. The reserved word at index 6
        // pushes the target up by one, from words 6 to 9 to words 7 to 10.
        if (!image && r.size() == 22) // no bitmap: a reserved word, then the target
            patBlt(QRectF(r.w(10), r.w(9), r.w(8), r.w(7)), r.p.u32(0));
        else
            blit(QRectF(r.w(9), r.w(8), r.w(7), r.w(6)), image,
                 DibSource(image, r.w(5), r.w(4), r.w(3), r.w(2)), r.p.u32(0));
        break;
    }
    case 0x0940: { // DIBBITBLT
        const auto image = Dib::FromPacked(r.p.mid(16, r.size() - 16));
        // The same shift as in DIBSTRETCHBLT, here with 9 words and the reserved one at index 4.
        if (!image && r.size() == 18)
            patBlt(QRectF(r.w(8), r.w(7), r.w(6), r.w(5)), r.p.u32(0));
        else
            blit(QRectF(r.w(7), r.w(6), r.w(5), r.w(4)), image,
                 DibSource(image, r.w(3), r.w(2), r.w(5), r.w(4)), r.p.u32(0));
        break;
    }
    case 0x0D33: { // SETDIBTODEV
        const auto image = Dib::FromPacked(r.p.mid(18, r.size() - 18));
        // This record has no raster operation, so a plain source copy is used, and one size serves
        // both source and target.
        blit(QRectF(r.w(8), r.w(7), r.w(6), r.w(5)), image,
             DibSource(image, r.w(4), r.w(3), r.w(6), r.w(5)), 0x00CC0020);
        break;
    }
    case 0x0B23: { // STRETCHBLT with a device-dependent bitmap
        // These bitmaps count rows from the top, so the source is used without DibSource. The text
        // and background colours go along because a monochrome bitmap has no colours of its own.
        const auto image = Dib::FromBitmap16(r.p.mid(20, r.size() - 20), s.textColor, s.bkColor);
        blit(QRectF(r.w(9), r.w(8), r.w(7), r.w(6)), image, QRectF(r.w(5), r.w(4), r.w(3), r.w(2)),
             r.p.u32(0));
        break;
    }
    case 0x0922: { // BITBLT with a device-dependent bitmap
        const auto image = Dib::FromBitmap16(r.p.mid(16, r.size() - 16), s.textColor, s.bkColor);
        blit(QRectF(r.w(7), r.w(6), r.w(5), r.w(4)), image, QRectF(r.w(3), r.w(2), r.w(5), r.w(4)),
             r.p.u32(0));
        break;
    }
    case 0x0416: // INTERSECTCLIPRECT
        updateMapping();
        canvas_.intersectClip(RectParams(r, 0));
        break;
    case 0x0415: // EXCLUDECLIPRECT
        updateMapping();
        canvas_.excludeClip(RectParams(r, 0));
        break;
    default: // ESCAPE and the rest change nothing we draw
        break;
    }
    return true;
}

} // namespace

bool IsWmf(QByteArrayView bytes) {
    return ReadHeader(Bytes{bytes}).has_value();
}

std::optional<QSize> WmfSize(QByteArrayView bytes) {
    const Bytes in{bytes};
    const auto header = ReadHeader(in);
    if (!header)
        return std::nullopt;
    // Rounds and keeps the result between 1 and 1048576, so extreme bounds never give an empty or
    // absurdly large size.
    const auto toPixels = [](double v) { return qBound(1, int(std::lround(v)), 1 << 20); };
    // Sizes are given at 96 pixels per inch: bounds 2880 units wide at 1440 units per inch give
    // 2880 * 96 / 1440 = 192 pixels.
    if (header->placeable && !header->bounds.isEmpty())
        return QSize(toPixels(header->bounds.width() * 96 / header->unitsPerInch),
                     toPixels(header->bounds.height() * 96 / header->unitsPerInch));
    std::optional<QSize> size;
    // Otherwise the first window extent without a zero counts as the size, one pixel per unit. Its
    // sign only gives the direction of the axis, so it is dropped. Returning false ends the walk
    // as soon as a size is found.
    ForEachRecord(in, header->firstRecord, [&](const Record& r) {
        if (r.function == 0x020C && r.w(0) != 0 && r.w(1) != 0)
            size = QSize(toPixels(std::abs(r.w(1))), toPixels(std::abs(r.w(0))));
        return !size;
    });
    return size ? size : QSize(int(kDefaultWindow.width()), int(kDefaultWindow.height()));
}

QImage PlayWmf(QByteArrayView bytes, QSize target) {
    const Bytes in{bytes};
    const auto header = ReadHeader(in);
    if (!header)
        return {};
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        // The player paints on the image through its canvas, so it must be gone before the image
        // is converted; the inner scope ensures that.
        WmfPlayer player(image, *header);
        ForEachRecord(in, header->firstRecord, [&](const Record& r) { return player.play(r); });
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace quillet::metafile
