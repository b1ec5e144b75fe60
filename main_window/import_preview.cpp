// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window/import_preview.h"

#include "controls/on_screen.h"

#include "store/vocabulary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <span>

namespace {

// The categories are chosen from the program's words, never typed.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList choices, QObject* parent) : QStyledItemDelegate(parent), choices_(std::move(choices)) { }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItems(choices_);
        // A choice is taken as soon as it is made.
        connect(box, &QComboBox::activated, this, [this, box] {
            // commitData is a non-const signal while createEditor is const, hence the cast.
            // Committing on activation writes the word to the item at once, which fires
            // itemChanged and reaches take_edit.
            emit const_cast<ChoiceDelegate*>(this)->commitData(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // On this non-editable box, a cell text that is not one of the words leaves the current
        // item unchanged.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
    // Never narrower than its longest word needs, whatever the column.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // The base class fits the editor to the cell; a narrower result is widened to the box's
        // size hint.
        if (editor->width() < editor->sizeHint().width())
            editor->resize(editor->sizeHint().width(), editor->height());
    }
    // The width the editor needs to show every word whole, in the view's font.
    int editor_width(QWidget* view) const
    {
        // This temporary box is a child of the view, so it measures in the view's font; it is
        // destroyed on return.
        QComboBox box(view);
        box.addItems(choices_);
        return box.sizeHint().width();
    }

private:
    QStringList choices_;
};

// Each vocabulary view is copied into a QString for the combo box items.
template <size_t N> QStringList words(const std::array<QStringView, N>& vocab)
{
    QStringList out;
    for (const QStringView w : vocab)
        out << w.toString();
    return out;
}

// Only the five editable columns map to a field. For the others it returns nullptr, which
// take_edit uses to ignore them.
QString* field(RecipeFields& f, int column)
{
    switch (column) {
    case ImportPreview::Name: return &f.name;
    case ImportPreview::Genre: return &f.genre;
    case ImportPreview::Kind: return &f.kind;
    case ImportPreview::Method: return &f.method;
    case ImportPreview::Calories: return &f.calories;
    default: return nullptr;
    }
}

} // namespace

ImportPreview::ImportPreview(const LineTable& table, QList<ImportRow> rows, const QStringList& problems,
                             QWidget* parent)
    : QDialog(parent), checker_(table), rows_(std::move(rows)), table_(new QTableWidget(this)),
      summary_(new QLabel(this)), replace_(new QCheckBox(this)), add_(nullptr)
{
    setObjectName(QStringLiteral("importPreview"));
    setWindowTitle(QStringLiteral("レシピの取り込み"));
    auto* layout = new QVBoxLayout(this);

    auto* intro
        = new QLabel(QStringLiteral("取り込むレシピを確かめてください。料理名・ジャンル・種別・調理法・カロリーは"
                                    "ダブルクリックか F2 キーで変えられます。チェックを外したレシピは追加しません"
                                    "（Space キーでチェックを付け外しします）。データファイルにある料理名のレシピは、"
                                    "「置き換え」にチェックを付けると保存済みのレシピと置き換えます（元の版は履歴に"
                                    "残ります）。Tab キーで表から次へ移ります。"),
                     this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // Unread files are listed only when there are any; as plain text, file names are never read as
    // markup.
    if (!problems.isEmpty()) {
        auto* unread = new QLabel(QStringLiteral("読み込めなかったファイル：\n") + problems.join(u'\n'), this);
        unread->setObjectName(QStringLiteral("unreadFiles"));
        // Plain text keeps any '<' in a file name from being taken as rich text.
        unread->setTextFormat(Qt::PlainText);
        unread->setWordWrap(true);
        layout->addWidget(unread);
    }

    table_->setObjectName(QStringLiteral("previewTable"));
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("追加"), QStringLiteral("置き換え"), QStringLiteral("料理名"),
                                       QStringLiteral("ジャンル"), QStringLiteral("種別"), QStringLiteral("調理法"),
                                       QStringLiteral("カロリー"), QStringLiteral("取り込み元"),
                                       QStringLiteral("追加しない理由")});
    // The delegates are owned by table_. The raw pointers are kept so their editor widths can size
    // the columns further down.
    const std::pair<int, ChoiceDelegate*> choices[] = {
        {Genre, new ChoiceDelegate(words(vocabulary::genres), table_)},
        {Kind, new ChoiceDelegate(words(vocabulary::kinds), table_)},
        {Method, new ChoiceDelegate(words(vocabulary::methods), table_)},
    };
    for (const auto& [column, delegate] : choices)
        table_->setItemDelegateForColumn(column, delegate);
    // F2 comes in as EditKeyPressed.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->setWordWrap(false);
    // Tab leaves the table, as everywhere else; the arrows move between cells.
    table_->setTabKeyNavigation(false);
    // The filter handles Ctrl+Tab and Space; see eventFilter.
    table_->installEventFilter(this);
    table_->setAccessibleName(QStringLiteral("取り込むレシピ"));
    layout->addWidget(table_, 1);

    replace_->setObjectName(QStringLiteral("replaceUnencodable"));
    // The mark is named too: at the window's size it reads as "＝".
    replace_->setText(QStringLiteral("保存できない文字を「〓」（ゲタ記号）に置き換えて追加する(&R)"));
    layout->addWidget(replace_);
    summary_->setObjectName(QStringLiteral("previewSummary"));
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(this);
    add_ = buttons->addButton(QStringLiteral("追加(&A)"), QDialogButtonBox::AcceptRole);
    add_->setObjectName(QStringLiteral("addButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(table_, &QTableWidget::itemChanged, this, &ImportPreview::take_edit);
    connect(replace_, &QCheckBox::toggled, this, &ImportPreview::recheck);

    // The first check passes false because the replace box is still unchecked.
    checks_ = checker_.check(rows_, false);
    bool any_unencodable = false;
    for (const RowCheck& c : checks_)
        any_unencodable |= !c.unencodable.isEmpty();
    // The box is offered only if some row has characters that can't be stored.
    replace_->setVisible(any_unencodable);
    // The table is filled before sizing, so the columns fit real contents.
    fill();

    table_->resizeColumnsToContents();
    // Long names and reasons are cut at a readable width; the whole text
    // is in the tooltip.
    for (const int c : {int(Name), int(Source), int(Reason)})
        table_->setColumnWidth(c, qMin(table_->columnWidth(c), 260));
    for (const auto& [column, delegate] : choices)
        table_->setColumnWidth(column, qMax(table_->columnWidth(column), delegate->editor_width(table_->viewport())));
    table_->horizontalHeader()->setStretchLastSection(true);
    resize(960, 520);
    // On a small screen or at a large scale it is made to fit.
    keep_on_screen(this);
}

// A hidden box never counts, whatever its check state.
bool ImportPreview::replace_unencodable() const { return !replace_->isHidden() && replace_->isChecked(); }

QList<RecipeFields> ImportPreview::batch() const { return batch_to_save(rows_, checks_, replace_unencodable()); }

QList<RecordCorrection> ImportPreview::corrections() const
{
    return corrections_to_save(rows_, checks_, replace_unencodable());
}

qsizetype ImportPreview::will_replace() const
{
    qsizetype n = 0;
    for (const RowCheck& c : checks_)
        n += c.replaces.has_value();
    return n;
}

qsizetype ImportPreview::will_add() const
{
    qsizetype n = 0;
    for (const RowCheck& c : checks_)
        n += c.will_add;
    return n;
}

void ImportPreview::fill()
{
    // Setting items below fires itemChanged. The flag makes take_edit ignore those changes, so
    // fill does not trigger recheck again and loop.
    filling_ = true;
    table_->setUpdatesEnabled(false);
    // Items are created only when the row count differs, which is the first fill. After that the
    // same items are reused and only updated.
    if (table_->rowCount() != rows_.size()) {
        table_->setRowCount(int(rows_.size()));
        for (int r = 0; r < int(rows_.size()); ++r) {
            auto* add = new QTableWidgetItem;
            // The Add cell is only a tick; its text is never edited.
            add->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            table_->setItem(r, Add, add);
            auto* replace = new QTableWidgetItem;
            table_->setItem(r, Replace, replace);
            for (const int c : {int(Name), int(Genre), int(Kind), int(Method), int(Calories)}) {
                auto* item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                table_->setItem(r, c, item);
            }
            for (const int c : {int(Source), int(Reason)}) {
                auto* item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                table_->setItem(r, c, item);
            }
        }
    }
    // Rows that will neither be added nor replace anything are drawn in the disabled text colour.
    const QColor left_out = palette().color(QPalette::Disabled, QPalette::Text);
    for (int r = 0; r < int(rows_.size()); ++r) {
        RecipeFields& f = rows_[r].fields;
        const RowCheck& check = checks_[r];
        QTableWidgetItem* add = table_->item(r, Add);
        add->setCheckState(rows_[r].ticked ? Qt::Checked : Qt::Unchecked);
        // A screen reader hears which dish the tick is for and what it says.
        add->setData(Qt::AccessibleTextRole,
                     QStringLiteral("「%1」を%2")
                         .arg(QString(f.name).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                              rows_[r].ticked ? QStringLiteral("追加する") : QStringLiteral("追加しない")));
        // The row's reason, if any, is the tick's spoken description.
        add->setData(Qt::AccessibleDescriptionRole, check.reason);
        // The choice to replace is offered only where there is a stored
        // recipe of the row's name to replace.
        QTableWidgetItem* replace = table_->item(r, Replace);
        if (check.may_replace) {
            replace->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            replace->setCheckState(rows_[r].replace ? Qt::Checked : Qt::Unchecked);
            replace->setData(
                Qt::AccessibleTextRole,
                QStringLiteral("保存済みの「%1」を%2")
                    .arg(QString(f.name).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                         rows_[r].replace ? QStringLiteral("置き換える") : QStringLiteral("置き換えない")));
        } else {
            // Removing the check state role takes the tick box off the cell, and the cell is no
            // longer checkable.
            replace->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            replace->setData(Qt::CheckStateRole, QVariant());
            replace->setData(Qt::AccessibleTextRole, QString());
        }
        const QString replacing = check.replaces ? replacing_text(check.replaces->name) : QString();
        // The replace cell's description is what it replaces, or else the row's reason.
        replace->setData(Qt::AccessibleDescriptionRole, replacing.isEmpty() ? check.reason : replacing);
        for (const int c : {int(Name), int(Genre), int(Kind), int(Method), int(Calories)}) {
            QTableWidgetItem* item = table_->item(r, c);
            // A name's line break shows as a mark, so the row stays one line.
            QString shown = *field(f, c);
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
            item->setText(shown);
            item->setToolTip(c == Name ? shown : QString());
            item->setForeground(check.will_add || check.replaces ? palette().color(QPalette::Text) : left_out);
        }
        table_->item(r, Source)->setText(rows_[r].source);
        table_->item(r, Source)->setToolTip(rows_[r].source);
        // Why a row is left out, or what it replaces, or else what the
        // import did to it.
        const QString said = !check.reason.isEmpty() ? check.reason : !replacing.isEmpty() ? replacing : rows_[r].note;
        table_->item(r, Reason)->setText(said);
        table_->item(r, Reason)->setToolTip(said);
    }
    table_->setUpdatesEnabled(true);
    filling_ = false;

    const qsizetype n = will_add();
    const qsizetype replaced = will_replace();
    // For example, with 10 rows read, 7 added and 2 replacing, the second form is used with 10, 7
    // and 2.
    summary_->setText(
        replaced == 0
            ? QStringLiteral("読み込んだレシピ %1品のうち、%2品を追加します。").arg(rows_.size()).arg(n)
            : QStringLiteral("読み込んだレシピ %1品のうち、%2品を追加し、%3品で保存済みのレシピを置き換えます。")
                  .arg(rows_.size())
                  .arg(n)
                  .arg(replaced));
    table_->setAccessibleDescription(summary_->text()
                                     + QStringLiteral("F2 キーで変更、Space キーでチェックの付け外し、"
                                                      "Tab キーで表の外へ移ります。"));
    // Add is enabled only if something would be added or replaced.
    add_->setEnabled(n + replaced > 0);
}

bool ImportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the table itself are handled here.
    if (watched != table_ || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is dropped, so keys on the number pad compare like their main-keyboard
    // equivalents.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Tab leaves an item view in Qt; here Tab does too, so both do.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        // Tab with Ctrl moves focus forward, and Backtab or Shift moves it back.
        focusNextPrevChild(key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    // Space ticks or unticks the row, whichever of its cells is current
    // (but the tick to replace, which Space turns itself).
    if (key->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        const int r = table_->currentRow();
        const int c = table_->currentColumn();
        // own_tick holds on the Add column and on a checkable Replace cell, where the view's own
        // Space handling turns that tick. For example, with Name current in row 3, Space flips row
        // 3's Add tick.
        const bool own_tick
            = c == Add || (c == Replace && r >= 0 && (table_->item(r, Replace)->flags() & Qt::ItemIsUserCheckable));
        if (r >= 0 && !own_tick) {
            QTableWidgetItem* add = table_->item(r, Add);
            // Setting the state fires itemChanged, so take_edit stores the tick and rechecks.
            add->setCheckState(add->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImportPreview::take_edit(QTableWidgetItem* item)
{
    // Changes made by fill itself are ignored.
    if (filling_)
        return;
    const int r = item->row();
    // Out-of-range rows are ignored.
    if (r < 0 || r >= rows_.size())
        return;
    if (item->column() == Add) {
        rows_[r].ticked = item->checkState() == Qt::Checked;
    } else if (item->column() == Replace) {
        rows_[r].replace = item->checkState() == Qt::Checked;
    } else if (QString* f = field(rows_[r].fields, item->column())) {
        // Another name is another stored recipe: the user chooses again.
        if (item->column() == Name)
            rows_[r].replace = false;
        // The line-break mark shown in the cell is turned back into CRLF before the text is
        // stored.
        QString typed = item->text();
        typed.replace(QStringLiteral("↵"), QStringLiteral("\r\n"));
        // A typed name or calories is trimmed as an imported one is.
        *f = item->column() == Name || item->column() == Calories ? typed.trimmed() : typed;
    }
    // Any stored change rebuilds the checks for all rows and fills the table again.
    recheck();
}

void ImportPreview::recheck()
{
    // The current state of the replace box is used, so toggling it re-checks every row.
    checks_ = checker_.check(rows_, replace_unencodable());
    fill();
}
