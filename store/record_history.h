// SPDX-License-Identifier: GPL-3.0-or-later
// The history file beside the data file: every earlier version of a record,
// as the data file held it, with when and what replaced or removed it.
//
// It is a data file in its own right, in the same code page and record
// layout, so that the user can read it, back it up with the data file and
// copy a recipe out of it by hand. Each entry is
//
//     (an empty line)
//     ■履歴 2026-12-13 19:30:05 修正 412バイト → 肉じゃが
//     料理名
//     ...the version's lines, byte for byte, each ended by CR LF...
//     EOF
//
// A reader of the data-file format sees a header line, then records, each
// closed by "EOF": the marker line stands between an "EOF" (or the header)
// and the next "料理名", where no record has lines, and the line after every
// "EOF" is empty, so not even a listing of the lines after "EOF" takes it
// for a dish. The byte count lets the program pass over an entry that a
// kill cut short; "→ NAME" (corrections and restores) is the name the record
// had after the change, so a renamed recipe can be followed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// What happened to the version an entry keeps.
enum class HistoryAction { Corrected, Deleted, Restored };

// "修正", "削除", "復元".
QString history_action_text(HistoryAction action);

// The history file's name for a data file's name: "kukudat2.txt" gives
// "kukudat2.history.txt" (any other name gets ".history.txt" added).
QByteArray history_file_name(const QByteArray& data_name);

// The first line of a new history file, ended by CR LF.
QByteArray history_header();

// One entry's bytes: the empty line, the marker line, record (its lines,
// each ended by CR LF, as record_lines gives them) and "EOF". after_name:
// the record's name after a correction or restore, as the file stores it.
QByteArray history_entry(HistoryAction action, const QDateTime& when, QByteArrayView record,
                         QByteArrayView after_name = {});

// An append to the history file beside a data file, reached through the
// data file's folder handle, never through a link. Made under the data
// file's lock, so no other copy appends at the same time.
class HistoryAppend {
public:
    // folder, data_name: where the data file is; data: its status (the
    // history file may belong to its owner). A history file made here
    // takes on the data file's owner, group, mode, ACL and extended
    // attributes, as a rewrite of the data file does.
    HistoryAppend(int folder, const QByteArray& data_name, const struct stat& data);
    ~HistoryAppend();
    HistoryAppend(const HistoryAppend&) = delete;
    HistoryAppend& operator=(const HistoryAppend&) = delete;
    // Appends entries (a header first when the file is new or empty) and
    // flushes them to disk, the folder too when the file is new. False,
    // with reason(), when any step failed.
    bool write(QByteArrayView entries);
    // The data file was not changed after all: the entries just written
    // come off again, so the history tells only what happened.
    void take_back();
    QString reason() const { return reason_; }
    // What a history file made here could not take on from the data file,
    // in Japanese (empty when everything was).
    QString not_kept() const { return not_kept_; }

private:
    bool take_attributes(const QByteArray& data_name);
    int folder_;
    QByteArray name_;
    int fd_ = -1;
    off_t old_size_ = 0;
    bool created_ = false;
    bool written_ = false;
    QString reason_;
    QString not_kept_;
};

// One version the history keeps.
struct HistoryEntry {
    qsizetype offset = 0; // of the record's first byte in HistoryIndex::bytes()
    qsizetype size = 0;
    QString when; // "2026-12-13 19:30:05", local time
    HistoryAction action = HistoryAction::Corrected;
    QString name; // the version's dish name
    QString after_name; // the name after a correction or restore; empty for a deletion
    QDateTime date_time() const;
};

// The history file read in one pass: the entries in file order (oldest
// first) and, per dish name, where its versions stand.
class HistoryIndex {
public:
    // Reads the history of the data file at data_path; a missing history
    // file gives an empty index. False, with the index empty and reason,
    // when it cannot be read.
    bool load(const QString& data_path, QString* reason = nullptr);
    // Takes the history file's bytes as they are.
    void assign(const QByteArray& bytes);

    const QList<HistoryEntry>& entries() const { return entries_; }
    // Dish names in the order of their first entry.
    const QStringList& names() const { return names_; }
    // The entries of one name, oldest first, as indexes into entries().
    QList<qsizetype> versions_of(const QString& name) const { return by_name_.value(name); }
    // A version's lines as the data file held them (each ended by CR LF).
    QByteArrayView version(qsizetype entry) const;
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    QList<HistoryEntry> entries_;
    QStringList names_;
    QHash<QString, QList<qsizetype>> by_name_;
};

// Empties the history of the data file at data_path (the user's explicit
// choice): the history file is removed under the data file's lock, so no
// save appends meanwhile. False, with reason, when that failed.
bool empty_history(const QString& data_path, QString* reason = nullptr);
