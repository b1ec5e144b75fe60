// SPDX-License-Identifier: GPL-3.0-or-later
// Window and page geometry is kept in twips, as the layouts give it.
#pragma once

#include <QRect>

// 1440 twips to the inch, 15 twips to a logical pixel.
inline constexpr int kTwipsPerPixel = 15;

constexpr int twips_to_px(int twips) { return twips / kTwipsPerPixel; }
constexpr int px_to_twips(int px) { return px * kTwipsPerPixel; }

inline QRect twips_rect(int left, int top, int width, int height)
{
    return QRect(twips_to_px(left), twips_to_px(top), twips_to_px(width), twips_to_px(height));
}
