// SPDX-License-Identifier: GPL-3.0-or-later
// A ring round whatever has the keyboard focus, so the focus shows on every
// control: the style marks a focused list, tab bar or borderless text box
// faintly or not at all. The 3-D buttons mark their focus themselves.
#pragma once

#include <QColor>

class QApplication;

// The ring's colour and width in pixels.
inline const QColor kFocusRingColor(Qt::black);
inline constexpr int kFocusRingWidth = 2;

// From now on the focused control of every window of app wears the ring.
// Calling it again changes nothing.
void show_focus_everywhere(QApplication& app);
