// SPDX-License-Identifier: GPL-3.0-or-later
#include "cookbook/cookbook_print.h"

#include "controls/dialogs.h"
#include "core/pdf_outline.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

namespace {
// The band at the foot of every page that holds the page number; the body
// stops above it.
constexpr int kFooterTwips = 500;
// Space above a heading of the contents, where it follows other rows.
constexpr int kHeadingGapTwips = 160;

enum ContentsFont { Date, Title, Source, Genre, Kind, Dish, Footer, FontCount };

QString page_number_text(int page) { return QStringLiteral("- %1 -").arg(page); }

// Where each contents row goes: its page among the contents pages, the top
// of its line.
struct RowPlace {
    int page;
    double top;
};
} // namespace

QString cookbook_title() { return QStringLiteral("ククリナ　レシピ集"); }

CookbookLayout lay_out_cookbook(const QPaintDevice* device, const CookbookRequest& request, Progress& progress)
{
    CookbookLayout out;
    const double width = device->width();
    const double height = device->height();
    const double body_bottom = height - twips_y(device, kFooterTwips);

    // The recipes first: the contents needs their page counts.
    QList<LaidOutPages> recipes;
    const int n = int(request.recipes.size());
    for (int i = 0; i < n; ++i) {
        const RecipeView& r = request.recipes[i];
        if (!progress.step(i, QStringLiteral("「%1」を組んでいます（%2/%3）").arg(r.name, QString::number(i + 1), QString::number(n)))) {
            out.cancelled = true;
            break;
        }
        recipes.append(lay_out_recipe(device, r, request.printed_at, body_bottom));
        out.names.append(r.name);
    }

    const QString gothic = QStringLiteral("ＭＳ Ｐゴシック");
    QList<QFont>& fonts = out.pages.fonts;
    fonts = {page_font(gothic, 12, device),
             page_font(gothic, 20, device),
             page_font(gothic, 16, device),
             page_font(gothic, 14, device),
             page_font(gothic, 12, device),
             page_font(QStringLiteral("ＭＳ 明朝"), 12, device),
             page_font(gothic, 10, device)};
    QList<QFontMetricsF> metrics;
    for (const QFont& f : fonts)
        metrics.append(QFontMetricsF(f, device));

    // The contents' rows and their places; the page numbers come once the
    // number of contents pages is known.
    QList<ContentsDish> dishes;
    for (int i = 0; i < out.names.size(); ++i)
        dishes.append({out.names[i], request.recipes[i].genre, request.recipes[i].kind, 0});
    QList<ContentsRow> rows = contents_rows(dishes, request.source);
    bool kind_headings = false, genre_headings = false;
    for (const ContentsRow& row : rows) {
        kind_headings |= row.level == ContentsRow::Level::Kind;
        genre_headings |= row.level == ContentsRow::Level::Genre;
    }
    auto font_of = [](ContentsRow::Level level) {
        return level == ContentsRow::Level::Genre ? Genre : level == ContentsRow::Level::Kind ? Kind : Dish;
    };
    auto indent_of = [&](ContentsRow::Level level) {
        const int steps = level == ContentsRow::Level::Genre ? 0
            : level == ContentsRow::Level::Kind             ? (genre_headings ? 1 : 0)
                                                            : int(genre_headings) + int(kind_headings);
        return twips_x(device, 300.0 * steps);
    };
    QList<RowPlace> places;
    int page = 0;
    double y = twips_y(device, 2300);
    for (int i = 0; i < rows.size(); ++i) {
        const ContentsRow::Level level = rows[i].level;
        const double gap = level != ContentsRow::Level::Dish && i > 0 ? twips_y(device, kHeadingGapTwips) : 0;
        const double h = metrics[font_of(level)].lineSpacing();
        // A heading keeps the row after it on its page.
        const double keep = level == ContentsRow::Level::Dish ? 0 : metrics[Dish].lineSpacing();
        if (y + gap + h + keep > body_bottom && y > 0) {
            ++page;
            y = 0;
        } else {
            y += gap;
        }
        places.append({page, y});
        y += h;
    }
    out.contents_pages = page + 1;
    int next_page = out.contents_pages + 1;
    for (const LaidOutPages& r : recipes) {
        out.start_pages.append(next_page);
        next_page += int(r.pages.size());
    }

    // The contents pages.
    for (int p = 0; p < out.contents_pages; ++p)
        out.pages.pages.append(QList<PlacedText>());
    QList<PlacedText>& first = out.pages.pages.first();
    auto top_row = [&](QList<PlacedText>& on, int twips_x_at, int twips_y_at, int font, const QString& text) {
        on.append({QPointF(twips_x(device, twips_x_at), twips_y(device, twips_y_at) + metrics[font].ascent()), font,
                   text});
    };
    {
        // As on the recipe pages: where the printable area is narrower than
        // the row's place allows, the date ends at the right edge.
        const QString date = general_date_text(request.printed_at);
        const double x = qMax(0.0, qMin(twips_x(device, 9000), width - metrics[Date].horizontalAdvance(date)));
        first.append({QPointF(x, twips_y(device, 300) + metrics[Date].ascent()), Date, date});
    }
    top_row(first, 0, 800, Title, cookbook_title());
    top_row(first, 0, 1500, Source,
            listing_caption(request.source) + QStringLiteral("　") + QString::number(out.names.size())
                + QStringLiteral("品"));
    const double number_room = metrics[Dish].horizontalAdvance(QStringLiteral("00000")) + twips_x(device, 200);
    const double gap_x = twips_x(device, 120);
    const double dot_width = metrics[Dish].horizontalAdvance(QLatin1Char('.'));
    for (int i = 0; i < rows.size(); ++i) {
        const ContentsRow& row = rows[i];
        const int font = font_of(row.level);
        QList<PlacedText>& on = out.pages.pages[places[i].page];
        const double baseline = places[i].top + metrics[font].ascent();
        const double x = indent_of(row.level);
        if (row.level != ContentsRow::Level::Dish) {
            on.append({QPointF(x, baseline), font, metrics[font].elidedText(row.text, Qt::ElideRight, width - x)});
            continue;
        }
        // A name too long for its line is cut short with "…"; the number stays in view.
        const QString name = metrics[font].elidedText(row.text, Qt::ElideRight, width - x - number_room);
        on.append({QPointF(x, baseline), font, name});
        const QString number = QString::number(out.start_pages[row.dish]);
        const double number_x = width - metrics[font].horizontalAdvance(number);
        // Dots lead the eye from the name to its page.
        const double leader_x = x + metrics[font].horizontalAdvance(name) + gap_x;
        const int dots = int((number_x - gap_x - leader_x) / dot_width);
        if (dots > 0)
            on.append({QPointF(number_x - gap_x - dots * dot_width, baseline), font, QString(dots, QLatin1Char('.'))});
        on.append({QPointF(number_x, baseline), font, number});
    }

    // The recipes' pages. Laid out on one device, every recipe has the same
    // fonts: the first one's follow the contents' fonts and serve them all.
    if (!recipes.isEmpty())
        fonts += recipes.first().fonts;
    for (LaidOutPages& r : recipes) {
        for (QList<PlacedText>& p : r.pages) {
            for (PlacedText& t : p)
                t.font += FontCount;
            out.pages.pages.append(std::move(p));
        }
    }

    // The page numbers.
    for (int p = 0; p < out.pages.pages.size(); ++p) {
        const QString number = page_number_text(p + 1);
        out.pages.pages[p].append({QPointF((width - metrics[Footer].horizontalAdvance(number)) / 2,
                                           height - metrics[Footer].descent()),
                                   Footer, number});
    }
    return out;
}

DrawOutcome draw_cookbook(QPainter& painter, QPagedPaintDevice& device, const CookbookLayout& layout,
                          Progress& progress)
{
    const int n = int(layout.names.size());
    int recipe = 0; // recipes begun
    for (int p = 0; p < layout.pages.pages.size(); ++p) {
        if (recipe < n && layout.start_pages[recipe] == p + 1) {
            if (!progress.step(
                    n + recipe,
                    QStringLiteral("「%1」を印刷しています（%2/%3）")
                        .arg(layout.names[recipe], QString::number(recipe + 1), QString::number(n))))
                return {DrawOutcome::Cancelled, recipe};
            ++recipe;
        }
        if (p > 0 && !device.newPage())
            return {DrawOutcome::PageRefused, recipe};
        draw_laid_out_page(painter, layout.pages, p);
    }
    progress.step(2 * n, QString());
    return {DrawOutcome::Drawn, recipe};
}

CookbookOutcome print_cookbook(QPrinter& printer, const CookbookRequest& request, Progress& progress)
{
    CookbookOutcome outcome;
    const QString pdf = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    outcome.to_pdf = !pdf.isEmpty();

    // The title a PDF carries and a print queue shows, for this document only.
    const QString kept_name = printer.docName();
    printer.setDocName(cookbook_title());
    struct Restore {
        QPrinter& p;
        QString name;
        ~Restore() { p.setDocName(name); }
    } restore{printer, kept_name};

    const CookbookLayout layout = lay_out_cookbook(&printer, request, progress);
    if (layout.cancelled && (outcome.to_pdf || layout.names.isEmpty())) {
        // Nothing was begun: no file is made, nothing is printed.
        outcome.status = CookbookOutcome::Status::Cancelled;
        return outcome;
    }

    const QString failed = QStringLiteral("印刷できませんでした。\n");
    // A PDF is whole or not there: a reader would take a part for the book,
    // and the file it replaces stays as it was until the new one is whole.
    PdfTarget target(printer);
    auto fail = [&](const QString& why) {
        outcome.status = CookbookOutcome::Status::Failed;
        outcome.failure = failed + why;
        return outcome;
    };
    if (!target.ok())
        return fail(target.failure());
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(target.stopped(print_start_failure(printer)));
    const DrawOutcome drawn = draw_cookbook(painter, printer, layout, progress);
    if (drawn.result == DrawOutcome::PageRefused) {
        printer.abort();
        painter.end();
        return fail(target.stopped(QStringLiteral("プリンタが次のページを始められませんでした。")));
    }
    if (!painter.end())
        return fail(target.stopped(QStringLiteral("印刷の終わりでプリンタがエラーを返しました。")));
    if (drawn.result == DrawOutcome::Cancelled || layout.cancelled) {
        outcome.status = CookbookOutcome::Status::Cancelled;
        outcome.recipes = outcome.to_pdf ? 0 : drawn.recipes;
        return outcome;
    }
    outcome.recipes = drawn.recipes;
    if (!outcome.to_pdf)
        return outcome;
    QList<OutlineEntry> entries;
    for (int i = 0; i < layout.names.size(); ++i)
        entries.append({layout.names[i], layout.start_pages[i] - 1});
    const QString no_outline = add_pdf_outline(target.working_path(), cookbook_title(), entries);
    if (const QString why = target.finish(); !why.isEmpty())
        return fail(why);
    if (!no_outline.isEmpty()) {
        // The pages are all there; only the bookmarks are missing.
        outcome.status = CookbookOutcome::Status::Failed;
        outcome.failure = QStringLiteral("PDFファイルは作りましたが，しおりを付けられませんでした。\n") + no_outline;
    }
    return outcome;
}
