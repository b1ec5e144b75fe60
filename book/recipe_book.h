// SPDX-License-Identifier: GPL-3.0-or-later
// The one owner of the data file for the whole run: it loads the collection,
// adds recipes (one typed, a batch imported) and says what changed. Every
// write runs on a thread of its own while the windows keep painting (a save
// may wait up to 10 s for another copy's lock), and its outcome comes back
// whole; the windows listen to the book instead of touching the file or
// the table themselves.
#pragma once

#include "store/line_table.h"
#include "store/recipe_file.h"
#include "store/record_change.h"
#include "store/record_history.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QList>

#include <functional>

// What became of the collection.
struct BookChange {
    enum class What { Loaded, Added, Corrected, Deleted, Restored, HistoryEmptied, Imported };
    What what = What::Loaded;
    QStringList names; // the recipes it concerns, in order (an import: the replaced, then the added)
};

class RecipeBook : public QObject {
    Q_OBJECT
public:
    explicit RecipeBook(QString path = QString::fromLatin1(kDataFileName), QObject* parent = nullptr);

    // The collection as last read or written.
    const LineTable& table() const { return table_; }
    // The data file (the working folder's kukudat2.txt unless told).
    const QString& path() const { return path_; }
    void set_path(const QString& path) { path_ = path; }

    // Reads the file whole.
    LoadResult load();
    // Starts the collection from a copy of sample (no data file yet), then
    // reads it; empty when done, else why not, in Japanese.
    QString start_from(const QString& sample);

    // on_waiting is called (on this thread) when the write begins to wait
    // for another copy's lock, so that the window can say so.
    using Waiting = std::function<void()>;

    // Appends one recipe typed in the recipe window.
    SaveResult add(const RecipeFields& fields, const Waiting& on_waiting = {});
    // Appends an import's recipes, all of them or none, with one rewrite.
    SaveResult add_batch(const QList<RecipeFields>& batch, const Waiting& on_waiting = {});
    // An import that replaces stored recipes: the corrections made in place
    // (the old versions to the history) and the additions appended, all of
    // them or none, with one rewrite and one history append. Ctrl+Z does not
    // take an import back; the replaced versions are restored from the
    // history, and the changes of this run that Ctrl+Z would make to a
    // replaced recipe are forgotten, so that it never overwrites the
    // imported version unseen.
    ChangeResult import_replacing(const QList<RecordCorrection>& corrections, const QList<RecipeFields>& additions,
                                  const Waiting& on_waiting = {});

    // Corrects the record the user opened (found again under the lock and
    // compared with what was opened): its lines replaced in place, the old
    // ones kept in the history.
    ChangeResult correct(const OpenedRecord& opened, const RecipeFields& fields, const Waiting& on_waiting = {});
    // Deletes the record the user opened; its lines go to the history.
    ChangeResult remove(const OpenedRecord& opened, const Waiting& on_waiting = {});
    // Brings back a version the history keeps: in place of the record of
    // its name where there is one, else at the end of the file.
    ChangeResult restore(QByteArrayView version, const Waiting& on_waiting = {});

    // The history as it stands in its file (empty when there is none).
    HistoryIndex history(QString* reason = nullptr) const;
    // Empties the history (the user asked, knowing what is lost).
    bool empty_history(QString* reason = nullptr);

    // Takes back the last correction, deletion or restore of this run;
    // nothing to take back gives Gone.
    ChangeResult undo(const Waiting& on_waiting = {});
    bool can_undo() const { return !undo_.isEmpty(); }
    // What undo would take back, for a menu: "修正を元に戻す：肉じゃが".
    QString undo_text() const;
    // The same in parts: "修正", "削除" or "復元", and the recipe's name.
    QString undo_verb() const;
    QString undo_name() const { return undo_.isEmpty() ? QString() : undo_.last().name; }

    // A write is under way: the table must not be read from a timer.
    bool writing() const { return writing_; }

signals:
    void changed(const BookChange& change);

private:
    template <typename Result>
    Result write_on_thread(const std::function<Result(const Waiting&)>& work, const Waiting& on_waiting);
    ChangeResult changed_by(ChangeResult r, BookChange::What what, const QString& name, QByteArray before,
                            QString after_name);

    // How to take a change back: the record's lines before it, and the
    // name it has after it (empty when it is gone).
    struct Undo {
        BookChange::What what;
        QString name;
        QByteArray before;
        QString after;
    };
    QList<Undo> undo_;
    LineTable table_;
    QString path_;
    bool writing_ = false;
};
