// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/recipe_book.h"

#include "store/file_errors.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <memory>
#include <utility>

RecipeBook::RecipeBook(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) { }

LoadResult RecipeBook::load()
{
    const LoadResult loaded = load_lines(table_, path_);
    emit changed({BookChange::What::Loaded, {}});
    return loaded;
}

QString RecipeBook::start_from(const QString& sample)
{
    QFile file(sample);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return describe_file_error(errno != 0 ? errno : EIO);
    // The save's own writer: a half-copied file never stands where a save
    // would read it.
    const WriteResult written = replace_file_contents(path_, file.readAll());
    if (!written.ok)
        return written.reason;
    load();
    return {};
}

SaveResult RecipeBook::add(const RecipeFields& fields, const Waiting& on_waiting)
{
    const SaveResult r = write_on_thread(
        [&](const Waiting& waiting) { return save_recipe(table_, fields, path_, waiting); }, on_waiting);
    if (recipe_stored(r.status))
        emit changed({BookChange::What::Added, {fields.name}});
    return r;
}

SaveResult RecipeBook::add_batch(const QList<RecipeFields>& batch, const Waiting& on_waiting)
{
    const SaveResult r = write_on_thread(
        [&](const Waiting& waiting) { return save_recipes(table_, batch, path_, waiting); }, on_waiting);
    if (recipe_stored(r.status)) {
        QStringList names;
        for (const RecipeFields& f : batch)
            names << f.name;
        emit changed({BookChange::What::Added, names});
    }
    return r;
}

// The file work runs on a new thread; this one runs an event loop that
// paints but takes no input and no timers, so nothing but painting may
// touch the table while the write rewrites it.
SaveResult RecipeBook::write_on_thread(const std::function<SaveResult(const Waiting&)>& work,
                                       const Waiting& on_waiting)
{
    SaveResult result;
    QEventLoop loop;
    writing_ = true;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = work([&] {
            if (on_waiting)
                QMetaObject::invokeMethod(&loop, on_waiting);
        });
    }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    worker->wait();
    writing_ = false;
    return result;
}
