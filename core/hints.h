// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line hints that panel 1 of the main window's status bar shows
// while the pointer moves over a control.
#pragma once

#include "core/listings.h"

#include <QString>
#include <QStringView>

#include <optional>

struct Hint {
    QString text;
    bool spring = false; // also puts panel 1 in the spring size mode
};

// Panel 1's text at start-up (ends with a half-width parenthesis, unlike the
// dish list's hint).
QString startup_hint();

// The hint of the control with this object name ("Form1" for the window's
// own surface), built with the filter texts at this moment; nothing for a
// control without a hint.
std::optional<Hint> hint_for(QStringView control, const FilterState& filter);
