// SPDX-License-Identifier: GPL-3.0-or-later
#include "recipe_window/print_page.h"

#include "controls/fonts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace {
constexpr double kTwipsPerInch = 1440.0;

struct Row {
    int x;
    int y;
    const char16_t* family;
    double size;
    QString text;
};

QFont page_font(const char16_t* layout_family, double points, QPaintDevice* device)
{
    // Point sizes are resolved against the device, so the text has its
    // size on paper whatever the printer's resolution.
    QFont f(installed_family(QString::fromUtf16(layout_family)), -1, QFont::Normal);
    f.setPointSizeF(points);
    f.setBold(false);
    return QFont(f, device);
}
} // namespace

QString general_date_text(const QDateTime& when)
{
    // Japanese whatever the system's locale, like the rest of the interface.
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    // The long time of the general date format is the clock with seconds
    // ("H:mm:ss" in Japan). Qt's own long format adds the time zone and,
    // in Japanese, 時分秒, which runs off the page from the date's place;
    // so seconds are added to the short time with its own separator.
    QString time_format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype mm = time_format.indexOf(QLatin1String("mm"));
    if (!time_format.contains(QLatin1String("ss")) && mm > 0)
        time_format.insert(mm + 2, time_format.at(mm - 1) + QLatin1String("ss"));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), time_format);
}

void use_home_printer_margins(QPrinter& printer)
{
    // A PDF file has no printer to say what it can reach; margins that any
    // home printer can print keep the page's edges on paper.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

bool draw_recipe_page(QPainter& painter, const RecipeView& r, const QDateTime& printed_at)
{
    QPaintDevice* device = painter.device();
    const double dpi_x = device->logicalDpiX();
    const double dpi_y = device->logicalDpiY();
    const double page_width = device->width();
    const double page_height = device->height();
    auto x_of = [&](int twips) { return twips * dpi_x / kTwipsPerInch; };
    auto y_of = [&](int twips) { return twips * dpi_y / kTwipsPerInch; };

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lays text out in lines no wider than the page.
    const auto wrapped = [&](QTextLayout& layout) {
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine())
            tl.setLineWidth(page_width);
        layout.endLayout();
    };
    // Each visual line drawn from the page's left edge, the first at top.
    const auto draw_lines = [&](const QTextLayout& layout, double top, double line_height) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine tl = layout.lineAt(i);
            tl.draw(&painter, QPointF(-tl.x(), top + i * line_height - tl.y()));
        }
    };

    painter.setPen(Qt::black);
    // The first row, an empty 20-point line, places nothing.
    const Row date_row = {9000, 300, u"ＭＳ Ｐゴシック", 12, general_date_text(printed_at)};
    {
        const QFont font = page_font(date_row.family, date_row.size, device);
        painter.setFont(font);
        const QFontMetricsF fm(font, device);
        // Where the printable area is narrower than the row's place allows
        // (inside 10 mm margins on A4), the date ends at the right edge.
        const double x = qMax(0.0, qMin(x_of(date_row.x), page_width - fm.horizontalAdvance(date_row.text)));
        painter.drawText(QPointF(x, y_of(date_row.y) + fm.ascent()), date_row.text);
    }
    // The title wraps inside the page, so its closing stars are printed
    // whatever the name's length; the rows below move down by the lines
    // it takes beyond its own.
    double below_title = 0;
    {
        const QFont font = page_font(u"ＭＳ Ｐゴシック", 20, device);
        const QFontMetricsF fm(font, device);
        QTextLayout title(QStringLiteral("☆☆☆　") + r.name + QStringLiteral("　☆☆☆"), font, device);
        wrapped(title);
        painter.setFont(font);
        draw_lines(title, y_of(800), fm.lineSpacing());
        below_title = qMax(0, title.lineCount() - 1) * fm.lineSpacing();
    }
    const Row rows[] = {
        {0, 1500, u"ＭＳ Ｐゴシック", 16, QStringLiteral("種別　　：　") + r.kind},
        {0, 2000, u"ＭＳ Ｐゴシック", 16, QStringLiteral("ジャンル　　：　") + r.genre},
        {0, 2500, u"ＭＳ Ｐゴシック", 16, QStringLiteral("調理法　：　") + r.method},
        {0, 3000, u"ＭＳ Ｐゴシック", 16, QStringLiteral("１人分のカロリー：　") + r.calories},
    };
    for (const Row& row : rows) {
        const QFont font = page_font(row.family, row.size, device);
        painter.setFont(font);
        // A row's position is the top of its line.
        const QFontMetricsF fm(font, device);
        painter.drawText(QPointF(x_of(row.x), y_of(row.y) + below_title + fm.ascent()), row.text);
    }

    // The body: one line after the other from its row, wrapped at the
    // right edge, continued at the top of a new page when the page is full.
    const QFont body_font = page_font(u"ＭＳ 明朝", 11, device);
    painter.setFont(body_font);
    const QFontMetricsF fm(body_font, device);
    const double line_height = fm.lineSpacing();
    auto* paged = dynamic_cast<QPagedPaintDevice*>(device);

    QString body = r.body_text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    QStringList lines = body.split(QLatin1Char('\r'));
    // A text that ends with a line break has no further line after it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    double y = y_of(4000) + below_title;
    for (const QString& line : lines) {
        QTextLayout layout(line, body_font, device);
        wrapped(layout);
        const int visual_lines = qMax(1, layout.lineCount());
        for (int i = 0; i < visual_lines; ++i) {
            if (y + line_height > page_height && y > 0 && paged) {
                if (!paged->newPage())
                    return false;
                y = 0;
            }
            if (i < layout.lineCount()) {
                const QTextLine tl = layout.lineAt(i);
                // Each visual line is drawn at the page's left edge.
                tl.draw(&painter, QPointF(-tl.x(), y - tl.y()));
            }
            y += line_height;
        }
    }
    return true;
}
