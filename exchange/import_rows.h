// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of an import's preview and the checks that say which of them
// will be added and why the others will not, worked out without a window.
#pragma once

#include "exchange/import_files.h"
#include "store/line_table.h"
#include "store/record_change.h"
#include "store/record_encoding.h"

#include <QHash>
#include <QList>
#include <QString>

struct ImportRow {
    RecipeFields fields; // name, genre, kind, method and calories may be changed in the preview
    QString source;
    bool ticked = true;
    QString note; // what the import did to the row on its own, for the preview
    // The user chose to replace the stored recipe of this name (never on
    // its own: nothing is replaced without the user's act).
    bool replace = false;
};

struct RowCheck {
    bool will_add = false; // as a new recipe
    QString reason; // why not, when it will be neither added nor replace a stored one
    // The name is a stored recipe's: the row may replace it.
    bool may_replace = false;
    // The stored recipe the row replaces, as it stood when the preview
    // first looked at it; the save refuses if it reads otherwise by then.
    std::optional<OpenedRecord> replaces;
    // Characters the file cannot hold, in order, each once; with the user's
    // consent they become "〓" and the row may be added.
    QList<char32_t> unencodable;
};

// A name longer than this is taken for a mistake (a whole text in the
// name); the preview lets the user shorten it.
inline constexpr qsizetype kMaxImportedName = 100;

// A row a recipe. A near-empty recipe (no ingredients, no steps) beside a
// whole one of the same name from the same file is folded into it and the
// whole one's note says so.
QList<ImportRow> rows_of(const QList<ImportedRecipe>& recipes);

// The fields a row is saved with: as shown, or with every character the
// file cannot hold replaced by "〓" when the user agreed to that.
RecipeFields fields_to_save(const RecipeFields& fields, bool replace_unencodable);

// Checks rows against the file's lines and against each other. Names are
// looked up in the table once each and remembered.
class ImportChecker {
public:
    explicit ImportChecker(const LineTable& table) : table_(table) { }
    QList<RowCheck> check(const QList<ImportRow>& rows, bool replace_unencodable);

private:
    // Where a name stands in the file: nowhere, on some line, or as the
    // name of a record (which a row may replace).
    enum class InFile { No, Line, Record };
    InFile in_file(const QString& name);
    const std::optional<OpenedRecord>& opened(const QString& name);
    const LineTable& table_;
    QHash<QString, InFile> in_file_;
    // Opened once each, so that every check after the first compares the
    // save with the record the preview first showed replaced.
    QHash<QString, std::optional<OpenedRecord>> opened_;
};

// The fields of every row that will be added, in order.
QList<RecipeFields> batch_to_save(const QList<ImportRow>& rows, const QList<RowCheck>& checks,
                                  bool replace_unencodable);

// The rows that replace a stored recipe, in order, each as a correction of
// the record the preview opened.
QList<RecordCorrection> corrections_to_save(const QList<ImportRow>& rows, const QList<RowCheck>& checks,
                                            bool replace_unencodable);

// What the preview says of a row that replaces a stored recipe.
QString replacing_text(const QString& name);

// "😀 é" for the preview: each character, then its code point when it is
// invisible or hard to tell apart.
QString shown_chars(const QList<char32_t>& chars);
