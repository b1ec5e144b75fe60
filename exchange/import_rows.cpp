// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/import_rows.h"

#include "core/save_checks.h"
#include "core/cp932_lookalikes.h"
#include "store/parallel.h"
#include "store/cp932.h"
#include "store/vocabulary.h"

#include <QSet>

#include <vector>

namespace {

// A body by its headings: each heading with the lines under it.
struct BodySection {
    QString heading;
    QStringList lines;
};

QList<BodySection> sections_of(const QString& body)
{
    QList<BodySection> out;
    for (const QString& line : body.split(QStringLiteral("\r\n"))) {
        if (std::find(vocabulary::body_headings.begin(), vocabulary::body_headings.end(), line)
            != vocabulary::body_headings.end())
            out.append({line, {}});
        else if (!out.isEmpty() && !line.isEmpty())
            out.last().lines << line;
    }
    return out;
}

QString body_of(const QList<BodySection>& sections)
{
    QStringList lines;
    for (const BodySection& s : sections) {
        if (!lines.isEmpty())
            lines << QString();
        lines << s.heading;
        lines += s.lines;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The lines of ingredients and steps: none makes a near-empty recipe.
qsizetype substance(const QList<BodySection>& sections)
{
    qsizetype n = 0;
    for (const BodySection& s : sections)
        if (s.heading == vocabulary::body_headings[1] || s.heading == vocabulary::body_headings[2])
            n += s.lines.size();
    return n;
}

// Some pages hold the same recipe twice under one name, once whole and
// once near empty (no ingredients, no steps). The near-empty one is not
// a recipe of its own: what it has that the whole one lacks (a yield, a
// memo, the calories) joins the whole one, and the row says so.
void fold_near_empty(QList<ImportRow>& rows)
{
    QHash<std::pair<QString, QString>, qsizetype> first; // (source, name) -> row
    QList<bool> drop(rows.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto key = std::make_pair(rows[i].source, rows[i].fields.name.trimmed());
        const auto seen = first.constFind(key);
        if (seen == first.constEnd()) {
            first.insert(key, i);
            continue;
        }
        const qsizetype j = *seen;
        QList<BodySection> a = sections_of(rows[j].fields.body);
        QList<BodySection> b = sections_of(rows[i].fields.body);
        const bool a_empty = substance(a) == 0;
        const bool b_empty = substance(b) == 0;
        if (a_empty == b_empty)
            continue; // two whole recipes, or two empty ones: the checks say
        const qsizetype keep = a_empty ? i : j;
        const qsizetype gone = a_empty ? j : i;
        QList<BodySection>& whole = a_empty ? b : a;
        const QList<BodySection>& empty = a_empty ? a : b;
        RecipeFields& f = rows[keep].fields;
        const RecipeFields& e = rows[gone].fields;
        QStringList joined;
        if (f.calories.isEmpty() && !e.calories.isEmpty()) {
            f.calories = e.calories;
            joined << QStringLiteral("カロリー");
        }
        for (const BodySection& s : empty) {
            if (s.lines.isEmpty())
                continue;
            auto has = std::find_if(whole.begin(), whole.end(),
                                    [&](const BodySection& w) { return w.heading == s.heading; });
            if (has == whole.end()) {
                // In the order of the headings, as a record has them.
                const auto rank = [](const QString& h) {
                    return std::find(vocabulary::body_headings.begin(), vocabulary::body_headings.end(), h)
                        - vocabulary::body_headings.begin();
                };
                auto at = std::find_if(whole.begin(), whole.end(),
                                       [&](const BodySection& w) { return rank(w.heading) > rank(s.heading); });
                whole.insert(at, s);
            } else if (has->lines.isEmpty()) {
                has->lines = s.lines;
            } else {
                continue;
            }
            joined << s.heading;
        }
        if (!joined.isEmpty())
            f.body = body_of(whole);
        const QString why = QStringLiteral("同じ料理名で材料も作り方もないレシピが同じファイルにもう1つあったため、");
        rows[keep].note += why
            + (joined.isEmpty() ? QStringLiteral("内容のあるこちらだけを追加します")
                                : QStringLiteral("その%1をこちらに合わせて1品として追加します")
                                      .arg(joined.join(QStringLiteral("・"))));
        drop[gone] = true;
        first[key] = keep;
    }
    QList<ImportRow> kept;
    kept.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!drop[i])
            kept.append(std::move(rows[i]));
    rows = std::move(kept);
}

} // namespace

QList<ImportRow> rows_of(const QList<ImportedRecipe>& recipes)
{
    QList<ImportRow> rows;
    rows.reserve(recipes.size());
    for (const ImportedRecipe& r : recipes)
        rows.append({r.fields, r.source, true, r.note});
    fold_near_empty(rows);
    return rows;
}

RecipeFields fields_to_save(const RecipeFields& f, bool replace_unencodable)
{
    // What the file reads back: the JIS forms in their Microsoft forms, so
    // the fields saved are the fields shown again after a reload.
    auto ready = [&](const QString& t) {
        const QString mapped = map_cp932_lookalikes(t);
        return replace_unencodable ? replace_unencodable_text(mapped) : mapped;
    };
    return {ready(f.name), ready(f.genre), ready(f.kind), ready(f.method), ready(f.calories), ready(f.body)};
}

ImportChecker::InFile ImportChecker::in_file(const QString& name)
{
    const auto it = in_file_.constFind(name);
    if (it != in_file_.cend())
        return *it;
    InFile found = InFile::No;
    for (qsizetype k = table_.find_line(name); k >= 0 && k < table_.line_count(); k = table_.find_line(name, k + 1)) {
        found = InFile::Line;
        if (table_.tag(k - 1) == LineTag::NameLabel) {
            found = InFile::Record;
            break;
        }
    }
    in_file_.insert(name, found);
    return found;
}

const std::optional<OpenedRecord>& ImportChecker::opened(const QString& name)
{
    auto it = opened_.find(name);
    if (it == opened_.end())
        it = opened_.insert(name, open_record(table_, name));
    return *it;
}

QList<RowCheck> ImportChecker::check(const QList<ImportRow>& rows, bool replace_unencodable)
{
    // What each row says of itself is worked out on every core; the file
    // and the rows before it are asked afterwards, in order.
    struct Own {
        QString before; // a reason that comes before the name's lookups
        QString after; // one that comes after them
        QString key; // the name as the file reads it back
    };
    QList<RowCheck> checks(rows.size());
    RowCheck* const out = checks.data();
    std::vector<Own> own(size_t(rows.size()));
    parallel_slices(rows.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const ImportRow& row = rows[i];
            RowCheck& c = out[i];
            Own& o = own[size_t(i)];
            const RecipeFields& shown = row.fields;
            // Mapped once; the code page is asked only about fields it cannot hold.
            const RecipeFields mapped = fields_to_save(shown, false);
            if (find_unencodable(mapped))
                for (const QString* t :
                     {&mapped.name, &mapped.genre, &mapped.kind, &mapped.method, &mapped.calories, &mapped.body})
                    for (const char32_t ch : unencodable_chars(*t))
                        if (!c.unencodable.contains(ch))
                            c.unencodable.append(ch);
            const RecipeFields f
                = replace_unencodable && !c.unencodable.isEmpty() ? fields_to_save(shown, true) : mapped;
            if (!row.ticked)
                o.before = QStringLiteral("チェックを外しました");
            else if (f.name.trimmed().isEmpty())
                o.before = QStringLiteral("料理名がありません");
            else if (f.name.contains(u'\n') || f.name.contains(u'\r'))
                o.before = QStringLiteral("料理名に改行があります");
            else if (f.name.size() > kMaxImportedName)
                o.before = QStringLiteral("料理名が長すぎます（%1文字まで）").arg(kMaxImportedName);
            else if (!c.unencodable.isEmpty() && !replace_unencodable)
                o.before = QStringLiteral("保存できない文字があります：%1").arg(shown_chars(c.unencodable));
            if (!o.before.isEmpty())
                continue;
            o.key = cp932_reading_text(f.name);
            if (const std::optional<QString> refusal = empty_field_refusal(f))
                o.after = *refusal;
            else if (const std::optional<QString> refusal = record_structure_refusal(f))
                o.after = *refusal;
        }
    });
    QSet<QString> claimed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        RowCheck& c = checks[i];
        const Own& o = own[size_t(i)];
        const InFile where = o.before.isEmpty() ? in_file(o.key) : InFile::No;
        const bool stored = where != InFile::No;
        // Only a record of that name can be replaced; a name that is some
        // other line of the file stays refused, as the save would refuse it.
        c.may_replace = where == InFile::Record;
        if (!o.before.isEmpty())
            c.reason = o.before;
        else if (stored && !(c.may_replace && rows[i].replace))
            c.reason = QStringLiteral("同じ料理名がデータファイルにあります");
        else if (claimed.contains(o.key))
            c.reason = QStringLiteral("同じ料理名が取り込むレシピの中にあります");
        else
            c.reason = o.after;
        if (c.reason.isEmpty()) {
            // Opened only when chosen: the record's lines are copied.
            if (stored)
                c.replaces = opened(o.key);
            else
                c.will_add = true;
            claimed.insert(o.key);
        }
    }
    return checks;
}

QList<RecipeFields> batch_to_save(const QList<ImportRow>& rows, const QList<RowCheck>& checks, bool replace_unencodable)
{
    std::vector<qsizetype> added;
    for (qsizetype i = 0; i < rows.size() && i < checks.size(); ++i)
        if (checks[i].will_add)
            added.push_back(i);
    QList<RecipeFields> batch(qsizetype(added.size()));
    RecipeFields* const out = batch.data();
    parallel_slices(batch.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k)
            out[k] = fields_to_save(rows[added[size_t(k)]].fields, replace_unencodable);
    });
    return batch;
}

QList<RecordCorrection> corrections_to_save(const QList<ImportRow>& rows, const QList<RowCheck>& checks,
                                            bool replace_unencodable)
{
    QList<RecordCorrection> out;
    for (qsizetype i = 0; i < rows.size() && i < checks.size(); ++i)
        if (checks[i].replaces)
            out.append({*checks[i].replaces, fields_to_save(rows[i].fields, replace_unencodable)});
    return out;
}

QString replacing_text(const QString& name)
{
    return QStringLiteral("保存済みの『%1』を置き換えます（元の版は履歴に残ります）").arg(name);
}

QString shown_chars(const QList<char32_t>& chars)
{
    QStringList shown;
    for (const char32_t c : chars) {
        const QString one = QString::fromUcs4(&c, 1);
        const bool visible = QChar::isPrint(c) && !QChar::isSpace(c) && QChar::category(c) != QChar::Mark_NonSpacing;
        shown << (visible ? one + QStringLiteral("（U+%1）").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper()
                          : QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
    }
    return shown.join(u' ');
}
