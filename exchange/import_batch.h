// SPDX-License-Identifier: GPL-3.0-or-later
// The files of one import read together, as the window and the command line
// both read them: each file whole or with its reason, and the bound on one
// file held for all of them together.
#pragma once

#include "exchange/import_files.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct ImportFilesRead {
    QList<ImportedRecipe> recipes;
    QStringList problems; // in Japanese, one a file that could not be read (whole)
    bool cancelled = false;
};

// progress: (the file's index, done, of) as each file is read, false to
// cancel.
using ImportFilesProgress = std::function<bool(qsizetype, qint64, qint64)>;

ImportFilesRead read_import_files(const QStringList& files, const ImportFilesProgress& progress = {});
