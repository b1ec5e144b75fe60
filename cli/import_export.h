// SPDX-License-Identifier: GPL-3.0-or-later
// An import into the collection and an export of it from the command line,
// with the same checks and the same all-or-nothing save as the windows, no
// display needed. What was done goes to out, a line a recipe; what went
// wrong to err. The result is the program's exit status: 0 when everything
// was done, 1 when some recipes (or files) were refused, 2 when nothing
// could be done.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

class RecipeBook;

struct ImportOptions {
    bool dry_run = false; // read and check, save nothing
    bool replace_unencodable = false; // what the file cannot hold becomes "〓"
    bool replace = false; // a recipe of a stored name replaces it (the old version to the history)
};

int import_from_command_line(RecipeBook& book, const QStringList& files, const ImportOptions& options, FILE* out,
                             FILE* err);

// The whole collection, as a zip (FILE.zip) or one JSON array (FILE.json).
int export_from_command_line(RecipeBook& book, const QString& file, FILE* out, FILE* err);
