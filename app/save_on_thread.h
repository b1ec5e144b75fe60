// SPDX-License-Identifier: GPL-3.0-or-later
// A save's file work on a thread of its own, so that the windows keep
// painting while it runs or waits up to 10 s for another copy's lock.
#pragma once

#include "store/recipe_file.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// Runs save(waiting) on a new thread and returns its result; waiting, handed
// to the save, calls on_waiting on this thread. Input waits as in any
// handler, and so do timers: nothing here but painting may touch the table
// while the save rewrites it.
inline SaveResult save_on_thread(const std::function<SaveResult(const std::function<void()>&)>& save,
                                 const std::function<void()>& on_waiting)
{
    SaveResult result;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = save([&] {
            if (on_waiting)
                QMetaObject::invokeMethod(&loop, on_waiting);
        });
    }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    worker->wait();
    return result;
}
