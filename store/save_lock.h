// SPDX-License-Identifier: GPL-3.0-or-later
// The lock every save of one data file holds: a kernel lock (flock) on the
// folder that really holds the file. Every name of the file leads to that
// folder, so all of them wait on one lock; the kernel frees it when its
// holder dies, so nothing a killed copy of any user leaves behind can block
// another save, and no lock file is there for anyone to take over. Where
// the file system cannot lock a folder (some network file systems), a lock
// file "<file>.lock" beside the file serves instead.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class SaveLock {
public:
    enum class State { Held, Busy, Failed };
    // file: a data file path with its links already followed.
    explicit SaveLock(const QString& file);
    // folder: a handle on the folder that holds the file (the lock keeps
    // its own); name: the file's name in it.
    SaveLock(int folder, const QByteArray& name);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    // Waits up to wait_ms for the lock, in the kernel's queue (a copy saving
    // again and again never gets ahead of one that waits). Busy: another
    // copy held it all that time. Failed: the lock cannot be had at all;
    // reason() says why.
    // waiting, when given, is called once (on this thread) when the lock is
    // taken and the wait begins, so that the caller can say so.
    State acquire(int wait_ms, const std::function<void()>& waiting = {});
    void release();
    QString reason() const { return reason_; }
    // Held on the folder itself (not on a lock file).
    bool on_folder() const { return fd_ >= 0 && !on_file_; }

private:
    State acquire_file(int wait_ms);
    int folder_ = -1;
    QByteArray name_;
    int fd_ = -1;
    bool on_file_ = false;
    QString reason_;
};

// Waits for an exclusive flock on fd for up to wait_ms: 0 when held,
// EWOULDBLOCK when the time ran out, else the error. Nothing is left
// running or open when it returns.
int wait_for_flock(int fd, int wait_ms);
