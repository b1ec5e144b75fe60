// SPDX-License-Identifier: GPL-3.0-or-later
// "一覧の印刷" of 1,000 recipes to a PDF against its floor: a plain QPdfWriter
// drawing the same lines, in the same fonts, on the same pages (the lines
// laid out beforehand, outside the timing). The cookbook's own cost beyond
// the floor is the layout (wrapping the body lines, the contents) and the
// bookmarks appended to the file.
//
// Names sort side by side: cookbook_pdf/N next to cookbook_pdf_floor/N.
#include "bench/bench_app.h"
#include "bench/datagen.h"

#include "controls/dialogs.h"
#include "controls/fonts.h"
#include "cookbook/cookbook_print.h"
#include "core/listings.h"
#include "core/recipe_view.h"
#include "store/line_table.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {
struct NoProgress : Progress {
    bool step(int, const QString&) override { return true; }
};

// The first n recipes of a generated file, as a listing gives them.
const CookbookRequest& request_of(int n)
{
    static QTemporaryDir root;
    static std::map<int, CookbookRequest> requests;
    auto it = requests.find(n);
    if (it != requests.end())
        return it->second;
    const BenchFile file = make_bench_file(root.filePath(QStringLiteral("cb") + QString::number(n)), qsizetype(n) * 40);
    LineTable table;
    load_lines(table, file.path);
    const ListingResult listed = list_all_dishes(table);
    CookbookRequest r;
    for (int i = 0; i < n && i < int(listed.name_lines.size()); ++i)
        r.recipes.append(recipe_at_line(table, listed.name_lines[i]));
    r.printed_at = QDateTime(QDate(2026, 4, 1), QTime(9, 0));
    return requests.emplace(n, r).first->second;
}

void pdf_printer(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

void cookbook_pdf(benchmark::State& state)
{
    bench_application();
    const CookbookRequest& request = request_of(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        pdf_printer(printer, path);
        NoProgress progress;
        const CookbookOutcome outcome = print_cookbook(printer, request, progress);
        if (outcome.status != CookbookOutcome::Status::Printed)
            state.SkipWithError("the cookbook was not printed");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}

void cookbook_pdf_floor(benchmark::State& state)
{
    bench_application();
    const CookbookRequest& request = request_of(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floor.pdf"));
    // The same lines on the same pages, laid out once for a printer like the case's.
    QPrinter printer(QPrinter::HighResolution);
    pdf_printer(printer, path);
    NoProgress progress;
    const CookbookLayout layout = lay_out_cookbook(&printer, request, progress);
    const QPageLayout page_layout = printer.pageLayout();
    const int dpi = printer.resolution();
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setResolution(dpi);
        writer.setPageLayout(page_layout);
        QPainter painter(&writer);
        painter.setPen(Qt::black);
        for (qsizetype p = 0; p < layout.pages.pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            for (const PlacedText& t : layout.pages.pages[p]) {
                painter.setFont(layout.pages.fonts[t.font]);
                painter.drawText(t.baseline, t.text);
            }
        }
        painter.end();
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["pages"] = double(layout.pages.pages.size());
    state.counters["recipes"] = double(request.recipes.size());
}
} // namespace

BENCHMARK(cookbook_pdf)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(cookbook_pdf_floor)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
