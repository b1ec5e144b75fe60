#include "store/recipe_file.h"

#include "store/cp932.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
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

QByteArray compose_file(const LineTable& table, QByteArrayView record)
{
    static const QByteArray eof = QByteArrayLiteral("EOF");
    qsizetype size = record.size() + 5 + 2;
    for (qsizetype k = 0; k < table.line_count(); ++k)
        size += table.raw_line(k).size() + 2;
    QByteArray out;
    out.reserve(size);
    if (table.line_count() == 0)
        out.append(kCrLf, 2); // the header line of a new file
    for (qsizetype k = 0; k < table.line_count(); ++k) {
        // Compared on the decoded text, as every reader sees the line.
        if (table.rec_lines(k) == u"EOF")
            continue;
        append_line(out, table.raw_line(k));
    }
    out.append(record);
    append_line(out, eof);
    return out;
}

WriteResult replace_file_contents(const QString& path, QByteArrayView data)
{
    WriteResult result;
    auto fail = [&](const QString& reason) {
        result.ok = false;
        result.reason = reason;
        return result;
    };

    // Write through a symbolic link to its target, so the link stays a link.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    const QFileInfo target_info(target);
    if (target_info.exists()) {
        if (target_info.isDir())
            return fail(describe_file_error(EISDIR));
        // A rename would happily replace a file the user made read-only.
        if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
            return fail(describe_file_error(errno));
    }

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return fail(describe_file_error(errno ? errno : EACCES));

    // One large write() can come back short without an error when the disk
    // fills; write in pieces and check every piece.
    constexpr qsizetype kChunk = qsizetype(1) << 20;
    qint64 limit = g_write_limit;
    g_write_limit = -1;
    for (qsizetype pos = 0; pos < data.size();) {
        qsizetype n = qMin(kChunk, data.size() - pos);
        if (limit >= 0 && n > limit)
            n = qsizetype(limit);
        const qint64 written = n > 0 ? file.write(data.data() + pos, n) : 0;
        if (written != n || n == 0) {
            file.cancelWriting();
            return fail(describe_file_error(written < 0 ? errno : ENOSPC));
        }
        if (limit >= 0)
            limit -= n;
        pos += n;
    }
    if (!file.flush()) {
        file.cancelWriting();
        return fail(describe_file_error(ENOSPC));
    }
    // commit() flushes the temporary file to disk before the rename.
    if (!file.commit())
        return fail(file.errorString().isEmpty() ? describe_file_error(EIO) : file.errorString());
    sync_folder(QFileInfo(target).absolutePath());
    return result;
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
    return replace_file_contents(path, compose_file(table, *record));
}

SaveResult save_recipe(LineTable& table, const RecipeFields& fields, const QString& path)
{
    SaveResult result;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
        result.status = SaveStatus::Busy;
        result.reason = lock.error() == QLockFile::PermissionError
            ? describe_file_error(EACCES)
            : QStringLiteral("ほかのククリナがデータファイルに保存中です");
        return result;
    }

    const LoadResult before = load_lines(table, path);
    if (!before.ok()) {
        result.status = SaveStatus::Unreadable;
        result.reason = before.reason;
        return result;
    }
    for (qsizetype k = 0; k < table.line_count(); ++k) {
        if (table.rec_lines(k) == fields.name) {
            result.status = SaveStatus::Duplicate;
            return result;
        }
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
