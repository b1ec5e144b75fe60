// SPDX-License-Identifier: GPL-3.0-or-later
// Changing a stored record: correcting it in place, deleting it, and
// bringing back a version the history keeps. Each runs under the lock every
// save of the data file holds, finds the record again in the file as it is
// now, and writes nothing unless it still reads as the user opened it; the
// version it replaces or removes goes to the history file first.
#pragma once

#include "store/line_table.h"
#include "store/record_encoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// Where a record stands in a table: its "料理名" label line up to, not
// including, its terminator (the next "料理名" or "EOF" line from the name
// line on), or the end of the table.
struct RecordSpan {
    qsizetype label = -1;
    qsizetype end = -1;
};

// A record's lines, label to last body line, each as the file holds it and
// ended by CR LF (a last line of the file without an end gets one).
QByteArray record_lines(const LineTable& table, RecordSpan span);

// What the user opened: which record, and its lines as they stood then.
struct OpenedRecord {
    QString name;
    QByteArray lines; // as record_lines gives them
    qsizetype label = -1; // where it stood; of two equal records, this one
};

// The record whose name line (the line after a "料理名" label) reads name;
// the first such one. Nothing when no record has that name.
std::optional<OpenedRecord> open_record(const LineTable& table, const QString& name);

// The record opened, found again in table: the one of that name whose lines
// read as they did (the one at the same line first). Nothing when no record
// of that name reads so any more.
std::optional<RecordSpan> find_opened(const LineTable& table, const OpenedRecord& opened);

// The first thing that refuses fields as a stored record: an empty name,
// genre, kind or method; a line break in a field other than the body, a
// field or body line reading "料理名" or "EOF"; a character the code page
// cannot hold as typed. The messages are the window's.
struct FieldRefusal {
    enum class Fault { Empty, Structure, Unencodable };
    Fault fault;
    RecipeField field;
};
std::optional<FieldRefusal> refuse_fields(const RecipeFields& fields);

enum class ChangeStatus {
    Done, // written, flushed and read back; the table holds the new file
    DoneNotDurable, // in place and read back, but the folder flush failed
    DoneNotReadBack, // in place, but reading it back failed; the table
                     // holds the bytes written
    Changed, // the record reads otherwise now; nothing written (current)
    Gone, // no record of that name is left; nothing written
    Duplicate, // the name stands on a line outside the record; nothing written
    Refused, // the fields cannot be stored (refusal); nothing written
    Unreadable, // the file could not be read; nothing written
    WriteFailed, // the history or the rewrite failed; the old file is unchanged
    Busy, // another copy of the program holds the lock too long
};

// The Done* outcomes all changed the file.
inline bool change_made(ChangeStatus s)
{
    return s == ChangeStatus::Done || s == ChangeStatus::DoneNotDurable || s == ChangeStatus::DoneNotReadBack;
}

struct ChangeResult {
    ChangeStatus status = ChangeStatus::Done;
    QString reason; // in Japanese, for Unreadable, WriteFailed, Busy and Done*
    bool other_names = false; // as SaveResult
    QString not_kept; // as SaveResult
    // With Changed: the record's lines as they read now, so the user has
    // both texts at hand.
    QByteArray current;
    // With Refused: what refused the fields.
    std::optional<FieldRefusal> refusal;
    // Of a batch (change_records), with Changed, Gone, Duplicate or
    // Refused: which item, the corrections first, then the additions.
    qsizetype item = -1;
};

// Replaces the opened record's lines with fields, in place: every other
// byte of the file stays, the record keeps its position. The old lines go
// to the history as 修正.
ChangeResult correct_record(LineTable& table, const OpenedRecord& opened, const RecipeFields& fields,
                            const QString& path = QString::fromLatin1(kDataFileName),
                            const std::function<void()>& waiting = {});

// Removes the opened record's lines from the file; they go to the history
// as 削除.
ChangeResult delete_record(LineTable& table, const OpenedRecord& opened,
                           const QString& path = QString::fromLatin1(kDataFileName),
                           const std::function<void()>& waiting = {});

// Brings back version (a record's lines, as HistoryIndex::version gives
// them). With current, the record the user has open in its place gets the
// version's lines, in place, and its own lines go to the history as 復元,
// so that the restore can be taken back too; without it (a deleted recipe)
// the version is appended at the end of the file, as a new recipe is. Its
// name may stand on no line outside the record it replaces.
ChangeResult restore_version(LineTable& table, QByteArrayView version, const OpenedRecord* current,
                             const QString& path = QString::fromLatin1(kDataFileName),
                             const std::function<void()>& waiting = {});

// A correction of a batch: the record opened and its new fields.
struct RecordCorrection {
    OpenedRecord opened;
    RecipeFields fields;
};

// Several corrections and new recipes at once (an import that replaces
// stored recipes): all of them or none, under one lock, with one rewrite
// of the data file and one history append. Each correction is made as
// correct_record makes it; the additions are appended as save_recipes
// appends them. No name may stand outside the record it replaces, nor
// twice in the batch.
ChangeResult change_records(LineTable& table, const QList<RecordCorrection>& corrections,
                            const QList<RecipeFields>& additions,
                            const QString& path = QString::fromLatin1(kDataFileName),
                            const std::function<void()>& waiting = {});
