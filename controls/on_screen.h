// SPDX-License-Identifier: GPL-3.0-or-later
// Windows placed where the layouts say, but never off the screen: at a
// large scale factor or on a small screen the fixed places would put part
// of a window, its buttons included, where nobody can reach it.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// Where a window frame of frame's size, wanted at frame's place, stands
// inside available: moved in as little as it takes; a frame larger than
// available keeps its top-left corner (title bar and menus) on the screen.
QPoint fit_inside(const QRect& frame, const QRect& available);

// Keeps window inside the available area of its screen whenever it is
// shown; before the window system has framed it, its frame is estimated.
void keep_on_screen(QWidget* window);
