// SPDX-License-Identifier: GPL-3.0-or-later
// A list box whose entries are all shown whole: every row is as wide as the
// widest entry, so the horizontal scroll bar reaches the end of the longest
// name and nothing is cut or elided.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QFontMetrics;
class QListView;

// The width of the widest of texts in fm's font. Sums cached per-character
// advances for every text and measures only those near the top whole, so a
// listing of 100,000 names costs a few milliseconds.
int widest_text_width(const QStringList& texts, const QFontMetrics& fm);

// Rows keep uniform sizes (measuring every row's own size made a listing of
// 10,000 dishes cost about 100 ms); this delegate makes that one size as wide
// as the widest entry.
class WholeEntriesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void set_text_width(int width) { text_width_ = width; }

private:
    int text_width_ = 0;
};

// Installs the delegate on list (uniform row sizes, no eliding).
WholeEntriesDelegate* show_entries_whole(QListView* list);
