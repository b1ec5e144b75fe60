// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/record_history.h"

#include "store/atomic_replace.h"
#include "store/cp932.h"
#include "store/data_path.h"
#include "store/file_attributes.h"
#include "store/file_errors.h"
#include "store/save_lock.h"
#include "store/vocabulary.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string.h>
#include <new>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString& marker()
{
    static const QString m = QStringLiteral("■履歴 ");
    return m;
}

const QByteArray& marker_bytes()
{
    static const QByteArray b = cp932_encode(marker()).bytes;
    return b;
}

const QString& bytes_word()
{
    static const QString w = QStringLiteral("バイト");
    return w;
}

const QString& after_arrow()
{
    static const QString a = QStringLiteral(" → ");
    return a;
}

// Every refusal of an append says that the data file stayed as it was.
QString unchanged(const QString& why)
{
    return why + QStringLiteral("データファイルは変えていません。");
}

QString history_reason(int err)
{
    return unchanged(QStringLiteral("履歴ファイルに書き込めませんでした（%1）。").arg(describe_file_error(err)));
}

// The history file's name is never followed as a link: nobody else's link
// can make this user's recipes land in a file of theirs, or overwrite one.
QString link_reason(const QByteArray& name)
{
    return QStringLiteral("履歴ファイル「%1」がシンボリックリンクなので使えません。").arg(QFile::decodeName(name));
}

QString foreign_reason(const QByteArray& name, uid_t owner)
{
    return QStringLiteral("履歴ファイル「%1」はほかのユーザー（%2）のものなので書き込みません。").arg(QFile::decodeName(name), user_display_name(owner));
}

bool write_all(int fd, QByteArrayView data, int& err)
{
    for (qsizetype pos = 0; pos < data.size();) {
        const ssize_t w = ::write(fd, data.data() + pos, size_t(data.size() - pos));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (w == 0) {
            err = ENOSPC;
            return false;
        }
        pos += w;
    }
    return true;
}

} // namespace

QString history_action_text(HistoryAction action)
{
    switch (action) {
    case HistoryAction::Corrected: return QStringLiteral("修正");
    case HistoryAction::Deleted: return QStringLiteral("削除");
    case HistoryAction::Restored: return QStringLiteral("復元");
    }
    return {};
}

QByteArray history_file_name(const QByteArray& data_name)
{
    if (data_name.endsWith(".txt") && data_name.size() > 4)
        return data_name.left(data_name.size() - 4) + ".history.txt";
    return data_name + ".history.txt";
}

QByteArray history_header()
{
    return cp932_encode(QStringLiteral("ククリナの履歴：修正・削除・復元の前の版を、古い順に「■履歴」の行から"
                                       " EOF の行まで一つずつ残しています"))
               .bytes
        + "\r\n";
}

QByteArray history_entry(HistoryAction action, const QDateTime& when, QByteArrayView record, QByteArrayView after_name)
{
    QString meta = marker() + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ')
        + history_action_text(action) + QLatin1Char(' ') + QString::number(record.size()) + bytes_word();
    QByteArray out;
    out.reserve(record.size() + 96 + after_name.size());
    out += "\r\n";
    out += cp932_encode(meta).bytes;
    if (!after_name.isEmpty()) {
        out += cp932_encode(after_arrow()).bytes;
        out += after_name; // the name's own bytes, as the data file has them
    }
    out += "\r\n";
    out += record;
    out += "EOF\r\n";
    return out;
}

HistoryAppend::HistoryAppend(int folder, const QByteArray& data_name, const struct stat& data)
    : folder_(folder), name_(history_file_name(data_name))
{
    // Made private, then given the data file's owner, group, mode, ACL and
    // extended attributes (it holds the same recipes, for the same people).
    // O_NONBLOCK: a named pipe put in its place must not hold the save up.
    fd_ = ::openat(folder_, name_.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::openat(folder_, name_.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        created_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        reason_ = errno == ELOOP ? unchanged(link_reason(name_)) : history_reason(errno);
        return;
    }
    struct stat st { };
    if (::fstat(fd_, &st) != 0) {
        reason_ = history_reason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason_ = unchanged(
            QStringLiteral("履歴ファイル「%1」が通常のファイルではありません。").arg(QFile::decodeName(name_)));
    } else if (st.st_uid != ::geteuid() && st.st_uid != data.st_uid) {
        // Another user's file in a shared folder: appending would hand them
        // this user's recipes.
        reason_ = unchanged(foreign_reason(name_, st.st_uid));
    } else if (!created_ || take_attributes(data_name)) {
        old_size_ = st.st_size;
        ::fcntl(fd_, F_SETFL, O_APPEND); // blocking writes from here
        return;
    }
    ::close(fd_);
    fd_ = -1;
    if (created_)
        ::unlinkat(folder_, name_.constData(), 0);
    created_ = false;
}

bool HistoryAppend::take_attributes(const QByteArray& data_name)
{
    // The data file as it is now, read for its ACL and attributes as the
    // rewrite of it reads them.
    const int data_fd = ::openat(folder_, data_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat data { };
    int err = data_fd < 0 ? errno : 0;
    if (!err && ::fstat(data_fd, &data) != 0)
        err = errno;
    QString lost;
    if (!err)
        lost = carry_attributes(data_fd, data, fd_, &err);
    if (data_fd >= 0)
        ::close(data_fd);
    if (err) {
        reason_ = history_reason(err);
        return false;
    }
    if (!lost.isEmpty())
        not_kept_ = QStringLiteral("新しく作った履歴ファイル「%1」について：\n").arg(QFile::decodeName(name_)) + lost;
    return true;
}

HistoryAppend::~HistoryAppend()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool HistoryAppend::write(QByteArrayView entries)
{
    if (fd_ < 0)
        return false;
    int err = 0;
    written_ = true;
    // A new file starts with its header; one whose last entry a kill cut
    // short gets that entry closed first, so that the next one does not
    // read as part of its body to a reader of the data-file format.
    QByteArray lead;
    char tail[5];
    if (old_size_ == 0)
        lead = history_header();
    else if (old_size_ < 5 || ::pread(fd_, tail, 5, old_size_ - 5) != 5 || std::memcmp(tail, "EOF\r\n", 5) != 0)
        lead = "\r\nEOF\r\n";
    bool ok = write_all(fd_, lead, err) && write_all(fd_, entries, err);
    if (ok && ::fdatasync(fd_) != 0) {
        err = errno;
        ok = false;
    }
    // A new file's name must survive a power cut as well as its bytes.
    if (ok && created_)
        err = sync_folder(folder_);
    if (!ok || err) {
        reason_ = history_reason(err);
        take_back();
        return false;
    }
    return true;
}

void HistoryAppend::take_back()
{
    if (fd_ < 0 || !written_)
        return;
    if (created_) {
        ::unlinkat(folder_, name_.constData(), 0);
    } else if (::ftruncate(fd_, old_size_) == 0) {
        (void)::fdatasync(fd_);
    }
    written_ = false;
}

QDateTime HistoryEntry::date_time() const
{
    return QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// The marker line's fields, from its text after the marker; false when it
// is not one.
bool parse_marker(QStringView rest, HistoryEntry& e)
{
    // "yyyy-MM-dd HH:mm:ss ACT NバイトV[ → NAME]"
    if (rest.size() < 19 + 1 + 2 + 1 + 1 + 3 || rest[10] != QLatin1Char(' ') || rest[19] != QLatin1Char(' '))
        return false;
    e.when = rest.first(19).toString();
    const QStringView act = rest.sliced(20, 2);
    if (act == u"修正")
        e.action = HistoryAction::Corrected;
    else if (act == u"削除")
        e.action = HistoryAction::Deleted;
    else if (act == u"復元")
        e.action = HistoryAction::Restored;
    else
        return false;
    if (rest[22] != QLatin1Char(' '))
        return false;
    QStringView tail = rest.sliced(23);
    const qsizetype word = tail.indexOf(bytes_word());
    if (word <= 0)
        return false;
    bool ok = false;
    e.size = tail.first(word).toLongLong(&ok);
    if (!ok || e.size <= 0)
        return false;
    tail = tail.sliced(word + bytes_word().size());
    if (tail.startsWith(after_arrow()))
        e.after_name = tail.sliced(after_arrow().size()).toString();
    else if (!tail.isEmpty())
        return false;
    return true;
}

// The text of the line at b[from ..) up to its CR, and where the next line
// starts (n when none does).
qsizetype line_end(const char* b, qsizetype from, qsizetype n)
{
    const void* cr = std::memchr(b + from, '\r', size_t(n - from));
    return cr ? static_cast<const char*>(cr) - b : n;
}

} // namespace

void HistoryIndex::assign(const QByteArray& bytes)
{
    bytes_ = bytes;
    entries_.clear();
    names_.clear();
    by_name_.clear();
    static const QByteArray label = cp932_encode(vocabulary::name_label).bytes + "\r\n";
    const char* b = bytes_.constData();
    const qsizetype n = bytes_.size();
    const QByteArray& mark = marker_bytes();
    // One pass from marker line to marker line; a whole entry is passed over
    // at once, so its lines are never looked at. An entry that does not end
    // where its byte count says (a kill cut it short) is passed over too.
    qsizetype at = 0;
    while (at < n) {
        const void* hit = ::memmem(b + at, size_t(n - at), mark.constData(), size_t(mark.size()));
        if (!hit)
            break;
        const qsizetype start = static_cast<const char*>(hit) - b;
        const qsizetype end = line_end(b, start, n);
        at = end + 1;
        // Only a marker at the start of a line counts.
        if (start > 0 && b[start - 1] != '\n')
            continue;
        if (end + 1 >= n || b[end + 1] != '\n')
            continue;
        HistoryEntry e;
        const QString meta = cp932_decode(QByteArrayView(b + start + mark.size(), end - start - mark.size()));
        if (!parse_marker(meta, e))
            continue;
        e.offset = end + 2;
        if (e.size > n - e.offset || n - e.offset - e.size < 5
            || std::memcmp(b + e.offset + e.size, "EOF\r\n", 5) != 0 || e.size <= label.size()
            || std::memcmp(b + e.offset, label.constData(), size_t(label.size())) != 0)
            continue;
        const qsizetype name_at = e.offset + label.size();
        e.name = cp932_decode(QByteArrayView(b + name_at, line_end(b, name_at, e.offset + e.size) - name_at));
        auto it = by_name_.find(e.name);
        if (it == by_name_.end()) {
            names_.append(e.name);
            it = by_name_.insert(e.name, {});
        }
        it->append(entries_.size());
        at = e.offset + e.size + 5;
        entries_.append(std::move(e));
    }
}

QByteArrayView HistoryIndex::version(qsizetype entry) const
{
    if (entry < 0 || entry >= entries_.size())
        return {};
    const HistoryEntry& e = entries_[entry];
    return QByteArrayView(bytes_.constData() + e.offset, e.size);
}

bool HistoryIndex::load(const QString& data_path, QString* reason)
{
    assign({});
    try {
        const DataFileLocation loc = locate_data_file(QFile::encodeName(data_path));
        if (!loc.ok()) {
            if (reason)
                *reason = loc.reason();
            return false;
        }
        const QByteArray name = history_file_name(loc.name());
        const int fd = ::openat(loc.folder(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT)
                return true;
            if (reason)
                *reason = errno == ELOOP ? link_reason(name) : describe_file_error(errno);
            return false;
        }
        struct stat st { };
        int err = ::fstat(fd, &st) != 0 ? errno : 0;
        if (!err && !S_ISREG(st.st_mode))
            err = EINVAL;
        QByteArray bytes;
        if (!err) {
            bytes.resize(qsizetype(st.st_size));
            qsizetype got = 0;
            while (got < bytes.size()) {
                const ssize_t r = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    err = errno;
                if (r <= 0)
                    break;
                got += r;
            }
            bytes.resize(got);
        }
        ::close(fd);
        if (err) {
            if (reason)
                *reason = err == EINVAL ? describe_not_regular_file() : describe_file_error(err);
            return false;
        }
        assign(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        assign({});
        if (reason)
            *reason = describe_out_of_memory();
        return false;
    }
}

bool empty_history(const QString& data_path, QString* reason)
{
    const DataFileLocation loc = locate_data_file(QFile::encodeName(data_path));
    if (!loc.ok()) {
        if (reason)
            *reason = loc.reason();
        return false;
    }
    SaveLock lock(loc.folder(), loc.name());
    switch (lock.acquire(10000)) {
    case SaveLock::State::Held:
    case SaveLock::State::NoFile:
    case SaveLock::State::ReadersOnly: break;
    case SaveLock::State::Busy:
    case SaveLock::State::Failed:
        if (reason)
            *reason = lock.reason();
        return false;
    }
    const QByteArray name = history_file_name(loc.name());
    struct stat st { };
    if (::fstatat(loc.folder(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true; // nothing to empty
        if (reason)
            *reason = describe_file_error(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (reason)
            *reason = S_ISLNK(st.st_mode) ? link_reason(name) : describe_not_regular_file();
        return false;
    }
    if (::unlinkat(loc.folder(), name.constData(), 0) != 0) {
        if (reason)
            *reason = describe_file_error(errno);
        return false;
    }
    if (const int err = sync_folder(loc.folder())) {
        if (reason)
            *reason = describe_file_error(err);
        return false;
    }
    return true;
}
