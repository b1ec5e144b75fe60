// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/dish_list.h"

#include "controls/whole_entries.h"

#include <QAbstractListModel>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QMimeData>

namespace {

// A flat model over the names as they are: one row per string, no columns or children, and each
// valid row may be dragged.
class TextsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A full reset rather than row inserts, so attached views drop their selection and current
    // index along with the old rows.
    void set_texts(const QStringList& texts)
    {
        beginResetModel();
        texts_ = texts;
        endResetModel();
    }
    const QStringList& texts() const { return texts_; }

    // A valid parent means a row asking for children, and a flat list has none.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(texts_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An index left over from before a reset may point past the end; it and every role but the
        // display role get an empty value.
        if (!index.isValid() || index.row() >= texts_.size() || role != Qt::DisplayRole)
            return {};
        return texts_.at(index.row());
    }
    // A dish dragged out (to the 献立 window) goes as its name, plain text.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    // Several dragged rows travel as one text, one name per line; indexes out of range are
    // skipped, and the drag takes the new object.
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QStringList names;
        for (const QModelIndex& i : indexes)
            if (i.isValid() && i.row() < texts_.size())
                names.append(texts_.at(i.row()));
        auto* data = new QMimeData;
        data->setText(names.join(QLatin1Char('\n')));
        return data;
    }

private:
    QStringList texts_;
};

} // namespace

// The model is a child of the view and goes with it.
DishList::DishList(QWidget* parent) : QListView(parent), model_(new TextsModel(this))
{
    setModel(model_);
    setDragEnabled(true);
    // Drag only, as a copy: the list gives names away and never takes a drop.
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    delegate_ = show_entries_whole(this);
    // Connected after setModel, because setModel gives the view the selection model this connects
    // to.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DishList::selection_changed);
}

void DishList::set_texts(const QStringList& texts)
{
    // The width comes from the new texts in this view's font and is set before the rows change.
    delegate_->set_text_width(widest_text_width(texts, fontMetrics()));
    // The cast holds because model_ is only ever the TextsModel made in the constructor.
    static_cast<TextsModel*>(model_)->set_texts(texts);
}

const QStringList& DishList::texts() const { return static_cast<const TextsModel*>(model_)->texts(); }

int DishList::count() const { return int(texts().size()); }

// A row out of range, negative included, reads as empty.
QString DishList::text(int row) const { return row >= 0 && row < count() ? texts().at(row) : QString(); }

QString DishList::selected_text() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Only the first selected row counts.
    return rows.isEmpty() ? QString() : text(rows.first().row());
}

QString DishList::current_text() const { return currentIndex().isValid() ? text(currentIndex().row()) : QString(); }

int DishList::row_of(const QString& text) const { return int(texts().indexOf(text)); }

QRect DishList::row_rect(int row) const { return visualRect(model_->index(row, 0)); }

void DishList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Focused by the keyboard or with its window, the view marks a row with
    // the focus frame; that row is also chosen, so Enter and "レシピ表示"
    // open the dish the user sees marked. A click chooses for itself.
    if (event->reason() != Qt::MouseFocusReason && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}
