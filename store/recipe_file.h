// SPDX-License-Identifier: GPL-3.0-or-later
// Appending a recipe to the data file: encoding the new record, rewriting the
// file atomically, and the whole save (reload, duplicate test, rewrite,
// reload) under a lock shared by every running copy of the program.
#pragma once

#include "store/line_table.h"
#include "store/save_lock.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

enum class RecipeField { Name, Genre, Kind, Method, Calories, Body };

// The field's name as the recipe window labels it ("料理名", "ジャンル", ...).
QString recipe_field_label(RecipeField field);

struct RecipeFields {
    QString name;
    QString genre;
    QString kind;
    QString method;
    QString calories;
    QString body; // lines separated by CR LF
};

struct UnencodableChar {
    RecipeField field;
    char32_t ch;
};

// The first character, field by field in file order, that the data file's
// code page cannot hold so that it reads back as typed.
std::optional<UnencodableChar> find_unencodable(const RecipeFields& fields);

// The record's lines as the file stores them, "料理名" to the last body line,
// each ended by CR LF; std::nullopt when a character cannot be encoded.
std::optional<QByteArray> encode_record(const RecipeFields& fields);

struct WriteResult {
    bool ok = true;
    // The new file is in place, but the folder could not be flushed: after
    // a power cut the old file may come back. Only with ok.
    bool durable = true;
    // The old file had other names (hard links): they keep the old bytes.
    bool other_names = false;
    QString reason; // in Japanese, when !ok or !durable
    // What of the old file's owner, group, ACL and extended attributes the
    // new one could not take on, in Japanese; empty when it took on all.
    QString not_kept;
};

// The new file's bytes: every loaded line except those reading "EOF", byte for
// byte as read, then the record, then "EOF". An empty table gets an empty
// header line first so that the record starts at line 1.
QByteArray compose_file(const LineTable& table, QByteArrayView record);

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

// The names a save gives its temporary files: "<file>.saving-XXXXXX".
// A save holding the lock removes any of the saving user's own that it finds
// beside its file, left by a save that was killed; nothing else is touched.
bool is_save_leftover(QStringView entry, QStringView file_name);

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

// Test seam: the next replace_file_contents stops writing after this many
// bytes as a full disk would (a negative value turns it off).
void set_write_limit_for_tests(qint64 bytes);

// Test seam: the next save meets this error (errno value) at one step.
enum class SaveStep { FolderFlush, ReadBack };
void fail_next_for_tests(SaveStep step, int err);
