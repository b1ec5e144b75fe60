// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the files a user imports: .json (a Recipe, an array of them, an
// @graph, {"recipes": [...]}), .html/.htm (a page with JSON-LD or
// microdata) and .zip (<folder>/recipe.json, one folder a recipe). Nothing is written; a file
// that cannot be read gives a message and no recipes: never some of them,
// whether it is broken, over a bound or more than the memory allows.
#pragma once

#include "store/record_encoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

enum class ImportFormat { Json, Html, Zip };

struct ImportedRecipe {
    RecipeFields fields;
    QString source; // the file's name, and the entry's for a zip
    QString note; // what the reading noticed beside it (a block of its page it could not read)
};

struct ImportRead {
    QList<ImportedRecipe> recipes;
    QString error; // in Japanese, naming the file; empty when it was read
    bool cancelled = false;
};

// The largest .json or .html file read whole, and the largest .zip. A
// .json that is one array of recipes is read a member at a time, so it may
// be as large as a zip.
inline constexpr qint64 kMaxImportText = qint64(64) << 20;
inline constexpr qint64 kMaxImportZip = qint64(512) << 20;
inline constexpr qint64 kMaxImportJsonArray = kMaxImportZip;

// What one import may build, whatever the bytes: more than any home
// collection holds (ククリナ's own export of 100,000 recipes of common size
// reads back), and little enough that the recipes and their preview's rows
// (some 4 KB a row) stay within a few hundred MB. A file beyond any of them
// is refused, as the byte caps are; so are the files that would take the
// recipes of one import past kMaxImportRecipes.
inline constexpr qsizetype kMaxImportRecipes = 100000;
inline constexpr qint64 kMaxImportChars = qint64(100) * 1000 * 1000; // text of all recipes, in characters
inline constexpr qint64 kMaxImportLines = qint64(5) * 1000 * 1000; // lines they take in the data file

// By the name's ending, or, for another ending, by the first bytes.
ImportFormat import_format(const QString& file_name, QByteArrayView head);

// progress: (done, of), false to cancel.
using ImportProgress = std::function<bool(qint64, qint64)>;

// Running out of memory is a reason like any other: nothing read is kept.
ImportRead read_import_bytes(const QByteArray& bytes, ImportFormat format, const QString& source,
                             const ImportProgress& progress = {});
// The file is opened without waiting and read only when it is a regular
// file: a named pipe, a device or a socket is refused at once.
ImportRead read_import_file(const QString& path, const ImportProgress& progress = {});
