// Appending a recipe to the data file: encoding the new record, rewriting the
// file atomically, and the whole save (reload, duplicate test, rewrite,
// reload) under a lock shared by every running copy of the program.
#pragma once

#include "store/line_table.h"

#include <QByteArray>
#include <QString>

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
    QString reason; // in Japanese, when !ok
};

// The new file's bytes: every loaded line except those reading "EOF", byte for
// byte as read, then the record, then "EOF". An empty table gets an empty
// header line first so that the record starts at line 1.
QByteArray compose_file(const LineTable& table, QByteArrayView record);

// Replaces the file at path with data, never leaving a partial file: a
// temporary file in the same folder is written, flushed and renamed over the
// old one, and the folder is flushed. A symbolic link stays a link and its
// target is replaced. On failure the old file is untouched.
WriteResult replace_file_contents(const QString& path, QByteArrayView data);

// Rewrites the data file from the table with the record appended.
WriteResult write_with_record(const LineTable& table, const RecipeFields& fields,
                              const QString& path = QString::fromLatin1(kDataFileName));

enum class SaveStatus {
    Saved,       // written and read back; the table holds the new file
    Duplicate,   // the name equals a line of the file; nothing written
    Unreadable,  // the file could not be read; nothing written
    WriteFailed, // the rewrite failed; the old file is unchanged
    Busy,        // another copy of the program holds the lock too long
};

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    QString reason; // in Japanese, for Unreadable, WriteFailed and Busy
};

// The file work of one save: reload, duplicate test against every line,
// rewrite, reload. Runs under "<path>.lock" so that two copies of the
// program saving at once both keep their records.
SaveResult save_recipe(LineTable& table, const RecipeFields& fields,
                       const QString& path = QString::fromLatin1(kDataFileName));

// Test seam: the next replace_file_contents stops writing after this many
// bytes as a full disk would (a negative value turns it off).
void set_write_limit_for_tests(qint64 bytes);
