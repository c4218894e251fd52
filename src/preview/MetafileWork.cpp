// What painting costs, estimated before it is done. The figures are nanoseconds
// measured for the raster painter: a smoothed (antialiased) path slows down with
// the rows each edge crosses times the edges crowding those rows, since long
// crossing edges overflow its cell pool; an unsmoothed one grows only with the rows. A small file
// can hold thousands of long edges or a pen wider than the picture, so every drawing is charged
// against one budget per picture.

#include "preview/Metafile.h"

#include <cmath>
#include <vector>

namespace quillet::metafile {

namespace {

constexpr double kPerElement = 2000;
constexpr double kPerCrowdedRow = 150;
constexpr double kPerRoughRow = 250;
constexpr double kPerPixel = 10;

qint64 Clamped(double work) {
    return std::isfinite(work) && work < 1e15 ? qint64(work) : qint64(1e15);
}

} // namespace

qint64 AreaWork(const QRectF& targetRect, QSize target) {
    const QRectF shown = targetRect.normalized().intersected(QRectF(QPointF(), QSizeF(target)));
    return Clamped(kPerElement + shown.width() * shown.height() * kPerPixel);
}

PaintWork PathWork(const QPainterPath& path, const QTransform& toTarget, double penWidth,
                   QSize target) {
    // The rows of the picture each edge, widened by the pen, passes.
    const double half = penWidth / 2, height = target.height();
    std::vector<double> rows;
    rows.reserve(size_t(path.elementCount()));
    QPointF previous;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = toTarget.map(QPointF(e.x, e.y));
        if (!e.isMoveTo()) {
            const double top = qMax(0.0, qMin(p.y(), previous.y()) - half);
            const double bottom = qMin(height, qMax(p.y(), previous.y()) + half + 1);
            rows.push_back(bottom > top ? bottom - top : 0);
        }
        previous = p;
    }
    const QRectF bounds =
        toTarget.mapRect(path.controlPointRect()).adjusted(-half, -half, half, half);
    const QRectF shown = bounds.intersected(QRectF(QPointF(), QSizeF(target)));
    double edgeRows = 0;
    for (double r : rows)
        edgeRows += r;
    // How many edges a row holds on average: a few for a shape, many for a scribble.
    const double crowd = edgeRows / qMax(1.0, shown.height());
    double smooth = 0;
    for (double r : rows)
        smooth += r * qMin(r, crowd) * kPerCrowdedRow;
    const double fixed = path.elementCount() * kPerElement + AreaWork(bounds, target);
    return {Clamped(fixed + smooth), Clamped(fixed + edgeRows * kPerRoughRow)};
}

} // namespace quillet::metafile
