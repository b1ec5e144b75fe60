// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/whole_entries.h"

#include <QFontMetrics>
#include <QListView>

#include <algorithm>
#include <vector>

int widest_text_width(const QStringList& texts, const QFontMetrics& fm)
{
    std::vector<qint16> advance(0x10000, -1);
    std::vector<int> estimate(size_t(texts.size()));
    int best = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        int sum = 0;
        for (const QChar c : texts[i]) {
            qint16& a = advance[c.unicode()];
            if (a < 0)
                a = qint16(qBound(0, fm.horizontalAdvance(c), 0x7FFF));
            sum += a;
        }
        estimate[size_t(i)] = sum;
        best = std::max(best, sum);
    }
    // Shaping (kerning, surrogate pairs, combining marks) can make a whole
    // text differ a little from its characters' sum: measure the texts at
    // the top whole, and never go below the largest sum.
    std::vector<qsizetype> top(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        top[size_t(i)] = i;
    const size_t kMeasured = std::min<size_t>(top.size(), 32);
    std::partial_sort(top.begin(), top.begin() + qsizetype(kMeasured), top.end(),
                      [&](qsizetype a, qsizetype b) { return estimate[size_t(a)] > estimate[size_t(b)]; });
    int widest = best;
    for (size_t k = 0; k < kMeasured; ++k)
        widest = std::max(widest, fm.horizontalAdvance(texts[top[k]]));
    return widest;
}

QSize WholeEntriesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // What the style adds around the text (margins, focus frame) stays.
    const int own_text = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    size.setWidth(std::max(size.width(), size.width() - own_text + text_width_));
    return size;
}

WholeEntriesDelegate* show_entries_whole(QListView* list)
{
    auto* delegate = new WholeEntriesDelegate(list);
    list->setItemDelegate(delegate);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return delegate;
}
