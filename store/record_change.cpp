// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/record_change.h"

#include "store/atomic_replace.h"
#include "store/cp932.h"
#include "store/data_path.h"
#include "store/encoding_check.h"
#include "store/file_composition.h"
#include "store/record_history.h"
#include "store/save_lock.h"
#include "store/vocabulary.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <future>
#include <vector>

#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

RecordSpan span_at(const LineTable& table, qsizetype label)
{
    // As the body is cut out for the window: from the name line on, the
    // first "料理名" or "EOF" line ends the record.
    qsizetype end = label + 1;
    while (end < table.line_count() && table.tag(end) != LineTag::Eof && table.tag(end) != LineTag::NameLabel)
        ++end;
    return {label, end};
}

// Each name line of name (a line after a "料理名" label), in order; f is
// called with the label's line and returns false to stop.
template <class F> void for_each_named(const LineTable& table, QStringView name, F&& f)
{
    if (name.isEmpty())
        return;
    for (qsizetype k = table.find_line(name); k >= 0 && k < table.line_count(); k = table.find_line(name, k + 1))
        if (k > 0 && table.tag(k - 1) == LineTag::NameLabel && !f(k - 1))
            return;
}

// Whether name stands on a line outside span (every line, for an empty span).
bool stands_outside(const LineTable& table, QStringView name, RecordSpan span)
{
    if (name.isEmpty())
        return false;
    for (qsizetype k = table.find_line(name); k >= 0 && k < table.line_count(); k = table.find_line(name, k + 1))
        if (k < span.label || k >= span.end)
            return true;
    return false;
}

bool is_reserved(QStringView line) { return line == vocabulary::name_label || line == vocabulary::end_of_file; }

// The name a record's lines carry: its second line.
QString name_of(QByteArrayView lines)
{
    const qsizetype first = lines.indexOf('\n');
    if (first < 0)
        return {};
    const QByteArrayView rest = lines.sliced(first + 1);
    const qsizetype cr = rest.indexOf('\r');
    return cp932_decode(cr < 0 ? rest : rest.first(cr));
}

QByteArray name_bytes_of(QByteArrayView lines)
{
    const qsizetype first = lines.indexOf('\n');
    if (first < 0)
        return {};
    const QByteArrayView rest = lines.sliced(first + 1);
    const qsizetype cr = rest.indexOf('\r');
    return (cr < 0 ? rest : rest.first(cr)).toByteArray();
}

QString too_large_reason()
{
    return QStringLiteral("保存するとデータファイルが大きすぎて読めなくなります（4 GB 未満のファイルしか読めません）。"
                          "何も書き込んでいません。");
}

// What a change does to the file as it is read under the lock: the lines
// of each edit's span give way to its lines (in place), then appended is
// added at the end as a save adds records, after the history has taken
// history. Or, with refusal set, nothing at all.
struct Edit {
    RecordSpan span;
    QByteArray lines;
};

struct Plan {
    std::optional<ChangeResult> refusal;
    QList<Edit> edits; // in file order, apart
    QByteArray appended;
    QByteArray history;
};

using Planner = std::function<Plan(const LineTable&)>;

// Every byte of the table with the edits made, as pieces.
template <class Put> void put_edited(const LineTable& table, const QList<Edit>& edits, Put&& put)
{
    const std::span<const quint32> starts = table.raw_starts();
    const QByteArrayView raw = table.raw_bytes();
    size_t at = 0;
    for (const Edit& e : edits) {
        put(raw.sliced(qsizetype(at), qsizetype(starts[size_t(e.span.label)] - at)));
        put(QByteArrayView(e.lines));
        at = starts[size_t(e.span.end)];
    }
    put(raw.sliced(qsizetype(at)));
}

// The new file's bytes, whole: where the table cannot take the edits in
// place and records are added too, and where reading the file back failed.
QByteArray compose(const LineTable& table, const Plan& plan)
{
    QByteArray edited;
    put_edited(table, plan.edits, [&](QByteArrayView piece) { edited += piece; });
    if (plan.appended.isEmpty())
        return edited;
    LineTable t;
    t.assign(edited);
    return compose_file(t, plan.appended);
}

bool too_large(const LineTable& table, const Plan& plan)
{
    if (plan.edits.isEmpty())
        return composed_too_large(table, plan.appended);
    const std::span<const quint32> starts = table.raw_starts();
    qint64 size = table.raw_bytes().size();
    for (const Edit& e : plan.edits)
        size += e.lines.size() - (qint64(starts[size_t(e.span.end)]) - qint64(starts[size_t(e.span.label)]));
    // Added records come with "EOF", maybe an empty header line, and a line
    // end for each line that lacks one.
    if (!plan.appended.isEmpty())
        size += plan.appended.size() + 7 + (table.line_count() - table.crlf_lines());
    return size > qint64(LineTable::kMaxBytes);
}

qsizetype line_count_of(const QByteArray& lines) { return lines.count('\n'); }

// Takes spliced edits (those from first on) back out of the table: the
// lowest first, each where it was made, since those above it were made
// before it and it moved none of them.
void unsplice(LineTable& table, const QList<Edit>& edits, const std::vector<QByteArray>& old_lines, qsizetype first)
{
    for (qsizetype i = first; i < edits.size(); ++i) {
        const RecordSpan span = edits[i].span;
        table.splice_lines(span.label, span.label + line_count_of(edits[i].lines), old_lines[size_t(i)]);
    }
}

// One try, as save_once in recipe_file.cpp: the same steps up to the
// rewrite, so that a change is exactly as safe as a save.
ChangeResult change_once(LineTable& table, const Planner& planner, const QString& path, bool& had_file, bool* again,
                         const std::function<void()>& waiting)
{
    ChangeResult result;
    const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
    if (!loc.ok() || loc.folder_removed()) {
        result.status = ChangeStatus::WriteFailed;
        result.reason = loc.ok() ? folder_removed_reason(loc) : loc.reason();
        return result;
    }
    struct stat st { };
    if (::fstatat(loc.folder(), loc.name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)
        && !S_ISLNK(st.st_mode)) {
        result.status = ChangeStatus::Unreadable;
        result.reason = not_regular_reason(st.st_mode);
        return result;
    }
    SaveLock lock(loc.folder(), loc.name());
    const SaveLock::State locked = lock.acquire(10000, waiting);
    if (locked == SaveLock::State::Busy || locked == SaveLock::State::Failed) {
        if (locked == SaveLock::State::Failed
            && ::fstatat(loc.folder(), loc.name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            *again = true;
        result.status = locked == SaveLock::State::Busy ? ChangeStatus::Busy : ChangeStatus::WriteFailed;
        result.reason = lock.reason();
        return result;
    }
    if (locked == SaveLock::State::Held)
        remove_leftovers(loc.folder(), loc.name(), !lock.on_lock_file());

    struct stat read { };
    const LoadResult before = load_lines_at(table, loc.folder(), loc.name(), &read, had_file);
    if (locked == SaveLock::State::NoFile && before.status != LoadStatus::Missing) {
        *again = true;
        result.status = ChangeStatus::WriteFailed;
        result.reason = changed_reason();
        return result;
    }
    if (!before.ok()) {
        if (::fstatat(loc.folder(), loc.name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            *again = true;
        result.status = ChangeStatus::Unreadable;
        result.reason = before.reason;
        return result;
    }
    if (before.status == LoadStatus::Missing && had_file) {
        result.status = ChangeStatus::Unreadable;
        result.reason = missing_reason(loc.name());
        return result;
    }
    had_file = had_file || before.status == LoadStatus::Loaded;
    if (const std::optional<ForeignEncoding> foreign = foreign_encoding(table.raw_bytes())) {
        result.status = ChangeStatus::Unreadable;
        result.reason = foreign_encoding_message(*foreign, QFile::decodeName(loc.name()));
        return result;
    }

    const Plan plan = planner(table);
    if (plan.refusal)
        return *plan.refusal;
    if (too_large(table, plan)) {
        result.status = ChangeStatus::WriteFailed;
        result.reason = too_large_reason();
        return result;
    }

    // The order of the two files: the version being replaced or removed is
    // appended to the history file and flushed to disk before the data file
    // is renamed into place. A kill before the flush leaves the data file as
    // it was (the version is still there); a kill after it leaves the
    // version in the history, whether or not the rename came. So no moment
    // leaves it in neither file; at worst both hold it, and the history
    // tells of a change that never came. The history's append and flush run
    // on a thread of their own while the new data file is written and
    // flushed beside the old one, which nothing reads yet: the two flushes
    // overlap, and the rename waits for the history's.
    std::optional<HistoryAppend> history;
    std::future<bool> history_written;
    if (!plan.history.isEmpty()) {
        history.emplace(loc.folder(), loc.name(), read);
        history_written = std::async(std::launch::async, [&] { return history->write(plan.history); });
    }
    const auto history_kept = [&]() -> QString {
        if (!history_written.valid())
            return {};
        return history_written.get() ? QString() : history->reason();
    };
    const FileSeen seen = FileSeen::of(read);
    Found found = Found::AsRead;
    // A change in place goes into the table at once, which reads only the
    // records' new lines, and the table is written whole: the read-back
    // then finds the file equal to it and reads no line again, where a load
    // would read every line after the first record changed. The edits go
    // in from the last, so that each one's lines are still where they were.
    std::vector<QByteArray> old_lines(size_t(plan.edits.size()));
    qsizetype spliced_from = plan.edits.size();
    while (spliced_from > 0) {
        const Edit& e = plan.edits[spliced_from - 1];
        const std::span<const quint32> starts = table.raw_starts();
        old_lines[size_t(spliced_from - 1)]
            = table.raw_bytes()
                  .sliced(starts[size_t(e.span.label)], starts[size_t(e.span.end)] - starts[size_t(e.span.label)])
                  .toByteArray();
        if (!table.splice_lines(e.span.label, e.span.end, e.lines))
            break;
        --spliced_from;
    }
    const bool spliced = spliced_from == 0;
    if (!spliced)
        unsplice(table, plan.edits, old_lines, spliced_from);
    // Where the table cannot take the edits and records are added too.
    const QByteArray whole = !spliced && !plan.edits.isEmpty() && !plan.appended.isEmpty() ? compose(table, plan)
                                                                                             : QByteArray();
    const WriteResult written = replace_file(
        loc,
        [&](FileWriter& w) {
            if (!whole.isEmpty())
                w(whole);
            else if (plan.appended.isEmpty() && spliced)
                w(table.raw_bytes());
            else if (plan.appended.isEmpty())
                put_edited(table, plan.edits, w); // every byte but the records' lines, as it lies
            else
                walk_pieces(table, plan.appended, w);
        },
        &seen, &found, [&] { lock.follow(); }, history_kept);
    // Where the rename was never reached, the history's write ends before
    // it is taken back.
    if (history_written.valid())
        history_written.wait();
    if (!written.ok) {
        // Nothing changed in the data file: the history must not say it
        // did, and the table takes back the old lines.
        if (history)
            history->take_back();
        if (spliced)
            unsplice(table, plan.edits, old_lines, 0);
        *again = found == Found::Replaced;
        result.status = found == Found::Vanished ? ChangeStatus::Unreadable : ChangeStatus::WriteFailed;
        result.reason = written.reason;
        return result;
    }
    result.other_names = written.other_names;
    result.not_kept = written.not_kept;
    if (history && !history->not_kept().isEmpty())
        result.not_kept += (result.not_kept.isEmpty() ? QString() : QStringLiteral("\n")) + history->not_kept();
    if (!written.durable) {
        result.status = ChangeStatus::DoneNotDurable;
        result.reason = written.reason;
    }
    LoadResult after = load_lines_at(table, loc.folder(), loc.name(), nullptr, true);
    if (after.status == LoadStatus::Missing) {
        after.status = LoadStatus::Unreadable;
        after.reason = missing_reason(loc.name());
    }
    if (!after.ok()) {
        // The table holds the new bytes already, or still the file as read
        // before the change.
        try {
            if (!whole.isEmpty())
                table.assign(whole);
            else if (spliced && !plan.appended.isEmpty())
                table.assign(compose_file(table, plan.appended));
            else if (!spliced)
                table.assign(compose(table, plan));
        } catch (const std::bad_alloc&) {
            table = LineTable();
        }
        if (result.status == ChangeStatus::Done) {
            result.status = ChangeStatus::DoneNotReadBack;
            result.reason = after.reason;
        }
    }
    return result;
}

ChangeResult run_change(LineTable& table, const Planner& planner, const QString& path,
                        const std::function<void()>& waiting)
{
    bool had_file = table.from_file();
    try {
        ChangeResult result;
        for (int tries = 0; tries < 3; ++tries) {
            bool again = false;
            result = change_once(table, planner, path, had_file, &again, waiting);
            if (!again)
                return result;
        }
        result.status = ChangeStatus::WriteFailed;
        result.reason = changed_reason();
        return result;
    } catch (const std::bad_alloc&) {
        table = LineTable();
        ChangeResult result;
        result.status = ChangeStatus::Unreadable;
        result.reason = describe_out_of_memory();
        (void)load_lines(table, path);
        return result;
    } catch (const std::exception& e) {
        ChangeResult result;
        result.status = ChangeStatus::WriteFailed;
        result.reason = QStringLiteral("予期しないエラーが起きました（%1）").arg(QString::fromLocal8Bit(e.what()));
        return result;
    }
}

ChangeResult outcome(ChangeStatus status)
{
    ChangeResult r;
    r.status = status;
    return r;
}

// The opened record as it stands under the lock, or why it does not.
std::optional<RecordSpan> find_or_refuse(const LineTable& table, const OpenedRecord& opened, Plan& plan)
{
    if (const std::optional<RecordSpan> span = find_opened(table, opened))
        return span;
    if (const std::optional<OpenedRecord> now = open_record(table, opened.name)) {
        ChangeResult r = outcome(ChangeStatus::Changed);
        r.current = now->lines;
        plan.refusal = r;
    } else {
        plan.refusal = outcome(ChangeStatus::Gone);
    }
    return std::nullopt;
}

} // namespace

QByteArray record_lines(const LineTable& table, RecordSpan span)
{
    QByteArray out;
    if (span.label < 0 || span.end > table.line_count())
        return out;
    const std::span<const quint32> starts = table.raw_starts();
    out.reserve(qsizetype(starts[size_t(span.end)] - starts[size_t(span.label)]) + 2);
    for (qsizetype k = span.label; k < span.end; ++k) {
        out += table.raw_line(k);
        out += "\r\n";
    }
    return out;
}

std::optional<OpenedRecord> open_record(const LineTable& table, const QString& name)
{
    std::optional<OpenedRecord> found;
    for_each_named(table, name, [&](qsizetype label) {
        found = OpenedRecord{name, record_lines(table, span_at(table, label)), label};
        return false;
    });
    return found;
}

std::optional<RecordSpan> find_opened(const LineTable& table, const OpenedRecord& opened)
{
    // Of several equal records (older copies may have written some), the
    // one where the user opened it, else the first. Most often it still
    // stands there, and no line of the file needs to be looked at.
    if (opened.label >= 0 && table.tag(opened.label) == LineTag::NameLabel
        && table.line_reads(opened.label + 1, opened.name)) {
        const RecordSpan span = span_at(table, opened.label);
        if (record_lines(table, span) == opened.lines)
            return span;
    }
    std::optional<RecordSpan> found;
    for_each_named(table, opened.name, [&](qsizetype label) {
        const RecordSpan span = span_at(table, label);
        if ((found && label != opened.label) || record_lines(table, span) != opened.lines)
            return true;
        found = span;
        return label != opened.label;
    });
    return found;
}

std::optional<FieldRefusal> refuse_fields(const RecipeFields& f)
{
    using Fault = FieldRefusal::Fault;
    const std::pair<RecipeField, const QString*> fields[] = {
        {RecipeField::Name, &f.name},     {RecipeField::Genre, &f.genre},       {RecipeField::Kind, &f.kind},
        {RecipeField::Method, &f.method}, {RecipeField::Calories, &f.calories},
    };
    for (const auto& [field, text] : fields)
        if (field != RecipeField::Calories && text->isEmpty())
            return FieldRefusal{Fault::Empty, field};
    for (const auto& [field, text] : fields)
        if (text->contains(QLatin1Char('\r')) || text->contains(QLatin1Char('\n')) || is_reserved(*text))
            return FieldRefusal{Fault::Structure, field};
    QString body = f.body;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    for (const QStringView line : QStringView(body).split(QLatin1Char('\r')))
        if (is_reserved(line))
            return FieldRefusal{Fault::Structure, RecipeField::Body};
    if (const std::optional<UnencodableChar> bad = find_unencodable(f))
        return FieldRefusal{Fault::Unencodable, bad->field};
    return std::nullopt;
}

ChangeResult correct_record(LineTable& table, const OpenedRecord& opened, const RecipeFields& fields,
                            const QString& path, const std::function<void()>& waiting)
{
    if (const std::optional<FieldRefusal> refusal = refuse_fields(fields)) {
        ChangeResult r = outcome(ChangeStatus::Refused);
        r.refusal = refusal;
        return r;
    }
    const std::optional<QByteArray> record = encode_record(fields);
    if (!record)
        return outcome(ChangeStatus::Refused);
    // Compared as it will read back: "波〜" is stored as "波～".
    const QString stored_name = cp932_reading_text(fields.name);
    const QByteArray name_bytes = cp932_encode(fields.name).bytes;
    const QDateTime now = QDateTime::currentDateTime();
    return run_change(
        table,
        [&](const LineTable& t) {
            Plan plan;
            const std::optional<RecordSpan> span = find_or_refuse(t, opened, plan);
            if (!span)
                return plan;
            if (stands_outside(t, stored_name, *span)) {
                plan.refusal = outcome(ChangeStatus::Duplicate);
                return plan;
            }
            plan.edits = {Edit{*span, *record}};
            plan.history = history_entry(HistoryAction::Corrected, now, opened.lines, name_bytes);
            return plan;
        },
        path, waiting);
}

ChangeResult delete_record(LineTable& table, const OpenedRecord& opened, const QString& path,
                           const std::function<void()>& waiting)
{
    const QDateTime now = QDateTime::currentDateTime();
    return run_change(
        table,
        [&](const LineTable& t) {
            Plan plan;
            const std::optional<RecordSpan> span = find_or_refuse(t, opened, plan);
            if (!span)
                return plan;
            plan.edits = {Edit{*span, {}}};
            plan.history = history_entry(HistoryAction::Deleted, now, opened.lines);
            return plan;
        },
        path, waiting);
}

ChangeResult restore_version(LineTable& table, QByteArrayView version, const OpenedRecord* current,
                             const QString& path, const std::function<void()>& waiting)
{
    static const QByteArray label = cp932_encode(vocabulary::name_label).bytes + "\r\n";
    // Only a record's lines come back: the label first, every line ended.
    if (!version.startsWith(label) || !version.endsWith("\r\n")) {
        ChangeResult r = outcome(ChangeStatus::Refused);
        r.reason = QStringLiteral("履歴のこの版はレシピの形をしていないため、戻せません。");
        return r;
    }
    const QString name = name_of(version);
    const QByteArray name_bytes = name_bytes_of(version);
    const QByteArray lines = version.toByteArray();
    const QDateTime now = QDateTime::currentDateTime();
    return run_change(
        table,
        [&](const LineTable& t) {
            Plan plan;
            RecordSpan span;
            if (current) {
                const std::optional<RecordSpan> found = find_or_refuse(t, *current, plan);
                if (!found)
                    return plan;
                span = *found;
            }
            if (stands_outside(t, name, span)) {
                plan.refusal = outcome(ChangeStatus::Duplicate);
                return plan;
            }
            if (current)
                plan.edits = {Edit{span, lines}};
            else
                plan.appended = lines;
            // What the restore replaces is kept, so the restore can be undone.
            if (current)
                plan.history = history_entry(HistoryAction::Restored, now, current->lines, name_bytes);
            return plan;
        },
        path, waiting);
}

ChangeResult change_records(LineTable& table, const QList<RecordCorrection>& corrections,
                            const QList<RecipeFields>& additions, const QString& path,
                            const std::function<void()>& waiting)
{
    const qsizetype count = corrections.size() + additions.size();
    auto fields_of = [&](qsizetype i) -> const RecipeFields& {
        return i < corrections.size() ? corrections[i].fields : additions[i - corrections.size()];
    };
    auto refused = [](ChangeStatus status, qsizetype item) {
        ChangeResult r = outcome(status);
        r.item = item;
        return r;
    };
    std::vector<QByteArray> records(static_cast<size_t>(count));
    QStringList stored_names;
    QList<QByteArray> name_bytes;
    for (qsizetype i = 0; i < count; ++i) {
        const RecipeFields& f = fields_of(i);
        const std::optional<FieldRefusal> refusal = refuse_fields(f);
        const std::optional<QByteArray> record = refusal ? std::nullopt : encode_record(f);
        if (!record) {
            ChangeResult r = refused(ChangeStatus::Refused, i);
            r.refusal = refusal;
            return r;
        }
        records[size_t(i)] = *record;
        stored_names << cp932_reading_text(f.name);
        name_bytes << cp932_encode(f.name).bytes;
    }
    const QDateTime now = QDateTime::currentDateTime();
    return run_change(
        table,
        [&](const LineTable& t) {
            Plan plan;
            std::vector<std::pair<RecordSpan, qsizetype>> spans; // and the correction's index
            for (qsizetype i = 0; i < corrections.size(); ++i) {
                const std::optional<RecordSpan> span = find_or_refuse(t, corrections[i].opened, plan);
                if (!span) {
                    plan.refusal->item = i;
                    return plan;
                }
                spans.emplace_back(*span, i);
            }
            std::sort(spans.begin(), spans.end(),
                      [](const auto& a, const auto& b) { return a.first.label < b.first.label; });
            // One record corrected twice is one name twice in the batch.
            for (size_t j = 1; j < spans.size(); ++j)
                if (spans[j].first.label < spans[j - 1].first.end) {
                    plan.refusal = refused(ChangeStatus::Duplicate, qMax(spans[j].second, spans[j - 1].second));
                    return plan;
                }
            QSet<QString> seen;
            for (qsizetype i = 0; i < count; ++i) {
                const RecordSpan own = i < corrections.size()
                    ? std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.second == i; })->first
                    : RecordSpan{};
                if (seen.contains(stored_names[i]) || stands_outside(t, stored_names[i], own)) {
                    plan.refusal = refused(ChangeStatus::Duplicate, i);
                    return plan;
                }
                seen.insert(stored_names[i]);
            }
            for (const auto& [span, i] : spans) {
                plan.edits.append(Edit{span, records[size_t(i)]});
                plan.history += history_entry(HistoryAction::Corrected, now, corrections[i].opened.lines,
                                              name_bytes[i]);
            }
            for (qsizetype i = corrections.size(); i < count; ++i)
                plan.appended += records[size_t(i)];
            return plan;
        },
        path, waiting);
}
