// SPDX-License-Identifier: GPL-3.0-or-later
// The outline shapes the layouts draw: an oval frame and a straight line.
#pragma once

#include <QColor>
#include <QWidget>

// An oval outline filling the widget's rectangle, inside transparent.
class OvalShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
public:
    explicit OvalShape(QWidget* parent = nullptr);
    QColor borderColor() const { return color_; }
    void setBorderColor(const QColor& c);
    int borderWidth() const { return width_; }
    void setBorderWidth(int w);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_ = Qt::black;
    int width_ = 1;
};

// A horizontal line as thick as the widget is high.
class LineShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor)
public:
    explicit LineShape(QWidget* parent = nullptr);
    QColor lineColor() const { return color_; }
    void setLineColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_ = Qt::black;
};
