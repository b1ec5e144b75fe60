// SPDX-License-Identifier: GPL-3.0-or-later
// The printed recipe: one document in a fixed layout of rows placed in
// twips from the top-left of the printable area.
#pragma once

#include "core/recipe_view.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;
class QPaintDevice;
class OutputFile;
class QPrinter;

// A printer that writes a PDF file gets a printable area inside margins of
// 10 mm, as a real printer's would be.
void use_home_printer_margins(QPrinter& printer);

// "short date" + blank + "long time" in the Japanese formats
// ("2026/12/12 9:05:07").
QString general_date_text(const QDateTime& when);

// Device units for twips on a device (its logical resolution).
double twips_x(const QPaintDevice* device, double twips);
double twips_y(const QPaintDevice* device, double twips);

// A font of the printed layouts ("ＭＳ Ｐゴシック", "ＭＳ 明朝" ...) at a size in
// points on the device, never bold.
QFont page_font(const QString& layout_family, double points, const QPaintDevice* device);

// Text placed on a page: the start of its baseline in device units, and
// which of the layout's fonts it is drawn in.
struct PlacedText {
    QPointF baseline;
    int font = 0;
    QString text;
};

// A document laid out but not drawn yet: what goes on each page.
struct LaidOutPages {
    QList<QFont> fonts;
    QList<QList<PlacedText>> pages;
};

// Lays the recipe out on pages of the device: the rows, then the body from
// its row on, one line of the body font below the other. Body lines wider
// than the page wrap at its right edge; a line that would reach below
// body_bottom (device units from the printable area's top) goes to the top
// of a new page.
LaidOutPages lay_out_recipe(const QPaintDevice* device, const RecipeView& recipe, const QDateTime& printed_at,
                            double body_bottom);

// Draws one laid-out page onto the painter's current page.
void draw_laid_out_page(QPainter& painter, const LaidOutPages& laid_out, qsizetype page);

// Draws the recipe onto a painter that is active on a paged device (a
// printer or a PDF writer) whose origin is the printable area's top-left.
// A body longer than the page goes on over further pages in the same font;
// a body line wider than the page wraps at the right edge. Returns false
// when the device refused a new page.
bool draw_recipe_page(QPainter& painter, const RecipeView& recipe, const QDateTime& printed_at);

// Why a print could not start: the printer, or for a file what stands in
// its way (no folder, a folder or file that cannot be written).
QString print_start_failure(const QPrinter& printer);

// A printer that writes a PDF file writes it to a temporary file beside it,
// which takes the old file's place only when the document is whole: a
// cancel, a kill or a failure leaves the old file exactly as it was, and a
// link laid by another user is not followed (as for the data file). For a
// printer that does not write a file nothing changes.
class PdfTarget {
public:
    explicit PdfTarget(QPrinter& printer);
    // Gives the printer back its own file name; an unfinished temporary file
    // is removed.
    ~PdfTarget();
    PdfTarget(const PdfTarget&) = delete;
    PdfTarget& operator=(const PdfTarget&) = delete;

    bool to_pdf() const { return !file_name_.isEmpty(); }
    // False when the PDF file cannot be written; failure() says why.
    bool ok() const;
    QString failure() const;
    // The temporary file's name, for additions to the finished document.
    QString working_path() const;
    // After the document ended: puts the PDF in place when it is whole.
    // Empty when done, else why not, in Japanese.
    QString finish();
    // Why the printer gave up, where the file tells more than the printer
    // (a full disk); otherwise printer_reason.
    QString stopped(const QString& printer_reason) const;

private:
    QPrinter& printer_;
    QString file_name_;
    std::unique_ptr<OutputFile> out_;
};

// Prints the recipe (a PDF file through a PdfTarget): empty when done,
// else why not, for the user.
QString print_recipe(QPrinter& printer, const RecipeView& recipe, const QDateTime& printed_at);
