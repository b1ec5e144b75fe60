// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/recipe_file.h"

#include "store/encoding_check.h"

#include "store/cp932.h"
#include "store/data_path.h"
#include "store/file_attributes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 g_write_limit = -1;
SaveStep g_fault_step = SaveStep::FolderFlush;
int g_fault_err = 0;

// Takes the fault set for step, if any.
int take_fault(SaveStep step)
{
    if (g_fault_err == 0 || g_fault_step != step)
        return 0;
    const int err = g_fault_err;
    g_fault_err = 0;
    return err;
}

constexpr char kCrLf[] = "\r\n";

void append_line(QByteArray& out, QByteArrayView line)
{
    out.append(line);
    out.append(kCrLf, 2);
}

} // namespace

QString recipe_field_label(RecipeField field)
{
    switch (field) {
    case RecipeField::Name: return QStringLiteral("料理名");
    case RecipeField::Genre: return QStringLiteral("ジャンル");
    case RecipeField::Kind: return QStringLiteral("種別");
    case RecipeField::Method: return QStringLiteral("調理法");
    case RecipeField::Calories: return QStringLiteral("カロリー");
    case RecipeField::Body: return QStringLiteral("レシピ本文");
    }
    return {};
}

std::optional<UnencodableChar> find_unencodable(const RecipeFields& f)
{
    const std::pair<RecipeField, const QString*> order[] = {
        {RecipeField::Name, &f.name},     {RecipeField::Genre, &f.genre},       {RecipeField::Kind, &f.kind},
        {RecipeField::Method, &f.method}, {RecipeField::Calories, &f.calories}, {RecipeField::Body, &f.body},
    };
    for (const auto& [field, text] : order) {
        const Cp932Encoded e = cp932_encode(*text);
        if (!e.ok())
            return UnencodableChar{field, *e.bad_char};
    }
    return std::nullopt;
}

std::optional<QByteArray> encode_record(const RecipeFields& f)
{
    static const char* const labels[] = {"料理名", "ジャンル", "種別", "調理法", "カロリー"};
    const QString* values[] = {&f.name, &f.genre, &f.kind, &f.method, &f.calories};
    QByteArray out;
    for (int i = 0; i < 5; ++i) {
        const Cp932Encoded label = cp932_encode(QString::fromUtf8(labels[i]));
        const Cp932Encoded value = cp932_encode(*values[i]);
        if (!value.ok())
            return std::nullopt;
        append_line(out, label.bytes);
        append_line(out, value.bytes);
    }
    const Cp932Encoded body = cp932_encode(f.body);
    if (!body.ok())
        return std::nullopt;
    append_line(out, body.bytes); // its own CR LF breaks make it several lines
    return out;
}

namespace {

// Walks the new file as pieces, in order: runs of old lines that already end
// in CR LF, straight from the loaded bytes; the other old lines, each followed
// by its own CR LF; then the record and "EOF". Up to the first line that does
// not end in CR LF the table's "EOF" lines are all there is to skip; from
// there the line starts tell where each line ends, so only the byte before
// each start is looked at, and nothing per line is kept: a file of ten
// million empty lines costs no more than its bytes.
template <class Emit> void walk_pieces(const LineTable& table, QByteArrayView record, Emit&& put_piece)
{
    static const QByteArrayView crlf_piece(kCrLf, 2);
    // Runs are handed on in pieces of this size at most, so that the bytes
    // just looked at are still in the cache when they are written.
    constexpr size_t kRunPiece = size_t(1) << 19;
    const char* const b = table.raw_bytes().data();
    const std::span<const quint32> starts = table.raw_starts();
    const size_t count = starts.size() - 1;
    size_t run = 0, run_end = 0; // run_end == run: no run open
    bool any = false;
    auto flush = [&] {
        if (run_end > run) {
            put_piece(QByteArrayView(b + run, qsizetype(run_end - run)));
            any = true;
        }
        run = run_end = 0;
    };
    // The lines the table knows to end in CR LF go as whole runs between
    // the "EOF" lines among them, without a look at any line.
    const size_t clean = size_t(table.crlf_lines());
    size_t from = 0;
    auto run_to = [&](size_t line) {
        if (starts[line] > starts[from]) {
            put_piece(QByteArrayView(b + starts[from], qsizetype(starts[line] - starts[from])));
            any = true;
        }
    };
    for (const qsizetype eof : table.label_lines(LineTag::Eof)) {
        if (size_t(eof) >= clean)
            break;
        run_to(size_t(eof));
        from = size_t(eof) + 1;
    }
    if (clean > from) {
        run = starts[from];
        run_end = starts[clean];
    }
    constexpr size_t kBlock = 16;
    size_t by_line_to = 0; // lines before this go one by one
    for (size_t k = clean; k < count; ++k) {
        // Most lines end in CR LF and are not "EOF": a block of such lines
        // (none of them the last) only lengthens the run, without a branch
        // per line. Any other block goes line by line.
        while (k >= by_line_to && k + kBlock < count) {
            bool other = false;
            for (size_t j = k; j < k + kBlock; ++j) {
                const size_t at = starts[j], to = starts[j + 1];
                other |= (b[to - 1] != '\n') | ((to - at == 5) & (b[at] == 'E'));
            }
            if (other) {
                by_line_to = k + kBlock;
                break;
            }
            if (run_end == run)
                run = starts[k];
            else if (starts[k + kBlock] - run > kRunPiece) {
                flush();
                run = starts[k];
            }
            run_end = starts[k + kBlock];
            k += kBlock;
        }
        if (k >= count)
            break;
        const size_t pos = starts[k], next = starts[k + 1];
        if (next == pos)
            continue;
        // A line ends at CR LF or a lone CR; only the last line may have no
        // end, and only there can a LF before the next start be its own text.
        bool crlf;
        size_t end;
        if (k + 1 < count) {
            crlf = b[next - 1] == '\n';
            end = next - (crlf ? 2 : 1);
        } else {
            crlf = next - pos >= 2 && b[next - 1] == '\n' && b[next - 2] == '\r';
            end = crlf ? next - 2 : (b[next - 1] == '\r' ? next - 1 : next);
        }
        // Only the bytes "EOF" decode to the text "EOF".
        if (end - pos == 3 && std::memcmp(b + pos, "EOF", 3) == 0) {
            flush();
        } else if (crlf) {
            if (run_end == run)
                run = pos;
            else if (next - run > kRunPiece) {
                flush();
                run = pos;
            }
            run_end = next;
        } else {
            flush();
            put_piece(QByteArrayView(b + pos, qsizetype(end - pos)));
            put_piece(crlf_piece);
            any = true;
        }
    }
    flush();
    // A new file (or one that held nothing but "EOF") gets an empty header
    // line, so the record starts at line 1 as the readers expect.
    if (!any)
        put_piece(crlf_piece);
    put_piece(record);
    put_piece(QByteArrayView("EOF\r\n", 5));
}

// Writes everything given to it to fd through one bounded buffer, every
// write checked; the first error sticks.
class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd), limit_(g_write_limit)
    {
        g_write_limit = -1;
        buffer_.reserve(kBuffer);
    }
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
            qsizetype n = qMin(kBuffer, data.size() - pos);
            if (limit_ >= 0 && n > limit_)
                n = qsizetype(limit_);
            if (n == 0) { // the test seam's full disk
                err_ = ENOSPC;
                return;
            }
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
            if (limit_ >= 0)
                limit_ -= w;
            pos += w;
        }
    }
    int fd_;
    qint64 limit_;
    int err_ = 0;
    QByteArray buffer_;
};

QString not_regular_reason(mode_t mode)
{
    return S_ISDIR(mode) ? describe_file_error(EISDIR) : describe_not_regular_file();
}

// Readable name of a temporary file: "<file>.saving-" and six letters or digits.
constexpr QStringView kLeftoverMark = u".saving-";
constexpr char kLeftoverMarkBytes[] = ".saving-";
constexpr int kLeftoverTail = 6;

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

// Removes what killed saves left beside the file: temporary files and,
// where the lock is on the folder, an empty lock file of the lock-file
// scheme. Only the saving user's own: in a shared folder a look-alike name
// may be somebody else's file. Only called under the file's lock, when no
// save of it is under way.
void remove_leftovers(int folder, const QByteArray& name, bool old_lock_file_too)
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
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// Flushes the folder so the rename itself survives a power cut; 0 or the
// error.
int sync_folder(int folder)
{
    if (const int err = take_fault(SaveStep::FolderFlush))
        return err;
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

QString too_large_reason()
{
    return QStringLiteral("保存するとデータファイルが大きすぎて読めなくなります（4 GB 未満のファイルしか読めません）。"
                          "何も書き込んでいません。");
}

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

// Replaces the file at loc with what produce hands its writer, through a
// temporary file of our own in the same folder, each step checked. With
// seen, the file is replaced only if it is still the one that was read;
// otherwise *found says what became of it and nothing is written.
template <class Produce>
WriteResult write_file(const DataFileLocation& loc, Produce&& produce, const FileSeen* seen = nullptr,
                       Found* found = nullptr)
{
    WriteResult result;
    auto fail = [&](const QString& reason) {
        result.ok = false;
        result.reason = reason;
        return result;
    };
    auto fail_errno = [&](int err) { return fail(describe_file_error(err)); };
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
        // A rename would happily replace a file that its owner made
        // read-only; root passes the access test, so look at the mode bits too.
        if (::faccessat(folder, name.constData(), W_OK, 0) != 0)
            return fail_errno(errno);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return fail_errno(EACCES);
        result.other_names = old.st_nlink > 1;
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

    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = temporary_name(name);
        // A new file gets the usual mode (umask applied); a replacement
        // starts private and takes the old file's below.
        fd = ::openat(folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            return fail_errno(errno);
    }
    if (fd < 0)
        return fail_errno(EEXIST);
    auto abandon = [&](int err, bool close_fd, const QString& reason = {}) {
        if (close_fd)
            ::close(fd);
        ::unlinkat(folder, temp.constData(), 0);
        return reason.isEmpty() ? fail_errno(err) : fail(reason);
    };
    if (existed) {
        int err = 0;
        result.not_kept = carry_attributes(old_fd, old, fd, &err);
        if (err != 0)
            return abandon(err, true);
    }

    FileWriter writer(fd);
    produce(writer);
    if (const int err = writer.finish())
        return abandon(err, true);
    // A flush can fail after every write succeeded (a full disk found late,
    // a network file system, an exceeded quota) and lose what was written:
    // the file is trusted only when the flush and the close both succeed.
    if (::fdatasync(fd) != 0)
        return abandon(errno, true);
    if (::close(fd) != 0)
        return abandon(errno, false);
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
            return abandon(0, false, vanished ? missing_reason(name) : changed_reason());
        }
    }
    if (::renameat(folder, temp.constData(), folder, name.constData()) != 0)
        return abandon(errno, false);
    // From here on the new file is in place, whatever follows.
    if (const int err = sync_folder(folder)) {
        result.durable = false;
        result.reason = describe_file_error(err);
    }
    return result;
}

// An upper bound on the size of the file that walk_pieces makes, without
// walking: each line not ending in CR LF gains at most one byte.
quint64 composed_size_bound(const LineTable& table, QByteArrayView record)
{
    return quint64(table.raw_bytes().size()) + quint64(table.line_count() - table.crlf_lines()) + quint64(record.size())
        + 7;
}

bool composed_too_large(const LineTable& table, QByteArrayView record)
{
    if (composed_size_bound(table, record) <= quint64(LineTable::kMaxBytes))
        return false;
    quint64 size = 0;
    walk_pieces(table, record, [&](QByteArrayView p) { size += quint64(p.size()); });
    return size > quint64(LineTable::kMaxBytes);
}

QString unexpected_reason(const std::exception& e)
{
    return QStringLiteral("予期しないエラーが起きました（%1）").arg(QString::fromLocal8Bit(e.what()));
}

} // namespace

QByteArray compose_file(const LineTable& table, QByteArrayView record)
{
    qsizetype size = 0;
    walk_pieces(table, record, [&](QByteArrayView p) { size += p.size(); });
    QByteArray out;
    out.reserve(size);
    walk_pieces(table, record, [&](QByteArrayView p) { out.append(p); });
    return out;
}

QString resolve_data_file(const QString& path, int* err)
{
    const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
    if (!loc.ok()) {
        if (err)
            *err = loc.error();
        return QString();
    }
    QByteArray folder = loc.folder_path();
    if (!folder.endsWith('/'))
        folder += '/';
    return QFile::decodeName(folder + loc.name());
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

WriteResult replace_file_contents(const QString& path, QByteArrayView data)
{
    try {
        const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
        return write_file(loc, [&](FileWriter& w) { w(data); });
    } catch (const std::bad_alloc&) {
        WriteResult r;
        r.ok = false;
        r.reason = describe_out_of_memory();
        return r;
    }
}

WriteResult write_with_record(const LineTable& table, const RecipeFields& fields, const QString& path)
{
    WriteResult r;
    try {
        const std::optional<QByteArray> record = encode_record(fields);
        if (!record) {
            r.ok = false;
            r.reason = QStringLiteral("保存できない文字が含まれています");
            return r;
        }
        if (composed_too_large(table, *record)) {
            r.ok = false;
            r.reason = too_large_reason();
            return r;
        }
        const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
        return write_file(loc, [&](FileWriter& w) { walk_pieces(table, *record, w); });
    } catch (const std::bad_alloc&) {
        r.ok = false;
        r.reason = describe_out_of_memory();
        return r;
    }
}

namespace {

// One try at a save. *again: the file was replaced between reading and
// writing, by something that may be read again; had_file: a file was there
// when last read, so its absence now is no empty collection.
SaveResult save_once(LineTable& table, const RecipeFields& fields, const QString& path, bool& had_file, bool* again,
                     const std::function<void()>& waiting)
{
    SaveResult result;
    const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
    if (!loc.ok()) {
        result.status = SaveStatus::WriteFailed;
        result.reason = loc.reason();
        return result;
    }
    if (loc.folder_removed()) {
        result.status = SaveStatus::WriteFailed;
        result.reason = folder_removed_reason(loc);
        return result;
    }
    // Something other than a file in its place (a pipe, a device, a folder)
    // is told for what it is, before anything is locked.
    struct stat st { };
    if (::fstatat(loc.folder(), loc.name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)
        && !S_ISLNK(st.st_mode)) {
        result.status = SaveStatus::Unreadable;
        result.reason = not_regular_reason(st.st_mode);
        return result;
    }
    SaveLock lock(loc.folder(), loc.name());
    switch (lock.acquire(10000, waiting)) {
    case SaveLock::State::Held: break;
    case SaveLock::State::Busy:
        result.status = SaveStatus::Busy;
        result.reason = lock.reason();
        return result;
    case SaveLock::State::Failed:
        // No lock, no rewrite: another copy could be saving unseen.
        result.status = SaveStatus::WriteFailed;
        result.reason = lock.reason();
        return result;
    }
    remove_leftovers(loc.folder(), loc.name(), lock.on_folder());

    struct stat read { };
    const LoadResult before = load_lines_at(table, loc.folder(), loc.name(), &read);
    if (!before.ok()) {
        // A name that became a link since it was found is found again.
        struct stat now { };
        if (::fstatat(loc.folder(), loc.name().constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(now.st_mode))
            *again = true;
        result.status = SaveStatus::Unreadable;
        result.reason = before.reason;
        return result;
    }
    if (before.status == LoadStatus::Missing && had_file) {
        result.status = SaveStatus::Unreadable;
        result.reason = missing_reason(loc.name());
        return result;
    }
    had_file = had_file || before.status == LoadStatus::Loaded;
    // A file an editor turned into another encoding would end up holding two.
    if (const std::optional<ForeignEncoding> foreign = foreign_encoding(table.raw_bytes())) {
        result.status = SaveStatus::Unreadable;
        result.reason = QStringLiteral("データファイルが %1 で書かれています（Shift_JIS ではありません）。"
                                       "書き足すと一つのファイルに二つの文字コードが混ざるため、何も書き込みませんでした")
                            .arg(foreign->name);
        return result;
    }
    // Compared as the name will read back once stored: "波〜" is stored as
    // "波～", so it equals a line "波～".
    const QString stored_name = cp932_reading_text(fields.name);
    const qsizetype same = table.find_line(stored_name);
    if (same >= 0 && same < table.line_count()) {
        result.status = SaveStatus::Duplicate;
        return result;
    }
    const std::optional<QByteArray> record = encode_record(fields);
    if (!record) {
        result.status = SaveStatus::WriteFailed;
        result.reason = QStringLiteral("保存できない文字が含まれています");
        return result;
    }
    if (composed_too_large(table, *record)) {
        result.status = SaveStatus::WriteFailed;
        result.reason = too_large_reason();
        return result;
    }
    const FileSeen seen = FileSeen::of(read);
    Found found = Found::AsRead;
    const WriteResult written = write_file(
        loc, [&](FileWriter& w) { walk_pieces(table, *record, w); }, &seen, &found);
    if (!written.ok) {
        // A file gone since it was read is refused; one replaced by another
        // is read again.
        *again = found == Found::Replaced;
        result.status = found == Found::Vanished ? SaveStatus::Unreadable : SaveStatus::WriteFailed;
        result.reason = written.reason;
        return result;
    }
    result.other_names = written.other_names;
    result.not_kept = written.not_kept;
    if (!written.durable) {
        result.status = SaveStatus::SavedNotDurable;
        result.reason = written.reason;
    }
    LoadResult after;
    if (const int fault = take_fault(SaveStep::ReadBack)) {
        after.status = LoadStatus::Unreadable;
        after.reason = describe_file_error(fault);
    } else {
        after = load_lines_at(table, loc.folder(), loc.name());
        if (after.status == LoadStatus::Missing) { // renamed away the moment after
            after.status = LoadStatus::Unreadable;
            after.reason = missing_reason(loc.name());
        }
    }
    if (!after.ok()) {
        // The recipe is stored; the table takes the bytes that were written
        // (it still holds the old ones, unless memory ran out), so the
        // window shows what the file has.
        try {
            table.assign(compose_file(table, *record));
        } catch (const std::bad_alloc&) {
            table = LineTable();
        }
        if (result.status == SaveStatus::Saved) {
            result.status = SaveStatus::SavedNotReadBack;
            result.reason = after.reason;
        }
    }
    return result;
}

} // namespace

SaveResult save_recipe(LineTable& table, const RecipeFields& fields, const QString& path,
                       const std::function<void()>& waiting)
{
    bool had_file = table.from_file();
    try {
        SaveResult result;
        for (int tries = 0; tries < 3; ++tries) {
            bool again = false;
            result = save_once(table, fields, path, had_file, &again, waiting);
            if (!again)
                return result;
        }
        result.status = SaveStatus::WriteFailed;
        result.reason = changed_reason();
        return result;
    } catch (const std::bad_alloc&) {
        // Nothing was written (the rewrite itself allocates nothing that can
        // fail); the table starts afresh from the file, if memory allows.
        table = LineTable();
        SaveResult result;
        result.status = SaveStatus::Unreadable;
        result.reason = describe_out_of_memory();
        (void)load_lines(table, path);
        return result;
    } catch (const std::exception& e) {
        SaveResult result;
        result.status = SaveStatus::WriteFailed;
        result.reason = unexpected_reason(e);
        return result;
    }
}

void set_write_limit_for_tests(qint64 bytes) { g_write_limit = bytes; }

void fail_next_for_tests(SaveStep step, int err)
{
    g_fault_step = step;
    g_fault_err = err;
}
