// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing the data file without ever leaving a partial one: a temporary
// file of our own in the same folder, written, flushed and closed with every
// step checked, given the old file's owner and rights, and renamed over the
// old file only while that is still the file that was read.
#pragma once

#include "store/data_path.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <sys/stat.h>

struct WriteResult {
    bool ok = true;
    // The new file is in place, but the folder could not be flushed: after
    // a power cut the old file may come back. Only with ok.
    bool durable = true;
    // The old file had other names (hard links): they keep the old bytes.
    bool other_names = false;
    QString reason; // in Japanese, when !ok or !durable
    // What of the old file's owner, group, ACL and extended attributes the
    // new one could not take on, in Japanese; empty when it took on all.
    QString not_kept;
};

// Writes everything given to it to fd through one bounded buffer, every
// write checked; the first error sticks.
class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
    void operator()(QByteArrayView data)
    {
        if (err_)
            return;
        // Long pieces go straight from where they lie.
        if (data.size() >= kDirect) {
            flush();
            put(data);
            return;
        }
        if (buffer_.size() + data.size() > kBuffer)
            flush();
        buffer_.append(data);
    }
    // 0 or the error of the first failed write.
    int finish()
    {
        flush();
        return err_;
    }

private:
    static constexpr qsizetype kBuffer = qsizetype(1) << 20;
    static constexpr qsizetype kDirect = qsizetype(1) << 16;
    void flush()
    {
        if (!err_ && !buffer_.isEmpty())
            put(buffer_);
        buffer_.clear();
    }
    // A write can come back short without an error as the disk fills: write
    // the rest; the next write gives the error.
    void put(QByteArrayView data)
    {
        for (qsizetype pos = 0; pos < data.size() && !err_;) {
            const qsizetype n = qMin(kBuffer, data.size() - pos);
            const ssize_t w = ::write(fd_, data.data() + pos, size_t(n));
            if (w < 0) {
                if (errno != EINTR)
                    err_ = errno;
                continue;
            }
            if (w == 0) {
                err_ = ENOSPC;
                return;
            }
            pos += w;
        }
    }
    int fd_;
    int err_ = 0;
    QByteArray buffer_;
};

// What a save read: the file is replaced only while it is still this one.
struct FileSeen {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime { };

    static FileSeen of(const struct stat& st)
    {
        return {st.st_mode != 0, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool same(bool there, const struct stat& st) const
    {
        if (there != exists)
            return false;
        return !there
            || (st.st_dev == dev && st.st_ino == ino && st.st_size == size && st.st_mtim.tv_sec == mtime.tv_sec
                && st.st_mtim.tv_nsec == mtime.tv_nsec);
    }
};

// How the file stood when it was about to be replaced.
enum class Found { AsRead, Replaced, Vanished };

// A replacement under way: a temporary file of our own beside the file at
// loc, given the old file's owner, rights and attributes, flushed and
// renamed over the old file by finish(). Whatever does not finish leaves
// the old file untouched and the temporary file gone. loc must outlive it.
class Replacement {
public:
    // Checks that what stands at loc may be replaced and makes the
    // temporary file; ok() tells whether that went, result() why not.
    explicit Replacement(const DataFileLocation& loc, Found* found = nullptr);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool ok() const { return fd_ >= 0; }
    const WriteResult& result() const { return result_; }
    // The temporary file, open for reading and writing.
    int fd() const { return fd_; }
    // Flushes and closes the temporary file and renames it over the file.
    // With seen, only if the file is still the one that was read;
    // otherwise *found says what became of it and nothing is written.
    // renamed, when given, is called the moment the new file is in place.
    // before_rename, when given, is asked once the temporary file is
    // flushed: a reason in return gives up instead of renaming.
    WriteResult finish(const FileSeen* seen = nullptr, Found* found = nullptr,
                       const std::function<void()>& renamed = {},
                       const std::function<QString()>& before_rename = {});
    // Gives up: the temporary file goes; with err or reason the result
    // says why.
    void abandon(int err, const QString& reason = {});

private:
    void begin(Found* found);
    void fail(const QString& reason);
    const DataFileLocation& loc_;
    QByteArray temp_;
    int fd_ = -1;
    bool existed_ = false;
    struct stat old_ { };
    WriteResult result_;
};

// Replaces the file at loc with what produce hands its writer. With seen,
// the file is replaced only if it is still the one that was read; otherwise
// *found says what became of it and nothing is written. On failure the old
// file is untouched and the temporary file is gone. renamed, when given, is
// called the moment the new file is in place (before the folder is flushed);
// before_rename as for Replacement::finish.
WriteResult replace_file(const DataFileLocation& loc, const std::function<void(FileWriter&)>& produce,
                         const FileSeen* seen = nullptr, Found* found = nullptr,
                         const std::function<void()>& renamed = {},
                         const std::function<QString()>& before_rename = {});

// The names a save gives its temporary files: "<file>.saving-XXXXXX".
// A save holding the lock removes any of the saving user's own that it finds
// beside its file, left by a save that was killed; nothing else is touched.
bool is_save_leftover(QStringView entry, QStringView file_name);
bool is_leftover_name(QByteArrayView entry, QByteArrayView name);
// A new such name for the file name.
QByteArray temporary_name(const QByteArray& name);

// Which temporary files a sweep removes: under the data file's lock no save
// of it is under way, so all of them; a file written without that lock (a
// PDF, an export) may have another write under way, which holds its own.
enum class LeftoverSweep { All, UnheldOnly };

// Removes what killed saves left beside the file name in folder: the saving
// user's own temporary files and, with old_lock_file_too, an empty lock
// file of the lock-file scheme.
void remove_leftovers(int folder, const QByteArray& name, bool old_lock_file_too,
                      LeftoverSweep sweep = LeftoverSweep::All);

// Flushes the folder so that a rename in it survives a power cut; 0 or the
// error.
int sync_folder(int folder);

// The reasons a replacement gives, in Japanese.
QString not_regular_reason(mode_t mode);
QString folder_removed_reason(const DataFileLocation& loc);
QString missing_reason(const QByteArray& name);
QString changed_reason();
