// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn from the SVG resources.
//
// Drawing an SVG costs enough to show at start-up (the credit picture's text
// needs fonts), so the build draws the pictures the first windows show, at
// the sizes they show them (resources/CMakeLists.txt), and these functions
// hand those over. Any other size, and any screen of more than one device
// pixel a pixel, is drawn here as QIcon(svg) draws it. Either way the pixels
// are the same.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// As QIcon(svg).pixmap(size).
QPixmap svg_picture(const QString& svg, QSize size);

// As QIcon(svg), taking the sizes the build drew (a window's icon is drawn
// at several sizes when the window is made).
QIcon svg_icon(const QString& svg);

// The build's drawing of svg at size, or a null image when it drew none, or
// when the screen's device pixel ratio is not 1.
QImage drawn_at_build(const QString& svg, QSize size);
