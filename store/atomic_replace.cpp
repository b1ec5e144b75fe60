// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/atomic_replace.h"

#include "store/file_attributes.h"
#include "store/file_errors.h"
#include "store/replace_refusals.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

QString not_regular_reason(mode_t mode)
{
    return S_ISDIR(mode) ? describe_file_error(EISDIR) : describe_not_regular_file();
}

namespace {

// Readable name of a temporary file: "<file>.saving-" and six letters or digits.
constexpr QStringView kLeftoverMark = u".saving-";
constexpr char kLeftoverMarkBytes[] = ".saving-";
constexpr int kLeftoverTail = 6;

} // namespace

QByteArray temporary_name(const QByteArray& name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temp = name + kLeftoverMarkBytes;
    for (int i = 0; i < kLeftoverTail; ++i)
        temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return temp;
}

// The same test as is_save_leftover, on the bytes of the names (a name need
// not be text).
bool is_leftover_name(QByteArrayView entry, QByteArrayView name)
{
    const QByteArrayView mark(kLeftoverMarkBytes);
    if (entry.size() != name.size() + mark.size() + kLeftoverTail || !entry.startsWith(name)
        || entry.sliced(name.size(), mark.size()) != mark)
        return false;
    for (const char c : entry.last(kLeftoverTail))
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 128)
            return false;
    return true;
}

namespace {

// Whether a live write still holds the temporary file (each holds a lock
// on its own while it writes): only a dead one's may go.
bool temporary_file_held(int folder, const char* entry, const struct stat& seen)
{
    const int fd = ::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st { };
    const bool held = ::fstat(fd, &st) != 0 || st.st_ino != seen.st_ino || st.st_dev != seen.st_dev
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

// Removes what killed saves left beside the file: temporary files and,
// where the lock is on the folder, an empty lock file of the lock-file
// scheme. Only the saving user's own: in a shared folder a look-alike name
// may be somebody else's file.
void remove_leftovers(int folder, const QByteArray& name, bool old_lock_file_too, LeftoverSweep sweep)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const QByteArray lock_name = name + ".lock";
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        const QByteArrayView entry(e->d_name);
        const bool temp = is_leftover_name(entry, name);
        if (!temp && !(old_lock_file_too && entry == lock_name))
            continue;
        struct stat st { };
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me
            || (!temp && st.st_size != 0))
            continue;
        if (sweep == LeftoverSweep::UnheldOnly && temp && temporary_file_held(::dirfd(dir), e->d_name, st))
            continue;
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

int sync_folder(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

QString folder_removed_reason(const DataFileLocation& loc)
{
    return loc.in_working_folder()
        ? QStringLiteral("作業フォルダーが削除されているため、保存できません。どこにも書き込んでいません。")
        : QStringLiteral(
            "データファイルのあるフォルダーが削除されているため、保存できません。どこにも書き込んでいません。");
}

QString missing_reason(const QByteArray& name)
{
    return QStringLiteral(
               "データファイル「%1」が見つかりません。読み込んだときにはあったので、"
               "ほかのプログラムが名前を変えたか、移したか、消したのかもしれません。何も書き込んでいません。")
        .arg(QFile::decodeName(name));
}

QString changed_reason()
{
    return QStringLiteral("保存している間に、ほかのプログラムがデータファイルを何度も変えました。"
                          "何も書き込んでいません。もう一度保存してください。");
}

Replacement::Replacement(const DataFileLocation& loc, Found* found) : loc_(loc) { begin(found); }

void Replacement::begin(Found* found)
{
    const DataFileLocation& loc = loc_;
    auto fail_errno = [&](int err) { fail(describe_file_error(err)); };
    if (!loc.ok())
        return fail(loc.reason());
    if (loc.folder_removed())
        return fail(folder_removed_reason(loc));
    const int folder = loc.folder();
    const QByteArray& name = loc.name();

    struct stat old { };
    const bool existed = ::fstatat(folder, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    int old_fd = -1;
    auto close_old = qScopeGuard([&] {
        if (old_fd >= 0)
            ::close(old_fd);
    });
    if (existed) {
        if (S_ISLNK(old.st_mode)) { // made a link since it was found
            if (found)
                *found = Found::Replaced;
            return fail(changed_reason());
        }
        if (!S_ISREG(old.st_mode))
            return fail(not_regular_reason(old.st_mode));
        const QString refusal = replacement_refusal(folder, name, old, QFile::decodeName(loc.folder_path()));
        if (!refusal.isEmpty())
            return fail(refusal);
        // A rename would happily replace a file that its owner made
        // read-only; root passes the access test, so look at the mode bits too.
        if (::faccessat(folder, name.constData(), W_OK, 0) != 0)
            return fail_errno(errno);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return fail_errno(EACCES);
        result_.other_names = old.st_nlink > 1;
        existed_ = true;
        old_ = old;
        // Read for its ACL and attributes, which the new file takes on:
        // without them it could open the file to more people.
        old_fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old_fd < 0)
            return fail_errno(errno);
    } else if (errno != ENOENT) {
        return fail_errno(errno);
    }
    // The temporary file goes into the same folder.
    if (::faccessat(folder, ".", W_OK | X_OK, 0) != 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            return fail(QStringLiteral("データファイルのあるフォルダー「%1」に書き込む許可がありません")
                            .arg(QFile::decodeName(loc.folder_path())));
        return fail_errno(err);
    }

    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp_ = temporary_name(name);
        // A new file gets the usual mode (umask applied); a replacement
        // starts private and takes the old file's below.
        fd = ::openat(folder, temp_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            return fail_errno(errno);
    }
    if (fd < 0)
        return fail_errno(EEXIST);
    fd_ = fd;
    // Held for as long as the file is being written: a write of the same
    // file that sweeps leftovers without the data file's lock passes it by.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    if (existed) {
        int err = 0;
        result_.not_kept = carry_attributes(old_fd, old, fd_, &err);
        if (err != 0)
            return abandon(err);
    }
}

Replacement::~Replacement()
{
    if (fd_ >= 0 || !temp_.isEmpty())
        abandon(0);
}

void Replacement::fail(const QString& reason)
{
    result_.ok = false;
    result_.reason = reason;
}

void Replacement::abandon(int err, const QString& reason)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlinkat(loc_.folder(), temp_.constData(), 0);
    temp_.clear();
    if (err != 0 || !reason.isEmpty())
        fail(reason.isEmpty() ? describe_file_error(err) : reason);
}

WriteResult Replacement::finish(const FileSeen* seen, Found* found, const std::function<void()>& renamed_hook,
                                const std::function<QString()>& before_rename)
{
    if (fd_ < 0)
        return result_;
    const int folder = loc_.folder();
    const QByteArray& name = loc_.name();
    // A flush can fail after every write succeeded (a full disk found late,
    // a network file system, an exceeded quota) and lose what was written:
    // the file is trusted only when the flush and the close both succeed.
    if (::fdatasync(fd_) != 0) {
        abandon(errno);
        return result_;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        abandon(errno);
        return result_;
    }
    if (before_rename) {
        if (const QString reason = before_rename(); !reason.isEmpty()) {
            abandon(0, reason);
            return result_;
        }
    }
    // Another program may have renamed, replaced or rewritten the file
    // since it was read (editors and sync tools do): replacing it now
    // would lose what it holds.
    if (seen) {
        struct stat now { };
        const bool there = ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (!seen->same(there, now)) {
            const bool vanished = seen->exists && !there;
            if (found)
                *found = vanished ? Found::Vanished : Found::Replaced;
            abandon(0, vanished ? missing_reason(name) : changed_reason());
            return result_;
        }
    }
    // A file made where there was none never replaces one made meanwhile:
    // no lock guarded the name (see SaveLock). A file system that cannot
    // rename so gets the plain rename, right after the check above.
    int renamed = -1;
    if (seen && !seen->exists) {
        renamed = ::renameat2(folder, temp_.constData(), folder, name.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST) {
            if (found)
                *found = Found::Replaced;
            abandon(0, changed_reason());
            return result_;
        }
    }
    if (renamed != 0 && (!seen || seen->exists || errno == EINVAL || errno == ENOSYS))
        renamed = ::renameat(folder, temp_.constData(), folder, name.constData());
    if (renamed != 0) {
        const int err = errno;
        const bool forbidden = existed_ && (err == EPERM || err == EACCES || err == EBUSY);
        abandon(err, forbidden ? replacement_refusal(folder, name, old_, QFile::decodeName(loc_.folder_path()), err)
                               : QString());
        return result_;
    }
    temp_.clear();
    // From here on the new file is in place, whatever follows.
    if (renamed_hook)
        renamed_hook();
    if (const int err = sync_folder(folder)) {
        result_.durable = false;
        result_.reason = describe_file_error(err);
    }
    return result_;
}

// Replaces the file at loc with what produce hands its writer, through a
// temporary file of our own in the same folder, each step checked. With
// seen, the file is replaced only if it is still the one that was read;
// otherwise *found says what became of it and nothing is written.
WriteResult replace_file(const DataFileLocation& loc, const std::function<void(FileWriter&)>& produce,
                         const FileSeen* seen, Found* found, const std::function<void()>& renamed_hook,
                         const std::function<QString()>& before_rename)
{
    Replacement replacement(loc, found);
    if (!replacement.ok())
        return replacement.result();
    FileWriter writer(replacement.fd());
    produce(writer);
    if (const int err = writer.finish()) {
        replacement.abandon(err);
        return replacement.result();
    }
    return replacement.finish(seen, found, renamed_hook, before_rename);
}

bool is_save_leftover(QStringView entry, QStringView file_name)
{
    if (entry.size() != file_name.size() + kLeftoverMark.size() + kLeftoverTail || !entry.startsWith(file_name)
        || entry.mid(file_name.size(), kLeftoverMark.size()) != kLeftoverMark)
        return false;
    for (const QChar c : entry.last(kLeftoverTail))
        if (!(c.unicode() < 128 && std::isalnum(c.unicode())))
            return false;
    return true;
}
