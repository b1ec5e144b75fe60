#include "store/recipe_file.h"

#include "store/cp932.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 g_write_limit = -1;

constexpr char kCrLf[] = "\r\n";

void append_line(QByteArray& out, QByteArrayView line)
{
    out.append(line);
    out.append(kCrLf, 2);
}

// Flushes the folder so the rename itself survives a power cut.
bool sync_folder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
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

// The new file as pieces, in order: runs of old lines that already end in
// CR LF, straight from the loaded bytes; the other old lines, each followed
// by its own CR LF; then the record and "EOF". Written piece by piece, a
// large file is never copied into a second buffer.
std::vector<QByteArrayView> file_pieces(const LineTable& table, QByteArrayView record)
{
    static const QByteArrayView crlf_piece(kCrLf, 2);
    static const QByteArrayView eof_line("EOF\r\n", 5);
    std::vector<QByteArrayView> pieces;
    const QByteArrayView raw = table.raw_bytes();
    const char* const base = raw.data();
    qsizetype run = -1, run_end = -1;
    auto flush = [&] {
        if (run >= 0)
            pieces.emplace_back(base + run, run_end - run);
        run = -1;
    };
    const std::span<const qsizetype> starts = table.raw_starts();
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const qsizetype pos = starts[k];
        const qsizetype next = starts[k + 1];
        const bool crlf = next - pos >= 2 && base[next - 2] == '\r' && base[next - 1] == '\n';
        const qsizetype end = crlf ? next - 2 : (next > pos && base[next - 1] == '\r') ? next - 1 : next;
        // Only the bytes "EOF" decode to the text "EOF".
        if (end - pos == 3 && std::memcmp(base + pos, "EOF", 3) == 0) {
            flush();
            continue;
        }
        if (crlf) {
            if (run < 0)
                run = pos;
            run_end = next;
        } else {
            flush();
            pieces.emplace_back(base + pos, end - pos);
            pieces.push_back(crlf_piece);
        }
    }
    flush();
    // A new file (or one that held nothing but "EOF") gets an empty header
    // line, so the record starts at line 1 as the readers expect.
    if (pieces.empty())
        pieces.push_back(crlf_piece);
    pieces.push_back(record);
    pieces.push_back(eof_line);
    return pieces;
}

WriteResult write_pieces(const QString& path, const std::vector<QByteArrayView>& pieces);

} // namespace

QByteArray compose_file(const LineTable& table, QByteArrayView record)
{
    const std::vector<QByteArrayView> pieces = file_pieces(table, record);
    qsizetype size = 0;
    for (const QByteArrayView& p : pieces)
        size += p.size();
    QByteArray out;
    out.reserve(size);
    for (const QByteArrayView& p : pieces)
        out.append(p);
    return out;
}

WriteResult replace_file_contents(const QString& path, QByteArrayView data)
{
    return write_pieces(path, {data});
}

namespace {

WriteResult write_pieces(const QString& path, const std::vector<QByteArrayView>& pieces)
{
    WriteResult result;
    auto fail = [&](int err) {
        result.ok = false;
        result.reason = describe_file_error(err);
        return result;
    };

    // Write through a symbolic link to its target, so the link stays a link
    // (whatever QSaveFile itself would do with a link).
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    const QByteArray native = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat old {};
    const bool existed = ::stat(native.constData(), &old) == 0;
    if (existed) {
        if (S_ISDIR(old.st_mode))
            return fail(EISDIR);
        // A rename would happily replace a file that its owner made
        // read-only; root passes access(), so look at the mode bits too.
        if (::access(native.constData(), W_OK) != 0)
            return fail(errno);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return fail(EACCES);
    }
    // The temporary file goes into the same folder.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return fail(errno);

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        return fail(err ? err : EACCES);
    }
    if (existed) {
        // Keep the old file's mode and, where allowed, its owner and group.
        ::fchmod(file.handle(), old.st_mode & 07777);
        if (::fchown(file.handle(), old.st_uid, old.st_gid) != 0)
            (void)::fchown(file.handle(), uid_t(-1), old.st_gid);
    }

    // One large write() can come back short without an error when the disk
    // fills; write in pieces and check every piece.
    constexpr qsizetype kChunk = qsizetype(1) << 20;
    qint64 limit = g_write_limit;
    g_write_limit = -1;
    for (const QByteArrayView& data : pieces) {
        for (qsizetype pos = 0; pos < data.size();) {
            qsizetype n = qMin(kChunk, data.size() - pos);
            if (limit >= 0 && n > limit)
                n = qsizetype(limit);
            errno = 0;
            const qint64 written = n > 0 ? file.write(data.data() + pos, n) : 0;
            if (written != n || n == 0) {
                const int err = errno;
                file.cancelWriting();
                return fail(err && err != EINTR ? err : ENOSPC);
            }
            if (limit >= 0)
                limit -= n;
            pos += n;
        }
    }
    errno = 0;
    if (!file.flush()) {
        const int err = errno;
        file.cancelWriting();
        return fail(err ? err : ENOSPC);
    }
    // commit() flushes the temporary file to disk before the rename, and
    // removes it when anything fails.
    errno = 0;
    if (!file.commit()) {
        const int err = errno;
        return fail(err ? err : EIO);
    }
    sync_folder(QFile::decodeName(folder));
    return result;
}

} // namespace

WriteResult write_with_record(const LineTable& table, const RecipeFields& fields, const QString& path)
{
    const std::optional<QByteArray> record = encode_record(fields);
    if (!record) {
        WriteResult r;
        r.ok = false;
        r.reason = QStringLiteral("保存できない文字が含まれています");
        return r;
    }
    return write_pieces(path, file_pieces(table, *record));
}

SaveResult save_recipe(LineTable& table, const RecipeFields& fields, const QString& path)
{
    SaveResult result;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
        if (lock.error() == QLockFile::LockFailedError) {
            result.status = SaveStatus::Busy;
            result.reason = QStringLiteral("ほかのククリナがデータファイルに保存中です");
        } else {
            // The lock file cannot even be made (read-only folder, no
            // permission): no rewrite could succeed either.
            const int err = errno;
            result.status = SaveStatus::WriteFailed;
            result.reason = describe_file_error(err ? err : EACCES);
        }
        return result;
    }

    const LoadResult before = load_lines(table, path);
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
    const WriteResult written = write_with_record(table, fields, path);
    if (!written.ok) {
        result.status = SaveStatus::WriteFailed;
        result.reason = written.reason;
        return result;
    }
    const LoadResult after = load_lines(table, path);
    if (!after.ok()) {
        // Written, but not read back: the caller must not count it as shown.
        result.status = SaveStatus::Unreadable;
        result.reason = after.reason;
    }
    return result;
}

void set_write_limit_for_tests(qint64 bytes)
{
    g_write_limit = bytes;
}
