// SPDX-License-Identifier: GPL-3.0-or-later
// The cookbook: every recipe of a listing in one printed document or PDF, a
// contents page first, page numbers at the foot of every page, and in a PDF
// a bookmark per recipe.
#pragma once

#include "core/cookbook.h"
#include "core/recipe_view.h"
#include "recipe_window/print_page.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Progress;
class QPagedPaintDevice;
class QPainter;
class QPrinter;

struct CookbookRequest {
    ListingSource source;
    QList<RecipeView> recipes; // in the list's order
    QDateTime printed_at;
};

// The document laid out: contents pages, then each recipe's pages.
struct CookbookLayout {
    LaidOutPages pages;      // every page, page numbers included
    int contents_pages = 0;
    QList<int> start_pages;  // each recipe's first page, counted from 1
    QList<QString> names;    // the recipes laid out, in order
    bool cancelled = false;  // the user stopped it; what is here is what was done
};

// Lays out the contents and every recipe (each on new pages, in the recipe
// window's layout) for the device. Progress steps 1..n name each recipe;
// a cancel keeps the recipes laid out before it.
CookbookLayout lay_out_cookbook(const QPaintDevice* device, const CookbookRequest& request, Progress& progress);

struct DrawOutcome {
    enum Result { Drawn, Cancelled, PageRefused } result;
    int recipes; // recipes whose pages were all drawn
};
// Draws the laid-out pages on an active painter; progress goes on from step
// n, before each recipe's first page. A cancel stops before that page.
DrawOutcome draw_cookbook(QPainter& painter, QPagedPaintDevice& device, const CookbookLayout& layout,
                          Progress& progress);

struct CookbookOutcome {
    enum class Status { Printed, Cancelled, Failed };
    Status status = Status::Printed;
    int recipes = 0;       // recipes in the finished document (Cancelled: on paper)
    bool to_pdf = false;
    QString failure;       // Failed: why, for the user
};

// The whole print: lays out, prints, ends the document; for a PDF file adds
// the bookmarks and the title. A cancelled PDF is removed; a cancelled print
// ends with the pages done. Leaves the printer's document name as it was.
CookbookOutcome print_cookbook(QPrinter& printer, const CookbookRequest& request, Progress& progress);

// The title of the contents page and of a PDF.
QString cookbook_title();
