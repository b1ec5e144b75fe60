// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/import_export.h"

#include "book/outcome_messages.h"
#include "book/recipe_book.h"
#include "core/listings.h"
#include "exchange/export_recipes.h"
#include "exchange/import_batch.h"
#include "exchange/import_rows.h"

#include <QFileInfo>

namespace {

// Writes one line as UTF-8 with its newline and flushes at once, so that lines sent to out and to
// err come out in the order they were said, even when both streams go to the same terminal.
void say(FILE* to, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// The collection as it stands; a missing file is an empty one for an
// import (the first save makes it), never for an export.
bool loaded(RecipeBook& book, bool missing_is_empty, FILE* err)
{
    // A failed load always stops the command with a message: "missing" for a Missing status,
    // otherwise the load's own reason. A Missing status is let through only when the caller passes
    // true, as the import does.
    const LoadResult r = book.load();
    if (r.ok() || (missing_is_empty && r.status == LoadStatus::Missing))
        return true;
    say(err, r.status == LoadStatus::Missing
            ? QStringLiteral("データファイル「%1」がありません。").arg(book.path())
            : QStringLiteral("データファイル「%1」を読み込めません。%2").arg(book.path(), r.reason));
    return false;
}

} // namespace

// Takes the steps in this order: load, read the files, mark every row, check the rows against the
// loaded table, split them into additions and corrections, then report a dry run or save. The exit
// status is 2 when the load fails, when no file yields a recipe, or when the save stores nothing.
// It is 1 when no row can be kept, when some rows or files were refused, or when the save was not
// whole.
int import_from_command_line(RecipeBook& book, const QStringList& files, const ImportOptions& options, FILE* out,
                             FILE* err)
{
    if (!loaded(book, true, err))
        return 2;
    // Problems reading the files are printed, but they stop the import only when no file yielded a
    // recipe at all.
    const ImportFilesRead read = read_import_files(files);
    for (const QString& problem : read.problems)
        say(err, problem);
    if (read.recipes.isEmpty()) {
        say(err, QStringLiteral("取り込めるレシピがありません。何も追加していません。"));
        return 2;
    }
    QList<ImportRow> rows = rows_of(read.recipes);
    // Asked for on the command line: the user's act for every row at once.
    for (ImportRow& row : rows)
        row.replace = options.replace;
    // The checker works on the table just loaded, so names are compared with the collection as it
    // stands in this run.
    ImportChecker checker(book.table());
    const QList<RowCheck> checks = checker.check(rows, options.replace_unencodable);
    const QList<RecipeFields> batch = batch_to_save(rows, checks, options.replace_unencodable);
    const QList<RecordCorrection> corrections = corrections_to_save(rows, checks, options.replace_unencodable);
    // The verbs are future for a dry run and past after a save, so the same row listing serves
    // both.
    const QString will = options.dry_run ? QStringLiteral("追加します") : QStringLiteral("追加しました");
    const QString will_replace = options.dry_run ? QStringLiteral("置き換えます") : QStringLiteral("置き換えました");
    int refused = 0;
    // Rows that add or replace are printed only when stored is true, but refused rows are always
    // printed with their reason. For example, with rows {replaces, adds, refused} and stored
    // false, only the refused row is printed.
    auto each_row = [&](bool stored) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString what = QStringLiteral("%1（%2）").arg(rows[i].fields.name, rows[i].source);
            if (checks[i].replaces && stored)
                say(out, will_replace + QStringLiteral("：") + what);
            else if (checks[i].will_add && stored)
                say(out, will + QStringLiteral("：") + what);
            else if (!checks[i].will_add && !checks[i].replaces)
                say(out, QStringLiteral("追加しません：%1：%2").arg(what, checks[i].reason));
        }
    };
    // A row that neither adds nor replaces counts as refused; the checks {adds, replaces, neither}
    // give refused = 1.
    for (const RowCheck& c : checks)
        refused += c.will_add || c.replaces ? 0 : 1;
    // A file that could not be read makes the exit status 1, even when every row read was
    // accepted.
    const bool some_refused = refused > 0 || !read.problems.isEmpty();
    if (batch.isEmpty() && corrections.isEmpty()) {
        each_row(false);
        say(err, QStringLiteral("追加できるレシピがありません。何も追加していません。"));
        return 1;
    }
    // Prints every row as if stored, then the totals, and returns without touching the book. With
    // 2 additions, 1 correction and 1 refusal the line reads "2品を追加し、1品を置き換え、1品は追加しません…".
    if (options.dry_run) {
        each_row(true);
        const QString replacing
            = corrections.isEmpty() ? QString() : QStringLiteral("%1品を置き換え、").arg(corrections.size());
        say(out,
            QStringLiteral("%1品を追加し、%2%3品は追加しません（試しに読んだだけで、保存していません）。")
                .arg(batch.size())
                .arg(replacing)
                .arg(refused));
        return some_refused ? 1 : 0;
    }
    // Goes to err, and is called on this thread when another copy holds the data file's lock.
    const auto waiting = [err] { say(err, QStringLiteral("ほかのククリナの保存が終わるのを待っています")); };
    QStringList names;
    for (const RecipeFields& f : batch)
        names << f.name;
    bool stored = false, whole = false;
    QList<OutcomeMessage> told;
    // Without corrections the plain batch append is used. Otherwise a single import_replacing call
    // writes the corrections and the additions together, all or none.
    if (corrections.isEmpty()) {
        const SaveResult saved = book.add_batch(batch, waiting);
        stored = recipe_stored(saved.status);
        whole = saved.status == SaveStatus::Saved;
        told = outcome_messages(saved, BookWrite::AddBatch, names);
    } else {
        const ChangeResult changed = book.import_replacing(corrections, batch, waiting);
        stored = change_made(changed.status);
        whole = changed.status == ChangeStatus::Done;
        QStringList replaced;
        for (const RecordCorrection& c : corrections)
            replaced << c.opened.name;
        told = outcome_messages(changed, replaced, names);
    }
    each_row(stored);
    for (const OutcomeMessage& m : told)
        say(m.severity == OutcomeMessage::Severity::Information ? out : err, m.text);
    // Nothing stored gives 2. A save that stored something but did not end as Saved or Done gives
    // 1.
    if (!stored)
        return 2;
    return some_refused || !whole ? 1 : 0;
}

int export_from_command_line(RecipeBook& book, const QString& file, FILE* out, FILE* err)
{
    // The suffix is checked before anything is read, so a wrong name fails without loading the
    // data file. The check ignores case: "Book.ZIP" is written as a zip.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != u"zip" && suffix != u"json") {
        say(err, QStringLiteral("書き出すファイルの名前は .zip か .json で終わるようにしてください：「%1」").arg(file));
        return 2;
    }
    if (!loaded(book, false, err))
        return 2;
    const ListingResult all = list_all_dishes(book.table());
    const QList<ExportRecipe> recipes = recipes_of_listing(book.table(), all.dishes, all.name_lines);
    // Going over the import limit only warns; every recipe is still exported.
    if (recipes.size() > kMaxImportRecipes)
        say(err, QStringLiteral("%1品は、レシピの取り込みで一度に読める数（%2品まで）を超えています。"
                                "書き出したファイルは、そのままでは取り込めません。")
                     .arg(recipes.size())
                     .arg(kMaxImportRecipes));
    const ExportOutcome outcome
        = export_recipes(recipes, suffix == u"zip" ? ExportFormat::Zip : ExportFormat::JsonArray, file);
    // Any status other than Written is a failure, with the exporter's reason shown.
    if (outcome.status != ExportOutcome::Status::Written) {
        say(err, QStringLiteral("「%1」に書き出せませんでした。理由：%2").arg(file, outcome.reason));
        return 2;
    }
    say(out, QStringLiteral("%1品のレシピを「%2」に書き出しました。").arg(recipes.size()).arg(file));
    return 0;
}
