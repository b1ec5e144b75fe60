// SPDX-License-Identifier: GPL-3.0-or-later
// The walking picture along the bottom of a window.
#pragma once

// The picture's next left coordinate, in twips: back to 0 once it is past
// the window's limit, else 50 twips on.
constexpr int walk_icon(int left, int walk_limit) { return left > walk_limit ? 0 : left + 50; }

inline constexpr int kForm1WalkLimit = 4400;
inline constexpr int kForm3WalkLimit = 3960;
