// SPDX-License-Identifier: GPL-3.0-or-later
// Saving: the whole of appending recipes to the data file (reload, duplicate
// test, rewrite, reload) under a lock shared by every running copy of the
// program.
#pragma once

#include "store/atomic_replace.h"
#include "store/file_composition.h"
#include "store/line_table.h"
#include "store/record_encoding.h"
#include "store/save_lock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The file a save rewrites: path with every symbolic link followed (the last
// one may point nowhere yet), absolute. Every name of one file gives the
// same answer, so its lock and its temporary files are found beside it.
// Empty when the path cannot be followed, or leads through a link that
// another user owns (locate_data_file); err then says why (0 for a link).
QString resolve_data_file(const QString& path, int* err = nullptr);

// Replaces the file at path with data, never leaving a partial file: a
// temporary file in the same folder is written, flushed and closed, each step
// checked, then renamed over the old one, and the folder is flushed. A
// symbolic link stays a link and its target is replaced, keeping its owner,
// group, mode, ACL and extended attributes where allowed. On failure the old
// file is untouched and the temporary file is gone.
WriteResult replace_file_contents(const QString& path, QByteArrayView data);

// Rewrites the data file from the table with the record appended.
WriteResult write_with_record(const LineTable& table, const RecipeFields& fields,
                              const QString& path = QString::fromLatin1(kDataFileName));

enum class SaveStatus {
    Saved, // written, flushed and read back; the table holds the new file
    SavedNotDurable, // in place and read back, but the folder flush failed:
                     // a power cut may bring the old file back
    SavedNotReadBack, // written and in place, but reading it back failed; the
                      // table holds the bytes written
    Duplicate, // the name equals a line of the file; nothing written
    Unreadable, // the file could not be read; nothing written
    WriteFailed, // the rewrite failed; the old file is unchanged
    Busy, // another copy of the program holds the lock too long
};

// Both Saved* outcomes short of Saved still stored the recipe.
inline bool recipe_stored(SaveStatus s)
{
    return s == SaveStatus::Saved || s == SaveStatus::SavedNotDurable || s == SaveStatus::SavedNotReadBack;
}

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    QString reason; // in Japanese, for every status but Saved and Duplicate
    // The old file had other names (hard links); the save replaced only this
    // one, so the others still show the old file.
    bool other_names = false;
    // What of the old file's owner, group, ACL and extended attributes the
    // new file could not take on, in Japanese (empty when it took on all).
    QString not_kept;
    // With Duplicate: which record of the batch has a name already taken
    // (by a line of the file or by a record before it in the batch).
    qsizetype duplicate = -1;
};

// The file work of one save: reload, duplicate test against every line,
// rewrite, reload. Runs under the file's SaveLock so that two copies of the
// program saving at once, through any names of the file, both keep their
// records. A file that the table was loaded from (table.from_file()) and
// that is missing now is never taken for an empty one, and a file that
// another program replaced between the reload and the rewrite is read
// again: no save writes a file that drops lines it has seen.
// waiting, when given, is called (on the saving thread) when the save
// begins to wait for another copy's lock.
SaveResult save_recipe(LineTable& table, const RecipeFields& fields,
                       const QString& path = QString::fromLatin1(kDataFileName),
                       const std::function<void()>& waiting = {});

// The same for several recipes at once, appended in order with one rewrite:
// all of them or none.
SaveResult save_recipes(LineTable& table, const QList<RecipeFields>& batch,
                        const QString& path = QString::fromLatin1(kDataFileName),
                        const std::function<void()>& waiting = {});
