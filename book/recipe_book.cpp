// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/recipe_book.h"

#include "store/file_errors.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <memory>
#include <utility>

// Only the path is stored; nothing is read until load().
RecipeBook::RecipeBook(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) { }

// Changed is emitted even when loading failed, so views refresh from whatever the table now holds.
// The caller reports the returned result.
LoadResult RecipeBook::load()
{
    const LoadResult loaded = load_lines(table_, path_);
    emit changed({BookChange::What::Loaded, {}});
    return loaded;
}

// Copies the sample file over path_ and reloads it. Returns an empty string on success, otherwise
// the reason it failed.
QString RecipeBook::start_from(const QString& sample)
{
    QFile file(sample);
    // errno is cleared first so a stale value is never reported; if the open fails without setting
    // errno, EIO is described instead.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return describe_file_error(errno != 0 ? errno : EIO);
    // The save's own writer: a half-copied file never stands where a save
    // would read it.
    const WriteResult written = replace_file_contents(path_, file.readAll());
    if (!written.ok)
        return written.reason;
    // The LoadResult is dropped here; the caller learns of the new contents through the changed
    // signal.
    load();
    return {};
}

// The result is returned whatever the status, but Added is emitted only when the recipe was
// stored.
SaveResult RecipeBook::add(const RecipeFields& fields, const Waiting& on_waiting)
{
    const SaveResult r = write_on_thread<SaveResult>(
        [&](const Waiting& waiting) { return save_recipe(table_, fields, path_, waiting); }, on_waiting);
    if (recipe_stored(r.status))
        emit changed({BookChange::What::Added, {fields.name}});
    return r;
}

SaveResult RecipeBook::add_batch(const QList<RecipeFields>& batch, const Waiting& on_waiting)
{
    const SaveResult r = write_on_thread<SaveResult>(
        [&](const Waiting& waiting) { return save_recipes(table_, batch, path_, waiting); }, on_waiting);
    // The signal lists the batch's names in the order they were written.
    if (recipe_stored(r.status)) {
        QStringList names;
        for (const RecipeFields& f : batch)
            names << f.name;
        emit changed({BookChange::What::Added, names});
    }
    return r;
}

ChangeResult RecipeBook::import_replacing(const QList<RecordCorrection>& corrections,
                                          const QList<RecipeFields>& additions, const Waiting& on_waiting)
{
    const ChangeResult r = write_on_thread<ChangeResult>(
        [&](const Waiting& waiting) { return change_records(table_, corrections, additions, path_, waiting); },
        on_waiting);
    if (!change_made(r.status))
        return r;
    // The names list holds the corrections first and then the additions; replaced marks where the
    // corrections end.
    QStringList names;
    for (const RecordCorrection& c : corrections)
        names << c.opened.name;
    const qsizetype replaced = names.size();
    for (const RecipeFields& f : additions)
        names << f.name;
    // Undo entries whose name or after-name is one of the replaced recipes are dropped, so undo
    // never writes old lines over a record the import rewrote. Names of added recipes are not
    // checked.
    undo_.removeIf([&](const Undo& u) {
        for (qsizetype i = 0; i < replaced; ++i)
            if (u.name == names[i] || u.after == names[i])
                return true;
        return false;
    });
    emit changed({BookChange::What::Imported, names});
    return r;
}

// The file work runs on a new thread; this one runs an event loop that
// paints but takes no input and no timers, so nothing but painting may
// touch the table while the write rewrites it.
template <typename Result>
Result RecipeBook::write_on_thread(const std::function<Result(const Waiting&)>& work, const Waiting& on_waiting)
{
    Result result;
    QEventLoop loop;
    // writing_ stays true for exactly as long as the loop runs.
    writing_ = true;
    // result is written on the worker thread and read only after wait(), so the two threads never
    // touch it at once.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The waiting callback runs on the worker, and invokeMethod with the loop as context
        // queues on_waiting to this thread.
        result = work([&] {
            if (on_waiting)
                QMetaObject::invokeMethod(&loop, on_waiting);
        });
    }));
    // Queued delivery means quit reaches the loop even if the thread finishes before exec()
    // starts, so the loop cannot wait forever.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    // Waiting for the thread to end completely before the unique_ptr deletes it.
    worker->wait();
    writing_ = false;
    return result;
}

namespace {

// The dish name of a record's lines (its second line).
QString name_of_version(QByteArrayView version)
{
    // A version with fewer than two lines yields an empty name.
    LineTable t;
    t.assign(version.toByteArray());
    return t.line_count() > 1 ? t.rec_lines(1) : QString();
}

} // namespace

// An undo entry is pushed only when the change was made. For example, correcting "A" to "B"
// records before = A's old lines and after = "B", and the signal names both.
ChangeResult RecipeBook::changed_by(ChangeResult r, BookChange::What what, const QString& name, QByteArray before,
                                    QString after_name)
{
    if (!change_made(r.status))
        return r;
    undo_.append({what, name, std::move(before), after_name});
    QStringList names{name};
    // A deletion (empty after_name) or an unchanged name is reported once.
    if (!after_name.isEmpty() && after_name != name)
        names << after_name;
    emit changed({what, names});
    return r;
}

ChangeResult RecipeBook::correct(const OpenedRecord& opened, const RecipeFields& fields, const Waiting& on_waiting)
{
    const ChangeResult r = write_on_thread<ChangeResult>(
        [&](const Waiting& waiting) { return correct_record(table_, opened, fields, path_, waiting); }, on_waiting);
    return changed_by(r, BookChange::What::Corrected, opened.name, opened.lines, fields.name);
}

// after is left empty, so undo restores the lines with no current record to replace.
ChangeResult RecipeBook::remove(const OpenedRecord& opened, const Waiting& on_waiting)
{
    const ChangeResult r = write_on_thread<ChangeResult>(
        [&](const Waiting& waiting) { return delete_record(table_, opened, path_, waiting); }, on_waiting);
    return changed_by(r, BookChange::What::Deleted, opened.name, opened.lines, QString());
}

// The current record is looked up before the write. If there is none, the undo entry's before is
// empty, so undo will delete the recipe again.
ChangeResult RecipeBook::restore(QByteArrayView version, const Waiting& on_waiting)
{
    const QString name = name_of_version(version);
    const std::optional<OpenedRecord> current = open_record(table_, name);
    const ChangeResult r = write_on_thread<ChangeResult>(
        [&](const Waiting& waiting) {
            return restore_version(table_, version, current ? &*current : nullptr, path_, waiting);
        },
        on_waiting);
    // Taking it back: the record as it was, or, for a recipe brought back
    // from the deleted ones, deleting it again.
    return changed_by(r, BookChange::What::Restored, name, current ? current->lines : QByteArray(), name);
}

// The index is read from the file on each call; a failure reason goes into *reason.
HistoryIndex RecipeBook::history(QString* reason) const
{
    HistoryIndex index;
    index.load(path_, reason);
    return index;
}

bool RecipeBook::empty_history(QString* reason)
{
    // The :: prefix calls the free function of the same name, not this member.
    if (!::empty_history(path_, reason))
        return false;
    emit changed({BookChange::What::HistoryEmptied, {}});
    return true;
}

QString RecipeBook::undo_verb() const
{
    // With no entry there is no verb; any What other than Corrected or Deleted reads as a restore.
    if (undo_.isEmpty())
        return {};
    const BookChange::What what = undo_.last().what;
    return what == BookChange::What::Corrected ? QStringLiteral("修正")
        : what == BookChange::What::Deleted    ? QStringLiteral("削除")
                                               : QStringLiteral("復元");
}

QString RecipeBook::undo_text() const
{
    return undo_.isEmpty() ? QStringLiteral("元に戻す")
                           : QStringLiteral("%1を元に戻す：%2").arg(undo_verb(), undo_name());
}

ChangeResult RecipeBook::undo(const Waiting& on_waiting)
{
    // With nothing to undo, the result is Gone and nothing is written.
    if (undo_.isEmpty()) {
        ChangeResult none;
        none.status = ChangeStatus::Gone;
        return none;
    }
    const Undo u = undo_.last();
    // An entry with an empty after name is a deletion, so no current record is expected. Otherwise
    // the record must still exist under its after name, or the result is Gone and the entry is
    // kept.
    const std::optional<OpenedRecord> now = u.after.isEmpty() ? std::nullopt : open_record(table_, u.after);
    if (!u.after.isEmpty() && !now) {
        ChangeResult gone;
        gone.status = ChangeStatus::Gone;
        return gone;
    }
    const ChangeResult r = write_on_thread<ChangeResult>(
        [&](const Waiting& waiting) {
            // A recipe brought back from the deleted ones goes again; any
            // other change gets the lines it had before.
            if (u.before.isEmpty())
                return delete_record(table_, *now, path_, waiting);
            return restore_version(table_, u.before, now ? &*now : nullptr, path_, waiting);
        },
        on_waiting);
    // The entry is removed only on success, so a failed undo can be tried again.
    if (change_made(r.status)) {
        undo_.removeLast();
        // The signal uses the entry's original name: Deleted when the undo removed the recipe,
        // Restored otherwise.
        emit changed({u.before.isEmpty() ? BookChange::What::Deleted : BookChange::What::Restored, {u.name}});
    }
    return r;
}
