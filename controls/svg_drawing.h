// SPDX-License-Identifier: GPL-3.0-or-later
// An SVG picture drawn into an image the way Qt's SVG icon engine draws a
// pixmap: the picture's own size fitted into the size asked for, on a
// transparent premultiplied image. Used at run time and by the build, which
// draws the start-up pictures beforehand (pictures.h).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

QImage draw_svg(const QString& svg, QSize size);
