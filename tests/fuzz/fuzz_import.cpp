// SPDX-License-Identifier: GPL-3.0-or-later
// One input is any file a user might import. It is read as JSON, as a page
// (its encoding decided or guessed, its JSON-LD and microdata) and as a
// zip, checked as the preview checks it (with and without "〓" for what
// the file cannot hold) and the rows that would be added are written
// after a record as a save writes them, then loaded again. Checked:
//  - a read gives either recipes or a reason, never both nor neither;
//  - every row left out has a reason;
//  - every row added reads back with the same name, genre, kind, method,
//    calories and body lines, listed after the old names in order.
// Built for libFuzzer (clang) and, without it, replayed over the kept inputs.
#include "core/listings.h"
#include "core/recipe_view.h"
#include "exchange/import_files.h"
#include "exchange/import_rows.h"
#include "store/cp932.h"
#include "store/file_composition.h"
#include "store/record.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_import: %s\n", what);
        std::abort();
    }
}

const LineTable& existing()
{
    static const LineTable t = [] {
        LineTable table;
        table.assign(cp932_encode(u"\r\n料理名\r\n既存\r\nジャンル\r\n和食\r\n種別\r\n肉料理\r\n調理法\r\n煮る\r\n"
                                  u"カロリー\r\n100\r\n分量\r\nEOF\r\n")
                         .bytes);
        return table;
    }();
    return t;
}

void check_saved(const QList<RecipeFields>& batch)
{
    const LineTable& table = existing();
    QByteArray records;
    for (const RecipeFields& f : batch) {
        const std::optional<QByteArray> one = encode_record(f);
        check(one.has_value(), "a row to be added cannot be encoded");
        records += *one;
    }
    LineTable after;
    after.assign(compose_file(table, records));
    const ListingResult before_list = list_all_dishes(table);
    const ListingResult listed = list_all_dishes(after);
    check(listed.dishes.size() == before_list.dishes.size() + batch.size(), "reload: not one name a row");
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const qsizetype line = listed.name_lines[size_t(before_list.dishes.size() + i)];
        const RecipeView v = recipe_at_line(after, line);
        const RecipeFields& f = batch[i];
        // Read back as the code page reads them: a backslash is byte 5C,
        // which reads as the yen sign, as a typed recipe's would.
        const auto r = [](const QString& text) { return cp932_reading_text(text); };
        check(v.name == r(f.name) && v.genre == r(f.genre) && v.kind == r(f.kind) && v.method == r(f.method)
                  && v.calories == r(f.calories),
              "reload: a field differs");
        BodyLines body = extract_body(after, line);
        body.cells.removeLast();
        const QStringList expected = r(f.body).split(QStringLiteral("\r\n"));
        if (body.cells != expected)
            std::fprintf(stderr, "read back: %s\nwritten:   %s\n", qPrintable(body.cells.join(u'|')),
                         qPrintable(expected.join(u'|')));
        check(body.cells == expected, "reload: body lines differ");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const ImportFormat format : {ImportFormat::Json, ImportFormat::Html, ImportFormat::Zip}) {
        const ImportRead read = read_import_bytes(bytes, format, QStringLiteral("input"));
        check(read.error.isEmpty() != read.recipes.isEmpty(), "a read gives recipes or a reason");
        if (read.recipes.isEmpty())
            continue;
        const QList<ImportRow> rows = rows_of(read.recipes);
        ImportChecker checker(existing());
        for (const bool replace : {false, true}) {
            const QList<RowCheck> checks = checker.check(rows, replace);
            check(checks.size() == rows.size(), "one check a row");
            for (const RowCheck& c : checks)
                check(c.will_add || !c.reason.isEmpty(), "a row left out without a reason");
            const QList<RecipeFields> batch = batch_to_save(rows, checks, replace);
            if (!batch.isEmpty())
                check_saved(batch);
        }
    }
    return 0;
}
