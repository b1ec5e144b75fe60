// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cookbook.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// The genre vocabulary in the order the contents' genre headings take, built once on first call
// and shared by every later call.
const QStringList& genres()
{
    static const QStringList g = {QStringLiteral("和食"), QStringLiteral("洋食"), QStringLiteral("中華"),
                                  QStringLiteral("その他")};
    return g;
}

// The kind vocabulary, the order for kind headings within each genre; built once like genres().
const QStringList& kinds()
{
    static const QStringList k
        = {QStringLiteral("ご飯類"),   QStringLiteral("魚貝料理"),   QStringLiteral("肉料理"),
           QStringLiteral("野菜料理"), QStringLiteral("めん類"),     QStringLiteral("スープ類"),
           QStringLiteral("たまご料理"), QStringLiteral("デザート"), QStringLiteral("その他")};
    return k;
}

// Values in the vocabulary's order, then the others as they first come.
QStringList ordered_values(const QStringList& seen, const QStringList& vocabulary)
{
    // Vocabulary members come first, and only those seen; then the rest in first-seen order. For
    // example, seen {"X", "中華", "和食"} gives {"和食", "中華", "X"}.
    QStringList out;
    for (const QString& v : vocabulary)
        if (seen.contains(v))
            out << v;
    for (const QString& v : seen)
        if (!out.contains(v))
            out << v;
    return out;
}

// A heading for an empty field still has to be seen.
QString heading_text(const QString& value) { return value.isEmpty() ? QStringLiteral("（空欄）") : value; }

// A family counts as narrowed when its caption is anything but the family's all-values caption.
bool narrowed(const QString& value, const QString& all) { return value != all; }
} // namespace

QString listing_caption(const ListingSource& s)
{
    // Every case that breaks out of the switch falls to "全表示": Everything, Filters left at the
    // default state, and Keywords with no words.
    switch (s.kind) {
    case ListingSource::Kind::Everything: break;
    case ListingSource::Kind::Filters:
        if (s.filter == FilterState())
            break;
        return s.filter.cur_genre + QStringLiteral("・") + s.filter.cur_kind + QStringLiteral("・")
            + s.filter.cur_method;
    case ListingSource::Kind::Calories:
        // The bounds are only trimmed, not checked, so empty bounds still give "カロリー 〜".
        return QStringLiteral("カロリー ") + s.low.trimmed() + QStringLiteral("〜") + s.high.trimmed();
    case ListingSource::Kind::Keywords: {
        // The words as the search takes them: split at any blank.
        static const QRegularExpression blanks(QStringLiteral("[ \\x{3000}]+"));
        const QStringList words = s.words.split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            break;
        return QStringLiteral("キーワード：") + words.join(QLatin1Char(' '));
    }
    }
    return QStringLiteral("全表示");
}

QList<ContentsRow> contents_rows(const QList<ContentsDish>& dishes, const ListingSource& source)
{
    // Headings for a family are dropped only when the listing came from the filters and that
    // family is narrowed. For example, genre 和食 with kind still at all gives kind headings but no
    // genre headings.
    const bool filters = source.kind == ListingSource::Kind::Filters;
    const bool by_genre = !(filters && narrowed(source.filter.cur_genre, FilterState().cur_genre));
    const bool by_kind = !(filters && narrowed(source.filter.cur_kind, FilterState().cur_kind));

    QStringList seen_genres;
    for (const ContentsDish& d : dishes)
        if (!seen_genres.contains(d.genre))
            seen_genres << d.genre;
    // Without genre headings, one empty-string group stands for all dishes, so the loop below runs
    // once and no heading is added.
    const QStringList genre_order = by_genre ? ordered_values(seen_genres, genres()) : QStringList{QString()};

    QList<ContentsRow> rows;
    for (const QString& genre : genre_order) {
        QList<int> in_genre;
        // Indices into dishes, kept in the book's order, so dishes under a heading keep that
        // order.
        for (int i = 0; i < dishes.size(); ++i)
            if (!by_genre || dishes[i].genre == genre)
                in_genre << i;
        if (by_genre)
            rows.append({ContentsRow::Level::Genre, heading_text(genre)});
        QStringList seen_kinds;
        for (const int i : in_genre)
            if (!seen_kinds.contains(dishes[i].kind))
                seen_kinds << dishes[i].kind;
        const QStringList kind_order = by_kind ? ordered_values(seen_kinds, kinds()) : QStringList{QString()};
        for (const QString& kind : kind_order) {
            if (by_kind)
                rows.append({ContentsRow::Level::Kind, heading_text(kind)});
            for (const int i : in_genre)
                if (!by_kind || dishes[i].kind == kind)
                    rows.append({ContentsRow::Level::Dish, dishes[i].name, dishes[i].page, i});
        }
    }
    return rows;
}
