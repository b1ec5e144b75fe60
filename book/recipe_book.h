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

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What became of the collection.
struct BookChange {
    enum class What { Loaded, Added };
    What what = What::Loaded;
    QStringList names; // the recipes it concerns, in order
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

    // A write is under way: the table must not be read from a timer.
    bool writing() const { return writing_; }

signals:
    void changed(const BookChange& change);

private:
    SaveResult write_on_thread(const std::function<SaveResult(const Waiting&)>& work, const Waiting& on_waiting);

    LineTable table_;
    QString path_;
    bool writing_ = false;
};
