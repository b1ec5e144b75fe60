// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/import_batch.h"

#include <QFileInfo>
#include <QLocale>

ImportFilesRead read_import_files(const QStringList& files, const ImportFilesProgress& progress)
{
    ImportFilesRead out;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (progress && !progress(i, 0, 1)) {
            out.cancelled = true;
            return out;
        }
        const ImportRead read = read_import_file(files[i], [&](qint64 done, qint64 of) {
            return !progress || progress(i, done, of);
        });
        if (read.cancelled) {
            out.cancelled = true;
            return out;
        }
        if (!read.error.isEmpty())
            out.problems << read.error;
        // The bound on one file holds for the files of one import together:
        // the file that would pass it is left out.
        if (out.recipes.size() + read.recipes.size() > kMaxImportRecipes) {
            out.problems << QStringLiteral("「%1」のレシピは取り込めません（1回の取り込みで合わせて%2品まで）。")
                                .arg(QFileInfo(files[i]).fileName(),
                                     QLocale(QLocale::Japanese, QLocale::Japan).toString(kMaxImportRecipes));
            continue;
        }
        out.recipes += read.recipes;
    }
    return out;
}
