// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window/shapes.h"

#include <QPainter>

OvalShape::OvalShape(QWidget* parent) : QWidget(parent)
{
    // Only the outline is drawn; what lies below shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void OvalShape::setBorderColor(const QColor& c)
{
    color_ = c;
    update();
}

void OvalShape::setBorderWidth(int w)
{
    width_ = w;
    update();
}

void OvalShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, width_);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is drawn inside the rectangle.
    const qreal half = width_ / 2.0;
    p.drawEllipse(QRectF(rect()).adjusted(half, half, -half, -half));
}

LineShape::LineShape(QWidget* parent) : QWidget(parent) { }

void LineShape::setLineColor(const QColor& c)
{
    color_ = c;
    update();
}

void LineShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), color_);
}
