// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/save_lock.h"

#include "store/data_path.h"
#include "store/file_errors.h"
#include "store/line_table.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString& busy_reason()
{
    static const QString text = QStringLiteral("ほかのククリナがデータファイルに保存中です");
    return text;
}

// The signal that wakes a wait for the lock at its deadline. Its handler
// does nothing: the signal is only there to end the blocking call.
int wake_signal() { return SIGRTMAX - 2; }

void ignore_wake(int) { }

bool wake_signal_ready()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        struct sigaction old { };
        if (::sigaction(wake_signal(), nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            return; // somebody else's: poll instead
        struct sigaction sa { };
        sa.sa_handler = ignore_wake;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: the wait must end
        ready = ::sigaction(wake_signal(), &sa, nullptr) == 0;
    });
    return ready;
}

// Takes any wake signal still pending for this thread, so that it cannot
// cut short some later call.
void drain_wake_signal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, wake_signal());
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
    const struct timespec zero {
    };
    while (::sigtimedwait(&set, nullptr, &zero) > 0) { }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// take(block) asks for a lock: 0 when held, EWOULDBLOCK when another has
// it, EINTR when a signal ended a blocking wait, else the error. woken, when
// given, is asked after every wait whether to stop: the result to stop
// with, or -1 to go on waiting.
using Take = std::function<int(bool block)>;
using Woken = std::function<int()>;

int poll_for_lock(const Take& take, std::chrono::steady_clock::time_point deadline, const Woken& woken)
{
    for (;;) {
        const int err = take(false);
        if (err != EWOULDBLOCK && err != EINTR)
            return err;
        if (woken)
            if (const int stop = woken(); stop >= 0)
                return stop;
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits up to wait_ms for the lock that take asks for, in the kernel's
// queue. Nothing is left running or open when it returns.
int wait_for_lock(int wait_ms, const Take& take, const Woken& woken = {})
{
    if (const int err = take(false); err != EWOULDBLOCK || wait_ms <= 0)
        return err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    if (!wake_signal_ready())
        return poll_for_lock(take, deadline, woken);
    // The wait blocks in the kernel, which hands the lock over the moment
    // it is free; a timer of this thread's own interrupts it every 20 ms
    // so that the deadline is seen even if a signal came just before the
    // call.
    struct sigevent ev { };
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = wake_signal();
#ifdef sigev_notify_thread_id
    ev.sigev_notify_thread_id = pid_t(::syscall(SYS_gettid));
#else
    ev._sigev_un._tid = pid_t(::syscall(SYS_gettid));
#endif
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0)
        return poll_for_lock(take, deadline, woken);
    struct itimerspec every { };
    const long first_ms = std::min(wait_ms, 20);
    every.it_value.tv_sec = first_ms / 1000;
    every.it_value.tv_nsec = (first_ms % 1000) * 1000000L;
    every.it_interval.tv_nsec = 20 * 1000000L;
    if (::timer_settime(timer, 0, &every, nullptr) != 0) {
        ::timer_delete(timer);
        return poll_for_lock(take, deadline, woken);
    }
    int result = 0;
    for (;;) {
        result = take(true);
        if (result != EINTR)
            break;
        if (woken)
            if (const int stop = woken(); stop >= 0) {
                result = stop;
                break;
            }
        if (std::chrono::steady_clock::now() >= deadline) {
            result = EWOULDBLOCK;
            break;
        }
    }
    ::timer_delete(timer);
    drain_wake_signal();
    return result;
}

int take_flock(int fd, bool block) { return ::flock(fd, LOCK_EX | (block ? 0 : LOCK_NB)) == 0 ? 0 : errno; }

// The whole file, as a range for fcntl locks.
struct flock whole_file(short type)
{
    struct flock range { };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

// A write lock of fd's own open file description on the whole file: only
// a descriptor open for writing can hold one.
int take_write_lock(int fd, bool block)
{
    struct flock range = whole_file(F_WRLCK);
    if (::fcntl(fd, block ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0)
        return 0;
    return errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
}

// Whether anyone holds a write lock on any part of fd's file. Readers'
// read locks are not seen: a read lock asked for meets only write locks.
// When it cannot tell, it says someone does.
bool writer_holds(int fd)
{
    struct flock probe = whole_file(F_RDLCK);
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// Whether fd is still the file that name in folder leads to: a save
// replaces the file, so a lock won on the file it replaced counts for
// nothing.
bool still_named(int folder, const QByteArray& name, int fd)
{
    struct stat held { };
    struct stat now { };
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0
        && ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev
        && now.st_ino == held.st_ino;
}

int left_ms(std::chrono::steady_clock::time_point deadline)
{
    return int(std::max<qint64>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
}

// What wait_for_lock stops with when only readers' locks stand in the way.
constexpr int kOnlyReaders = 1 << 30;

QString lock_file_reason(const QByteArray& name, const QString& why)
{
    return QStringLiteral("ロックファイル「%1」を使えません（%2）").arg(QFile::decodeName(name), why);
}

} // namespace

int wait_for_flock(int fd, int wait_ms)
{
    return wait_for_lock(wait_ms, [fd](bool block) { return take_flock(fd, block); });
}

SaveLock::SaveLock(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    folder_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        folder_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    name_ = path.mid(slash + 1);
}

SaveLock::SaveLock(int folder, const QByteArray& name) : folder_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), name_(name) { }

SaveLock::~SaveLock()
{
    release();
    if (folder_ >= 0)
        ::close(folder_);
}

SaveLock::State SaveLock::acquire(int wait_ms, const std::function<void()>& waiting)
{
    release();
    reason_.clear();
    if (folder_ < 0) {
        reason_ = describe_file_error(errno ? errno : EBADF);
        return State::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
    bool told = false;
    // Each round locks the file the name leads to; a save that replaced it
    // meanwhile sends the waiter on to the new one.
    for (int round = 0;; ++round) {
        // An open of its own, for writing: the lock belongs to the open
        // file description, so two saves in one process exclude each other
        // as two processes do. Never a link, never a wait on a pipe.
        const int fd = ::openat(folder_, name_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT)
                return State::NoFile;
            reason_ = err == EACCES || err == EPERM
                ? QStringLiteral("データファイル「%1」に書き込む許可がありません").arg(QFile::decodeName(name_))
                : describe_file_error(err);
            return State::Failed;
        }
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int err = errno;
            ::close(fd);
            reason_ = st.st_mode ? (S_ISDIR(st.st_mode) ? describe_file_error(EISDIR) : describe_not_regular_file())
                                 : describe_file_error(err);
            return State::Failed;
        }
        const Take take = [fd](bool block) { return take_write_lock(fd, block); };
        int err = take(false);
        // Readers may hold read locks, which keep any write lock off the
        // file, but no copy of the program takes one: they hold up nobody.
        // (Once more first: a copy may have let go just now.)
        if (err == EWOULDBLOCK && !writer_holds(fd)) {
            err = take(false);
            if (err == EWOULDBLOCK && !writer_holds(fd)) {
                ::close(fd);
                return State::ReadersOnly;
            }
        }
        if (err == EWOULDBLOCK) {
            if (waiting && !told && wait_ms > 0) {
                told = true;
                waiting();
            }
            err = wait_for_lock(left_ms(deadline), take, [&]() -> int {
                if (writer_holds(fd))
                    return -1;
                const int now = take(false);
                return now == EWOULDBLOCK ? kOnlyReaders : now;
            });
        }
        if (err == 0 && still_named(folder_, name_, fd)) {
            fd_ = fd;
            kind_ = Kind::File;
            return State::Held;
        }
        ::close(fd);
        // A copy saving again and again replaces the file each time: go on
        // to the new one until the wait is over, not for a set number of
        // rounds, so that the waiter is not told "busy" within a moment.
        if (err == 0 && (round < 100 || std::chrono::steady_clock::now() < deadline))
            continue;
        if (err == kOnlyReaders)
            return State::ReadersOnly;
        if (err == 0 || err == EWOULDBLOCK) {
            reason_ = busy_reason();
            return State::Busy;
        }
        if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS || err == EBADF)
            return acquire_folder(left_ms(deadline), told ? std::function<void()>() : waiting);
        reason_ = describe_file_error(err);
        return State::Failed;
    }
}

// Where the file system has no locks of the file's own: a flock on the
// folder, which a reader of the folder can take as well.
SaveLock::State SaveLock::acquire_folder(int wait_ms, const std::function<void()>& waiting)
{
    // An open of its own: flock belongs to the open file, so two saves in
    // one process exclude each other as two processes do.
    const int fd = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        reason_ = err == EACCES ? QStringLiteral("データファイルのあるフォルダーを読む許可がありません")
                                : describe_file_error(err);
        return State::Failed;
    }
    if (waiting && wait_ms > 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        waiting();
    const int err = wait_for_flock(fd, wait_ms);
    if (err == 0) {
        fd_ = fd;
        kind_ = Kind::Folder;
        return State::Held;
    }
    ::close(fd);
    if (err == EWOULDBLOCK) {
        reason_ = busy_reason();
        return State::Busy;
    }
    if (err == EBADF || err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS)
        return acquire_file(wait_ms); // this file system locks files only
    reason_ = describe_file_error(err);
    return State::Failed;
}

// The lock file beside the data file, where folders cannot be locked.
// Made readable by everyone, so that any user's copy can lock it.
SaveLock::State SaveLock::acquire_file(int wait_ms)
{
    const QByteArray lock_name = name_ + ".lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        // Never follow a link or block on a pipe put in the lock's place.
        const int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int fd = ::openat(folder_, lock_name.constData(), O_RDWR | flags, 0644);
        if (fd < 0 && errno == EACCES) // another user's lock: reading is enough to lock
            fd = ::openat(folder_, lock_name.constData(), O_RDONLY | (flags & ~O_CREAT));
        struct stat st { };
        if (fd < 0) {
            const int err = errno;
            if (::fstatat(folder_, lock_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                reason_
                    = err == EACCES ? QStringLiteral("フォルダーに書き込む許可がありません") : describe_file_error(err);
            else if (S_ISLNK(st.st_mode))
                reason_ = lock_file_reason(lock_name, QStringLiteral("シンボリックリンクです"));
            else if (!S_ISREG(st.st_mode))
                reason_ = lock_file_reason(
                    lock_name, S_ISDIR(st.st_mode) ? describe_file_error(EISDIR) : describe_not_regular_file());
            else
                reason_ = lock_file_reason(lock_name, describe_file_error(err));
            return State::Failed;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int err = errno;
            ::close(fd);
            reason_ = lock_file_reason(lock_name,
                                       S_ISDIR(st.st_mode) ? describe_file_error(EISDIR)
                                           : st.st_mode    ? describe_not_regular_file()
                                                           : describe_file_error(err));
            return State::Failed;
        }
        if (st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444)
            (void)::fchmod(fd, 0644);
        if (const int err = wait_for_flock(fd, left_ms(deadline))) {
            ::close(fd);
            if (err != EWOULDBLOCK) {
                reason_ = lock_file_reason(lock_name, describe_file_error(err));
                return State::Failed;
            }
            reason_ = busy_reason();
            return State::Busy;
        }
        // The holder before us may have removed the file we waited on; the
        // lock counts only while it is on the file under the name.
        struct stat now { };
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0
            && ::fstatat(folder_, lock_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino
            && now.st_dev == st.st_dev) {
            fd_ = fd;
            kind_ = Kind::LockFile;
            return State::Held;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            reason_ = busy_reason();
            return State::Busy;
        }
    }
}

void SaveLock::follow()
{
    if (fd_ < 0 || kind_ != Kind::File)
        return;
    const int fd = ::openat(folder_, name_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || take_write_lock(fd, false) != 0
        || !still_named(folder_, name_, fd)) {
        ::close(fd);
        return;
    }
    ::close(fd_);
    fd_ = fd;
}

void SaveLock::release()
{
    if (fd_ < 0)
        return;
    // A lock file is removed while still held, so that nobody locks a file
    // about to go.
    if (kind_ == Kind::LockFile)
        ::unlinkat(folder_, (name_ + ".lock").constData(), 0);
    ::close(fd_);
    fd_ = -1;
}
