// SPDX-License-Identifier: GPL-3.0-or-later
// How a recipe scaled for another number of people is shown: the lines
// whose amounts changed marked in the body, the lines the reader left as
// written marked apart with its reason, and one sentence saying so.
#pragma once

#include "amounts/amounts.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class RichTextBox;

// The grounds of the marked lines: pale, so the text and the headings'
// magenta keep their contrast on them.
inline const QColor kChangedLineColor(0xFF, 0xF1, 0x9A);
inline const QColor kUnsureLineColor(0xFF, 0xCC, 0xD5);
inline const QColor kKeptLineColor(0xC8, 0xE2, 0xFF);

// Half-width digits made full-width, as recipes write counts: "4" → "４".
QString full_width_digits(QString text);

// The ground a line is marked with: changed wherever its text differs
// from the stored line's, else invalid; Unsure and Kept their own.
QColor scaled_line_mark(const amounts::ScaledLine& line, QStringView stored);

// What the scaling did, in one short sentence beside the control:
// 「３行を変えました。１行は読み取れずそのまま」.
QString scale_summary(const QList<amounts::ScaledLine>& lines, const QStringList& stored);
// The summary, then every line left as written with the reader's reason,
// for the tooltip and screen readers.
QString scale_details(const QList<amounts::ScaledLine>& lines, const QStringList& stored);

// Marks the box's lines (one block per line, as lines lists them): the
// ground of each marked line, and its note as the line's tooltip.
void mark_scaled_lines(RichTextBox* box, const QList<amounts::ScaledLine>& lines, const QStringList& stored);
