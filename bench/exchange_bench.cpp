// SPDX-License-Identifier: GPL-3.0-or-later
// Recipes in and out at collection size, each beside the tools' floor in
// the same run:
//  - exchange_import_zip/10000: a zip of 10,000 <folder>/recipe.json read,
//    mapped, checked as the preview checks them and saved with one save into
//    an empty file; floor_import_zip/10000: `unzip -p` of the same zip to
//    /dev/null plus the save's own floor (the file it writes, written with
//    fsync and read again). Goal: within 2 times the floor.
//  - exchange_export_zip/100000: the listing of a file of 100,000 recipes
//    written as a zip; floor_export_zip/100000: `zip -q -r` of the same
//    folder tree. Goal: within 2 times the floor.
//  - exchange_import_page: a saved recipe page of some 200 KB in UTF-8, its
//    charset declared, one Recipe in its JSON-LD among the site's markup,
//    read and mapped, as a page is imported. Goal: deciding the encoding and
//    looking for microdata add no more than 10 % to it (measured before and
//    after on the same machine).
#include "bench/datagen.h"
#include "core/listings.h"
#include "exchange/export_recipes.h"
#include "exchange/import_files.h"
#include "exchange/import_rows.h"
#include "store/recipe_file.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

QTemporaryDir& root()
{
    static QTemporaryDir dir;
    return dir;
}

struct Collection {
    QString dir;
    QString zip; // the first `count` recipes exported as a zip
    QString tree; // the zip unpacked, made on demand
    QList<ExportRecipe> recipes;
    LineTable table;
};

// A data file with at least `count` recipes, its first `count` exported.
Collection& collection(qsizetype count)
{
    static std::map<qsizetype, Collection> made;
    auto it = made.find(count);
    if (it != made.end())
        return it->second;
    Collection& c = made[count];
    c.dir = root().filePath(QStringLiteral("c%1").arg(count));
    QDir().mkpath(c.dir);
    const BenchFile f = make_bench_file(c.dir, count * 32);
    if (!load_lines(c.table, f.path).ok())
        std::abort();
    const ListingResult all = list_all_dishes(c.table);
    if (all.dishes.size() < count)
        std::abort();
    c.recipes = recipes_of_listing(c.table, all.dishes.mid(0, count),
                                   std::vector<qsizetype>(all.name_lines.begin(), all.name_lines.begin() + count));
    c.zip = c.dir + QStringLiteral("/export.zip");
    if (export_recipes(c.recipes, ExportFormat::Zip, c.zip).status != ExportOutcome::Status::Written)
        std::abort();
    return c;
}

void run(const QString& command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0)
        std::abort();
}

QString quoted(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

void exchange_import_zip(benchmark::State& state)
{
    Collection& c = collection(state.range(0));
    const QString target = c.dir + QStringLiteral("/imported.txt");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        LineTable table;
        state.ResumeTiming();
        const ImportRead read = read_import_file(c.zip);
        const QList<ImportRow> rows = rows_of(read.recipes);
        ImportChecker checker(table);
        const QList<RecipeFields> batch = batch_to_save(rows, checker.check(rows, false), false);
        const SaveResult saved = save_recipes(table, batch, target);
        if (saved.status != SaveStatus::Saved || batch.size() != state.range(0))
            state.SkipWithError("the import did not save every recipe");
    }
    state.counters["zip_MB"] = double(QFileInfo(c.zip).size()) / (1 << 20);
}

void floor_import_zip(benchmark::State& state)
{
    Collection& c = collection(state.range(0));
    // The file the import writes, once, for the save's floor.
    const QString target = c.dir + QStringLiteral("/imported.txt");
    if (!QFile::exists(target)) {
        LineTable table;
        const ImportRead read = read_import_file(c.zip);
        const QList<ImportRow> rows = rows_of(read.recipes);
        ImportChecker checker(table);
        save_recipes(table, batch_to_save(rows, checker.check(rows, false), false), target);
    }
    QFile in(target);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    const QString copy = c.dir + QStringLiteral("/floor.txt");
    QByteArray back(bytes.size(), '\0');
    for (auto _ : state) {
        run(QStringLiteral("unzip -p %1 > /dev/null").arg(quoted(c.zip)));
        const int fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
        const int rd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
        benchmark::DoNotOptimize(::read(rd, back.data(), size_t(back.size())));
        ::close(rd);
    }
    QFile::remove(copy);
}

void exchange_export_zip(benchmark::State& state)
{
    Collection& c = collection(state.range(0));
    const ListingResult all = list_all_dishes(c.table);
    const QStringList dishes = all.dishes.mid(0, state.range(0));
    const std::vector<qsizetype> lines(all.name_lines.begin(), all.name_lines.begin() + state.range(0));
    const QString out = c.dir + QStringLiteral("/out.zip");
    for (auto _ : state) {
        const QList<ExportRecipe> recipes = recipes_of_listing(c.table, dishes, lines);
        if (export_recipes(recipes, ExportFormat::Zip, out).status != ExportOutcome::Status::Written)
            state.SkipWithError("the export failed");
    }
    state.counters["zip_MB"] = double(QFileInfo(out).size()) / (1 << 20);
    QFile::remove(out);
}

void floor_export_zip(benchmark::State& state)
{
    Collection& c = collection(state.range(0));
    const QString tree = c.dir + QStringLiteral("/tree");
    if (!QFileInfo::exists(tree))
        run(QStringLiteral("unzip -q %1 -d %2").arg(quoted(c.zip), quoted(tree)));
    const QString out = c.dir + QStringLiteral("/floor.zip");
    for (auto _ : state) {
        QFile::remove(out);
        run(QStringLiteral("cd %1 && zip -q -r %2 .").arg(quoted(tree), quoted(out)));
    }
    state.counters["zip_MB"] = double(QFileInfo(out).size()) / (1 << 20);
    QFile::remove(out);
}

// A page as recipe sites save: a head of meta and links, the JSON-LD, and
// a body of navigation, the recipe's own markup and ads, all in Japanese.
QByteArray recipe_page()
{
    QByteArray p = "<!DOCTYPE html>\n<html lang=\"ja\"><head>\n<meta charset=\"utf-8\">\n"
                   "<title>鶏の照り焼き｜きょうの台所</title>\n";
    for (int i = 0; i < 40; ++i)
        p += "<link rel=\"preload\" href=\"/assets/app" + QByteArray::number(i) + ".js\" as=\"script\">\n";
    p += R"(<script type="application/ld+json">{"@context":"https://schema.org","@graph":[)"
         R"({"@type":"WebSite","name":"きょうの台所"},{"@type":"Recipe","name":"鶏の照り焼き",)"
         R"("recipeCuisine":"和食","recipeCategory":"主菜","recipeYield":"2人分",)"
         R"("nutrition":{"@type":"NutritionInformation","calories":"520 kcal"},"recipeIngredient":[)";
    for (int i = 0; i < 12; ++i)
        p += (i ? "," : "") + QStringLiteral("\"鶏もも肉%1　1枚（300g）\"").arg(i).toUtf8();
    p += R"(],"recipeInstructions":[)";
    for (int i = 0; i < 8; ++i)
        p += (i ? "," : "")
            + QStringLiteral("{\"@type\":\"HowToStep\",\"text\":\"フライパンに油を熱し、皮目から%1分焼く。\"}")
                  .arg(i + 3)
                  .toUtf8();
    p += "]}]}</script>\n</head><body>\n";
    for (int i = 0; i < 700; ++i)
        p += "<div class=\"card\"><a href=\"/recipes/" + QByteArray::number(i) + "\"><img src=\"/img/"
            + QByteArray::number(i)
            + ".jpg\" alt=\"\"><span class=\"title\">人気の副菜そのいくつめか</span></a>"
              "<p class=\"lead\">旬の野菜をたっぷり使った、<b>簡単</b>で体にやさしい一品です。</p></div>\n";
    return p + "</body></html>\n";
}

void exchange_import_page(benchmark::State& state)
{
    const QByteArray page = recipe_page();
    for (auto _ : state) {
        const ImportRead read = read_import_bytes(page, ImportFormat::Html, QStringLiteral("page.html"));
        if (read.recipes.size() != 1)
            state.SkipWithError("the page's recipe was not read");
    }
    state.counters["page_KB"] = double(page.size()) / 1024;
}

} // namespace

BENCHMARK(exchange_import_page)->Unit(benchmark::kMicrosecond);
BENCHMARK(exchange_import_zip)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(floor_import_zip)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(exchange_export_zip)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(floor_export_zip)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
