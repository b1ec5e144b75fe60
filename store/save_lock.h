// SPDX-License-Identifier: GPL-3.0-or-later
// The lock every save of one data file holds: a write lock (fcntl, of an
// open file description) on the data file itself, through a descriptor
// open for writing. Only a user who may write the file can hold it, so a
// user who may only read the file or its folder holds up nobody; every
// name of the file (links to it or to its folders, hard links) leads to
// the one file and waits on its lock; the kernel frees it when its holder
// dies, so nothing a killed copy leaves behind blocks another save, and
// there is no lock file for anyone to take over. A save replaces the file,
// so a lock is held only while the name still leads to the locked file;
// a copy that waited on the file just replaced goes on to the new one.
//
// Readers can take read locks on the file, which keep every write lock off
// it; since no copy of the program takes one, a save that finds only read
// locks in its way goes on without the lock (ReadersOnly) instead of
// waiting. A file that does not exist yet has nothing to lock (NoFile): the
// save that makes it never replaces a file made meanwhile, and reads that
// one instead. Where the file system has no such locks, a flock on the
// folder serves, and where it cannot lock a folder either (some network
// file systems), a lock file "<file>.lock" beside the file.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class SaveLock {
public:
    // Held: this copy alone may save. NoFile, ReadersOnly: nothing is held
    // and nothing needs to be waited for (see above). Busy: another copy
    // held it all the time given. Failed: the lock cannot be had at all;
    // reason() says why.
    enum class State { Held, NoFile, ReadersOnly, Busy, Failed };
    // file: a data file path with its links already followed.
    explicit SaveLock(const QString& file);
    // folder: a handle on the folder that holds the file (the lock keeps
    // its own); name: the file's name in it.
    SaveLock(int folder, const QByteArray& name);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    // Waits up to wait_ms for the lock, in the kernel's queue.
    // waiting, when given, is called once (on this thread) when another
    // copy holds the lock and the wait begins, so that the caller can say so.
    State acquire(int wait_ms, const std::function<void()>& waiting = {});
    // After this copy's own save replaced the file: takes the lock on the
    // new file (at once, or not at all) and lets go of the old one, so that
    // the copies waiting on the old one move on to the new one and wait
    // there, ahead of this copy's next save.
    void follow();
    void release();
    QString reason() const { return reason_; }
    // Held on a lock file (the last resort above).
    bool on_lock_file() const { return fd_ >= 0 && kind_ == Kind::LockFile; }

private:
    enum class Kind { File, Folder, LockFile };
    State acquire_folder(int wait_ms, const std::function<void()>& waiting);
    State acquire_file(int wait_ms);
    int folder_ = -1;
    QByteArray name_;
    int fd_ = -1;
    Kind kind_ = Kind::File;
    QString reason_;
};

// Waits for an exclusive flock on fd for up to wait_ms: 0 when held,
// EWOULDBLOCK when the time ran out, else the error. Nothing is left
// running or open when it returns.
int wait_for_flock(int fd, int wait_ms);
