// quillet-iconrender SVG SIZE OUT.png: one square PNG of the icon, used at
// build time to make the theme's sizes from the single SVG source.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "quillet-iconrender: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Painting on a QImage needs no display, so no GUI application either.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return Fail(QStringLiteral("usage: quillet-iconrender SVG SIZE OUT.png"));
    const QString& svg = args.at(1);
    const QString& out = args.at(3);
    bool ok = false;
    const int size = args.at(2).toInt(&ok);
    if (!ok || size < 1 || size > 4096)
        return Fail(QStringLiteral("bad size: %1").arg(args.at(2)));

    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return Fail(QStringLiteral("cannot read %1").arg(svg));

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    // Straight alpha in the file, as PNG readers expect.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(out, "PNG"))
        return Fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}
