// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's list of dish names: a list view over the names as they
// are, one row a string shared with the listing that made it. A list of item
// objects (one allocation and a copy of the text per row) cost 60 ms and
// 19 MB for 100,000 dishes; this costs a list of strings.
#pragma once

#include <QListView>
#include <QStringList>

class QAbstractListModel;
class WholeEntriesDelegate;

class DishList : public QListView {
    Q_OBJECT
public:
    explicit DishList(QWidget* parent = nullptr);

    // Replaces the rows with texts, every one shown whole (rows as wide as
    // the widest, with a horizontal scroll bar). Selection and current row
    // are emptied.
    void set_texts(const QStringList& texts);
    const QStringList& texts() const;
    int count() const;
    QString text(int row) const;
    // The selected row's text; empty when no row is selected.
    QString selected_text() const;
    // The current (focused) row's text; empty when there is none.
    QString current_text() const;
    // The first row reading exactly text, -1 when none does.
    int row_of(const QString& text) const;
    // Where a row lies in the viewport.
    QRect row_rect(int row) const;

signals:
    // The selection changed by the user or the program (not by set_texts).
    void selection_changed();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QAbstractListModel* model_;
    WholeEntriesDelegate* delegate_;
};
