// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/recipe_file.h"

#include "store/output_file.h"

#include "store/encoding_check.h"

#include "store/cp932.h"
#include "store/data_path.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString too_large_reason()
{
    return QStringLiteral("保存するとデータファイルが大きすぎて読めなくなります（4 GB 未満のファイルしか読めません）。"
                          "何も書き込んでいません。");
}

QString unexpected_reason(const std::exception& e)
{
    return QStringLiteral("予期しないエラーが起きました（%1）").arg(QString::fromLocal8Bit(e.what()));
}

} // namespace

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

WriteResult replace_file_contents(const QString& path, QByteArrayView data)
{
    try {
        OutputFile out(path);
        if (out.ok()) {
            FileWriter writer(out.fd());
            writer(data);
            if (const int err = writer.finish())
                out.abandon(err);
        }
        return out.commit();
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
        return replace_file(loc, [&](FileWriter& w) { walk_pieces(table, *record, w); });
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
SaveResult save_once(LineTable& table, const QList<RecipeFields>& batch, const QString& path, bool& had_file,
                     bool* again, const std::function<void()>& waiting)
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
    const SaveLock::State locked = lock.acquire(10000, waiting);
    switch (locked) {
    case SaveLock::State::Held:
    case SaveLock::State::NoFile:
    case SaveLock::State::ReadersOnly: break;
    case SaveLock::State::Busy:
        result.status = SaveStatus::Busy;
        result.reason = lock.reason();
        return result;
    case SaveLock::State::Failed:
        // A name that became a link since it was found is found again.
        if (::fstatat(loc.folder(), loc.name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            *again = true;
        // No lock, no rewrite: another copy could be saving unseen.
        result.status = SaveStatus::WriteFailed;
        result.reason = lock.reason();
        return result;
    }
    // Only the lock's holder may take a temporary file for a killed save's.
    if (locked == SaveLock::State::Held)
        remove_leftovers(loc.folder(), loc.name(), !lock.on_lock_file());

    struct stat read { };
    const LoadResult before = load_lines_at(table, loc.folder(), loc.name(), &read, had_file);
    // The file that was not there to lock is there now: lock it.
    if (locked == SaveLock::State::NoFile && before.status != LoadStatus::Missing) {
        *again = true;
        result.status = SaveStatus::WriteFailed;
        result.reason = changed_reason();
        return result;
    }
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
    // Names are compared as they will read back once stored: "波〜" is
    // stored as "波～", so it equals a line "波～". A name may equal no line
    // of the file, nor another name of the batch.
    QSet<QString> names;
    qsizetype duplicate = -1;
    for (qsizetype i = 0; i < batch.size() && duplicate < 0; ++i) {
        const QString stored_name = cp932_reading_text(batch[i].name);
        const qsizetype same = table.find_line(stored_name);
        if ((same >= 0 && same < table.line_count()) || names.contains(stored_name))
            duplicate = i;
        names.insert(stored_name);
    }
    // A record before the duplicate that cannot be encoded is the first fault.
    const std::optional<QByteArray> record = encode_records(duplicate < 0 ? batch : batch.first(duplicate));
    if (!record) {
        result.status = SaveStatus::WriteFailed;
        result.reason = QStringLiteral("保存できない文字が含まれています");
        return result;
    }
    if (duplicate >= 0) {
        result.status = SaveStatus::Duplicate;
        result.duplicate = duplicate;
        return result;
    }
    if (composed_too_large(table, *record)) {
        result.status = SaveStatus::WriteFailed;
        result.reason = too_large_reason();
        return result;
    }
    const FileSeen seen = FileSeen::of(read);
    Found found = Found::AsRead;
    const WriteResult written = replace_file(
        loc, [&](FileWriter& w) { walk_pieces(table, *record, w); }, &seen, &found, [&] { lock.follow(); });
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
    LoadResult after = load_lines_at(table, loc.folder(), loc.name(), nullptr, true);
    if (after.status == LoadStatus::Missing) { // renamed away the moment after
        after.status = LoadStatus::Unreadable;
        after.reason = missing_reason(loc.name());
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
    return save_recipes(table, {fields}, path, waiting);
}

SaveResult save_recipes(LineTable& table, const QList<RecipeFields>& batch, const QString& path,
                        const std::function<void()>& waiting)
{
    bool had_file = table.from_file();
    try {
        SaveResult result;
        for (int tries = 0; tries < 3; ++tries) {
            bool again = false;
            result = save_once(table, batch, path, had_file, &again, waiting);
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
