// SPDX-License-Identifier: GPL-3.0-or-later
// A listing's recipes written out for other programs: a zip of
// <folder>/recipe.json, one folder a recipe, or one JSON array, UTF-8.
#pragma once

#include "core/recipe_view.h"
#include "store/line_table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct ExportRecipe {
    RecipeView view;
    QStringList body_lines; // the record's lines below its calories
};

// The recipes of the listed dishes, each from the line its name stood on
// when listed, or, when a save has moved the lines since, by its name.
// Empty names and names no longer in the file are left out.
QList<ExportRecipe> recipes_of_listing(const LineTable& table, const QStringList& dishes,
                                       const std::vector<qsizetype>& name_lines);

// A folder name for each recipe name, in order: characters no file system
// takes replaced by "_", at most 100 characters and 128 bytes of UTF-8, and
// no two alike even when compared with widths, case, spaces and punctuation
// folded away ("_2", "_3" ... tell them apart).
QStringList folder_names(const QStringList& recipe_names);

enum class ExportFormat { Zip, JsonArray };

// progress: (done, of), false to cancel.
using ExportProgress = std::function<bool(qint64, qint64)>;

struct ExportBytes {
    QByteArray bytes;
    QString error;
    bool cancelled = false;
};

ExportBytes export_bytes(const QList<ExportRecipe>& recipes, ExportFormat format, const ExportProgress& progress = {});

struct ExportOutcome {
    enum class Status { Written, Cancelled, Failed };
    Status status = Status::Written;
    QString reason; // in Japanese, with Failed
};

// The bytes, then the file replaced whole (a temporary file renamed over
// it): a cancelled or failed export leaves no file and no part of one.
ExportOutcome export_recipes(const QList<ExportRecipe>& recipes, ExportFormat format, const QString& path,
                             const ExportProgress& progress = {});
