// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/svg_drawing.h"

#include <QPainter>
#include <QSvgRenderer>

// Fits the SVG's own size into size, keeping its aspect ratio (100x50 into 32x32 gives 32x16), and
// renders it onto a transparent image; an unreadable or sizeless SVG gives a null image.
QImage draw_svg(const QString& svg, QSize size)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QSize actual = renderer.defaultSize();
    if (!actual.isNull())
        actual.scale(size, Qt::KeepAspectRatio);
    if (actual.isEmpty())
        return {};
    QImage image(actual, QImage::Format_ARGB32_Premultiplied);
    image.fill(0x00000000);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}
