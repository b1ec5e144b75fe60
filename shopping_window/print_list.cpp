// SPDX-License-Identifier: GPL-3.0-or-later
#include "shopping_window/print_list.h"

#include "controls/fonts.h"
#include "recipe_window/print_page.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace {

struct Row {
    QString text;
    bool heading = false;
};

QList<Row> rows_of(const QList<shopping::Item>& items, const QSet<QString>& at_home)
{
    QList<Row> rows;
    int group = -1;
    for (const shopping::Item& item : items) {
        if (at_home.contains(item.key))
            continue;
        if (int(item.group) != group) {
            group = int(item.group);
            rows.append({u'【' + shopping::group_title(item.group) + u'】', true});
        }
        rows.append({QStringLiteral("□ ") + item.text(), false});
    }
    return rows;
}

QFont font_at(double points, const QPaintDevice* device)
{
    QFont f(installed_family(QStringLiteral("ＭＳ Ｐゴシック")), -1, QFont::Normal);
    f.setPointSizeF(points);
    return QFont(f, device);
}

// Where each row goes: its column and its line in it, or an empty list
// when the rows need more than columns columns of per_column lines. A
// group's heading never stands alone at a column's foot.
QList<std::pair<int, int>> place(const QList<Row>& rows, int per_column, int columns)
{
    QList<std::pair<int, int>> at;
    int col = 0, line = 0;
    for (const Row& r : rows) {
        if (line >= per_column || (r.heading && line > 0 && line + 1 >= per_column)) {
            ++col;
            line = 0;
        }
        if (col >= columns)
            return {};
        if (r.heading && line > 0 && line + 1 < per_column)
            ++line; // a blank line between groups
        at.append({col, line++});
    }
    return at;
}

} // namespace

void draw_shopping_page(QPainter& painter, const QString& heading, const QList<shopping::Item>& items,
                        const QSet<QString>& at_home)
{
    const QPaintDevice* device = painter.device();
    const double width = device->width();
    const double height = device->height();
    const QFont title_font = font_at(16, device);
    const QFontMetricsF title_metrics(title_font, device);
    painter.setPen(Qt::black);
    painter.setFont(title_font);
    painter.drawText(QPointF(0, title_metrics.ascent()), heading);
    const double top = title_metrics.height() * 1.6;

    const QList<Row> rows = rows_of(items, at_home);
    if (rows.isEmpty()) {
        painter.setFont(font_at(11, device));
        painter.drawText(QPointF(0, top + QFontMetricsF(painter.font(), device).ascent()),
                         QStringLiteral("買うものはありません。"));
        return;
    }
    // The largest type and the fewest columns in which every row fits
    // whole; below a size still read in a shop, rows too wide are cut
    // short rather than the type made smaller for them, but every row is
    // on the page.
    constexpr double kLargest = 12, kSmallest = 6;
    const double gap = width * 0.04;
    for (double points = kLargest; points >= 1; points -= 0.5) {
        const QFont font = font_at(points, device);
        const QFontMetricsF fm(font, device);
        const double line_height = fm.lineSpacing() * 1.15;
        const int per_column = qMax(1, int((height - top) / line_height));
        double widest = 0;
        for (const Row& r : rows)
            widest = qMax(widest, fm.horizontalAdvance(r.text));
        for (int columns = 1; columns <= 3; ++columns) {
            const double column_width = (width - gap * (columns - 1)) / columns;
            const QList<std::pair<int, int>> at = place(rows, per_column, columns);
            if (at.isEmpty() || (widest > column_width && points > kSmallest))
                continue;
            painter.setFont(font);
            for (qsizetype k = 0; k < rows.size(); ++k) {
                const auto [col, line] = at[k];
                const QString text = fm.elidedText(rows[k].text, Qt::ElideRight, column_width);
                painter.drawText(QPointF(col * (column_width + gap), top + line * line_height + fm.ascent()), text);
            }
            return;
        }
    }
}

QString print_shopping_list(QPrinter& printer, const QString& heading, const QList<shopping::Item>& items,
                            const QSet<QString>& at_home)
{
    // A PDF file is written as every file of the program is: whole, or the
    // old one left as it was.
    PdfTarget target(printer);
    if (!target.ok())
        return target.failure();
    QPainter painter;
    if (!painter.begin(&printer))
        return target.stopped(print_start_failure(printer));
    draw_shopping_page(painter, heading, items, at_home);
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return target.stopped(QStringLiteral("印刷できませんでした。プリンターの設定を確かめてください。"));
    return target.finish();
}
