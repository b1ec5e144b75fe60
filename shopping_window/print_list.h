// SPDX-License-Identifier: GPL-3.0-or-later
// The printed shopping list: one page, the groups in the shop's order, each
// item with a box to tick in the shop. A long list goes into columns and a
// smaller type rather than onto a second sheet.
#pragma once

#include "shopping/shopping_list.h"

#include <QList>
#include <QSet>
#include <QString>

class QPainter;
class QPrinter;

// Draws the list onto a painter active on a paged device whose origin is
// the printable area's top-left, leaving out the items whose key is in
// at_home; heading is the page's first line (what the list is for).
void draw_shopping_page(QPainter& painter, const QString& heading, const QList<shopping::Item>& items,
                        const QSet<QString>& at_home);

// Prints the list on one A4 page of printer (already set up by the print
// dialog): empty when done, else why not, in Japanese.
QString print_shopping_list(QPrinter& printer, const QString& heading, const QList<shopping::Item>& items,
                            const QSet<QString>& at_home);
