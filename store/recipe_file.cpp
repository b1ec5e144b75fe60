#include "store/recipe_file.h"

#include "store/cp932.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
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

// Flushes the folder so the rename itself survives a power cut; 0 or the
// error.
int sync_folder(const QByteArray& dir)
{
    if (const int err = take_fault(SaveStep::FolderFlush))
        return err;
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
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
        {RecipeField::Name, &f.name},         {RecipeField::Genre, &f.genre},
        {RecipeField::Kind, &f.kind},         {RecipeField::Method, &f.method},
        {RecipeField::Calories, &f.calories}, {RecipeField::Body, &f.body},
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
template <class Emit>
void walk_pieces(const LineTable& table, QByteArrayView record, Emit&& put_piece)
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
constexpr int kLeftoverTail = 6;

QByteArray temporary_name(const QByteArray& target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = target + QFile::encodeName(kLeftoverMark.toString());
    for (int i = 0; i < kLeftoverTail; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

// Removes the temporary files that killed saves of file left in its folder.
// Only called under the file's lock, when no save of it is under way.
void remove_leftovers(const QString& file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        const QString entry = QFile::decodeName(e->d_name);
        if (!is_save_leftover(entry, name))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// Replaces the file at path with what produce hands its writer, through a
// temporary file of our own, each step checked.
template <class Produce>
WriteResult write_file(const QString& path, Produce&& produce)
{
    WriteResult result;
    auto fail = [&](const QString& reason) {
        result.ok = false;
        result.reason = reason;
        return result;
    };
    auto fail_errno = [&](int err) { return fail(describe_file_error(err)); };

    int resolve_err = 0;
    const QString target_path = resolve_data_file(path, &resolve_err);
    if (target_path.isEmpty())
        return fail_errno(resolve_err);
    const QByteArray target = QFile::encodeName(target_path);
    const QByteArray folder = QFile::encodeName(QFileInfo(target_path).absolutePath());

    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed) {
        if (!S_ISREG(old.st_mode))
            return fail(not_regular_reason(old.st_mode));
        // A rename would happily replace a file that its owner made
        // read-only; root passes access(), so look at the mode bits too.
        if (::access(target.constData(), W_OK) != 0)
            return fail_errno(errno);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return fail_errno(EACCES);
        result.other_names = old.st_nlink > 1;
    } else if (errno != ENOENT) {
        return fail_errno(errno);
    }
    // The temporary file goes into the same folder.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return fail_errno(errno);

    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = temporary_name(target);
        // A new file gets the usual mode (umask applied); a replacement
        // starts private and takes the old file's mode below.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            return fail_errno(errno);
    }
    if (fd < 0)
        return fail_errno(EEXIST);
    auto abandon = [&](int err, bool close_fd) {
        if (close_fd)
            ::close(fd);
        ::unlink(temp.constData());
        return fail_errno(err);
    };
    if (existed) {
        // Keep the old file's mode and, where allowed, its owner and group.
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return abandon(errno, true);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), old.st_gid);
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
    if (::rename(temp.constData(), target.constData()) != 0)
        return abandon(errno, false);
    // From here on the new file is in place, whatever follows.
    if (const int err = sync_folder(folder)) {
        result.durable = false;
        result.reason = describe_file_error(err);
    }
    return result;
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
    auto failed = [&](int e) {
        if (err)
            *err = e;
        return QString();
    };
    QByteArray p = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    char buf[PATH_MAX];
    for (int hops = 0; hops < 40; ++hops) {
        if (::realpath(p.constData(), buf))
            return QFile::decodeName(buf);
        if (errno != ENOENT)
            return failed(errno);
        // The last name does not exist, or is a link to nothing yet.
        struct stat st {};
        if (::lstat(p.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            const ssize_t n = ::readlink(p.constData(), buf, sizeof buf - 1);
            if (n < 0)
                return failed(errno);
            const QByteArray to(buf, n);
            const QByteArray dir = p.left(p.lastIndexOf('/'));
            p = to.startsWith('/') ? to : dir + '/' + to;
            continue;
        }
        const qsizetype slash = p.lastIndexOf('/');
        const QByteArray dir = slash > 0 ? p.left(slash) : QByteArray("/");
        if (!::realpath(dir.constData(), buf))
            return failed(errno);
        QByteArray real(buf);
        if (!real.endsWith('/'))
            real += '/';
        return QFile::decodeName(real + p.mid(slash + 1));
    }
    return failed(ELOOP);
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
    return write_file(path, [&](FileWriter& w) { w(data); });
}

WriteResult write_with_record(const LineTable& table, const RecipeFields& fields, const QString& path)
{
    const std::optional<QByteArray> record = encode_record(fields);
    if (!record) {
        WriteResult r;
        r.ok = false;
        r.reason = QStringLiteral("保存できない文字が含まれています");
        return r;
    }
    return write_file(path, [&](FileWriter& w) { walk_pieces(table, *record, w); });
}

SaveLock::SaveLock(const QString& file) : path_(QFile::encodeName(file + QStringLiteral(".lock"))) {}

SaveLock::~SaveLock()
{
    release();
}

namespace {

QString lock_reason(const QByteArray& path, const QString& why)
{
    return QStringLiteral("ロックファイル「%1」を使えません（%2）")
        .arg(QFileInfo(QFile::decodeName(path)).fileName(), why);
}

// Waits for an exclusive flock on fd, up to wait_ms. The wait runs on its own
// thread so that the kernel hands the lock over the moment it is free (a
// copy saving again and again would win every race against polling); when
// the time runs out the thread is left to drop whatever it gets.
// 0 when held, EWOULDBLOCK when the time ran out, else the error.
int wait_for_flock(int fd, int wait_ms)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK || wait_ms <= 0)
        return errno;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false, abandoned = false;
        int fd = -1, err = 0;
    };
    auto shared = std::make_shared<Shared>();
    // The thread works on its own descriptor of the same open file, so that
    // it can give the lock back (by closing it) after we stopped waiting.
    shared->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (shared->fd < 0)
        return errno;
    std::thread([shared] {
        int r;
        do
            r = ::flock(shared->fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        std::lock_guard<std::mutex> g(shared->m);
        shared->done = true;
        shared->err = r == 0 ? 0 : errno;
        if (shared->abandoned)
            ::close(shared->fd); // gives the lock back
        shared->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> g(shared->m);
    shared->cv.wait_for(g, std::chrono::milliseconds(wait_ms), [&] { return shared->done; });
    if (!shared->done) {
        shared->abandoned = true;
        return EWOULDBLOCK;
    }
    ::close(shared->fd); // the lock stays with the open file, held through fd
    return shared->err;
}

} // namespace

SaveLock::State SaveLock::acquire(int wait_ms)
{
    release();
    reason_.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        // Never follow a link or block on a pipe put in the lock's place.
        const int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int fd = ::open(path_.constData(), O_RDWR | flags, 0666);
        if (fd < 0 && errno == EACCES) // a lock made by another user: reading is enough to lock
            fd = ::open(path_.constData(), O_RDONLY | (flags & ~O_CREAT));
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            if (::lstat(path_.constData(), &st) != 0)
                reason_ = describe_file_error(err); // the folder refuses a new file: no save could succeed
            else
                reason_ = lock_reason(path_, S_ISREG(st.st_mode) ? describe_file_error(err) : not_regular_reason(st.st_mode));
            return State::Failed;
        }
        struct stat st {};
        const bool stat_ok = ::fstat(fd, &st) == 0;
        if (!stat_ok || !S_ISREG(st.st_mode)) {
            const int err = errno;
            ::close(fd);
            reason_ = lock_reason(path_, stat_ok ? not_regular_reason(st.st_mode) : describe_file_error(err));
            return State::Failed;
        }
        const int left = int(std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
        if (const int err = wait_for_flock(fd, left)) {
            ::close(fd);
            if (err != EWOULDBLOCK) {
                reason_ = lock_reason(path_, describe_file_error(err));
                return State::Failed;
            }
            reason_ = QStringLiteral("ほかのククリナがデータファイルに保存中です");
            return State::Busy;
        }
        // The holder before us may have removed the file we waited on; the
        // lock counts only while it is on the file under the name.
        struct stat now {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0 && ::lstat(path_.constData(), &now) == 0
            && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
            fd_ = fd;
            return State::Held;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            reason_ = QStringLiteral("ほかのククリナがデータファイルに保存中です");
            return State::Busy;
        }
    }
}

void SaveLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still held, so that nobody locks a file about to go.
    ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
}

SaveResult save_recipe(LineTable& table, const RecipeFields& fields, const QString& path)
{
    SaveResult result;
    int err = 0;
    const QString file = resolve_data_file(path, &err);
    if (file.isEmpty()) {
        result.status = SaveStatus::WriteFailed;
        result.reason = describe_file_error(err);
        return result;
    }
    // Something other than a file in its place (a pipe, a device, a folder)
    // is told for what it is, before a lock file is made beside it.
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        result.status = SaveStatus::Unreadable;
        result.reason = not_regular_reason(st.st_mode);
        return result;
    }
    SaveLock lock(file);
    switch (lock.acquire(10000)) {
    case SaveLock::State::Held:
        break;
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
    remove_leftovers(file);

    const LoadResult before = load_lines(table, file);
    if (!before.ok()) {
        result.status = SaveStatus::Unreadable;
        result.reason = before.reason;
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
    const WriteResult written = write_with_record(table, fields, file);
    if (!written.ok) {
        result.status = SaveStatus::WriteFailed;
        result.reason = written.reason;
        return result;
    }
    result.other_names = written.other_names;
    if (!written.durable) {
        result.status = SaveStatus::SavedNotDurable;
        result.reason = written.reason;
    }
    LoadResult after;
    if (const int fault = take_fault(SaveStep::ReadBack)) {
        after.status = LoadStatus::Unreadable;
        after.reason = describe_file_error(fault);
    } else {
        after = load_lines(table, file);
    }
    if (!after.ok()) {
        // The recipe is stored; the table takes the bytes that were written
        // (it still holds the old ones), so the window shows what the file has.
        table.assign(compose_file(table, *encode_record(fields)));
        if (result.status == SaveStatus::Saved) {
            result.status = SaveStatus::SavedNotReadBack;
            result.reason = after.reason;
        }
    }
    return result;
}

void set_write_limit_for_tests(qint64 bytes)
{
    g_write_limit = bytes;
}

void fail_next_for_tests(SaveStep step, int err)
{
    g_fault_step = step;
    g_fault_err = err;
}
