// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window/frmhistory.h"

#include "book/outcome_messages.h"
#include "book/recipe_book.h"
#include "controls/dialogs.h"
#include "controls/on_screen.h"
#include "store/cp932.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The lines of a record's bytes, label to last body line.
QStringList version_lines(QByteArrayView bytes)
{
    // The record's bytes are decoded and split at CRLF, and trailing empty strings are dropped:
    // "a\r\nb\r\n" splits to ["a", "b", ""], which becomes two lines. Without this, the final
    // blank entry would be compared and could be marked as a differing line.
    QStringList lines = cp932_decode(bytes).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Shows lines in a box, those the other text lacks marked.
// The colour is lost on a screen reader: the box's description says which
// lines differ, against what, by number.
void show_marked(QPlainTextEdit* box, const QStringList& lines, const QStringList& other, const QString& against)
{
    // Joining with '\n' gives one text block per line, so each block number below is the line's
    // index in lines.
    box->setPlainText(lines.join(u'\n'));
    // How often each line stands in the other text: a repeated line (a
    // blank one above all) is matched as often as it stands there.
    QHash<QString, int> left;
    // Each line of the other text is counted, so it can be matched several times.
    for (const QString& l : other)
        ++left[l];
    QList<QTextEdit::ExtraSelection> marks;
    QStringList numbers;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        if (auto it = left.find(b.text()); it != left.end() && *it > 0) {
            --*it;
            continue;
        }
        // blockNumber is zero-based; the description gives line numbers counted from 1.
        numbers << QString::number(b.blockNumber() + 1);
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(b);
        mark.format.setBackground(QColor(0xFF, 0xE0, 0x80));
        // The whole width of the line is painted, so a marked empty line still shows its colour.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << mark;
    }
    // This replaces the marks left from the version shown before.
    box->setExtraSelections(marks);
    box->setAccessibleDescription(numbers.isEmpty()
                                      ? QStringLiteral("%1と同じ内容です").arg(against)
                                      : QStringLiteral("%1と違う行：%2行目").arg(against, numbers.join(u'、')));
}

} // namespace

// book_ and dialogs_ are held as references for the dialog's whole life, so the caller must keep
// both alive.
frmHistory::frmHistory(RecipeBook& book, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), book_(book), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("履歴とごみ箱"));
    auto* intro = new QLabel(QStringLiteral(
        "修正・削除・復元する前の版です（新しい順）。版を選ぶと、右に今の内容と並べて表示し、"
        "違う行に色を付けます。「この版に戻す」で、削除したレシピはデータファイルの最後に戻り、"
        "修正したレシピはこの版の内容になります（戻す前の内容も履歴に残ります）。"));
    intro->setWordWrap(true);
    // These widgets get no parent here; the layout installed on this at the end adopts them.
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("List1"));
    list_->setAccessibleName(QStringLiteral("前の版"));
    list_->setUniformItemSizes(true);
    version_ = new QPlainTextEdit;
    version_->setObjectName(QStringLiteral("Version"));
    version_->setAccessibleName(QStringLiteral("この版"));
    current_ = new QPlainTextEdit;
    current_->setObjectName(QStringLiteral("Current"));
    current_->setAccessibleName(QStringLiteral("今の内容"));
    // With NoWrap, each line shows as one screen line, so the numbers in the description match
    // what is seen. With setTabChangesFocus, Tab moves on instead of typing a tab.
    for (QPlainTextEdit* box : {version_, current_}) {
        box->setReadOnly(true);
        box->setTabChangesFocus(true);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    auto* version_label = new QLabel(QStringLiteral("この版(&V)"));
    version_label->setBuddy(version_);
    current_label_ = new QLabel(QStringLiteral("今の内容(&N)"));
    current_label_->setBuddy(current_);
    auto* list_label = new QLabel(QStringLiteral("前の版(&L)"));
    list_label->setBuddy(list_);

    restore_ = new QPushButton(QStringLiteral("この版に戻す(&R)"));
    restore_->setObjectName(QStringLiteral("Restore"));
    empty_ = new QPushButton(QStringLiteral("履歴を空にする(&E)"));
    empty_->setObjectName(QStringLiteral("Empty"));
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"));
    close->setObjectName(QStringLiteral("Close"));
    auto* buttons = new QDialogButtonBox;
    // Action-role buttons leave the dialog open; only the reject-role button closes it.
    buttons->addButton(restore_, QDialogButtonBox::ActionRole);
    buttons->addButton(empty_, QDialogButtonBox::ActionRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);

    auto* left = new QVBoxLayout;
    left->addWidget(list_label);
    left->addWidget(list_);
    auto* middle = new QVBoxLayout;
    middle->addWidget(version_label);
    middle->addWidget(version_);
    auto* right = new QVBoxLayout;
    right->addWidget(current_label_);
    right->addWidget(current_);
    auto* panes = new QHBoxLayout;
    // The list, version and current panes share the width in the ratio 2:3:3.
    panes->addLayout(left, 2);
    panes->addLayout(middle, 3);
    panes->addLayout(right, 3);
    auto* all = new QVBoxLayout(this);
    all->addWidget(intro);
    all->addLayout(panes, 1);
    all->addWidget(buttons);

    // Moving in the list shows that version. Activating a row and the restore button both restore
    // the current row.
    connect(list_, &QListWidget::currentRowChanged, this, &frmHistory::show_version);
    connect(list_, &QListWidget::itemActivated, this, &frmHistory::restore_version);
    connect(restore_, &QPushButton::clicked, this, &frmHistory::restore_version);
    connect(empty_, &QPushButton::clicked, this, &frmHistory::empty_history);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 560);
    keep_on_screen(this);
    // fill runs last, once the signals are connected, so the row it selects also fills both text
    // boxes.
    fill();
}

// The list shows entries newest first, so row 0 maps to the last entry. With 5 entries, row 0
// gives 4, row 4 gives 0, and row 5 or -1 (no current row) gives -1.
qsizetype frmHistory::entry_index(int row) const
{
    const qsizetype i = index_.entries().size() - 1 - row;
    return row >= 0 && i >= 0 && i < index_.entries().size() ? i : -1;
}

// The pointer points into index_ and is valid only until fill replaces index_.
const HistoryEntry* frmHistory::entry_at(int row) const
{
    const qsizetype i = entry_index(row);
    return i >= 0 ? &index_.entries()[i] : nullptr;
}

void frmHistory::fill()
{
    QString reason;
    // The reason is shown only when the history yields no entries.
    index_ = book_.history(&reason);
    // A row change fired while clearing finds no entry, so show_version returns without doing
    // anything.
    list_->clear();
    const QList<HistoryEntry>& entries = index_.entries();
    QStringList rows;
    rows.reserve(entries.size());
    // Entries are added in reverse, matching the mapping in entry_index.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const HistoryEntry& e = entries[i];
        rows << QStringLiteral("%1　%2　%3").arg(e.when, history_action_text(e.action), e.name);
    }
    list_->addItems(rows);
    // With no rows, restore and empty are disabled, since there is nothing to act on.
    const bool any = !rows.isEmpty();
    restore_->setEnabled(any);
    empty_->setEnabled(any);
    if (any) {
        // Selecting row 0 reaches show_version through currentRowChanged.
        list_->setCurrentRow(0);
    } else {
        version_->setPlainText(reason.isEmpty() ? QStringLiteral("履歴はありません。") : reason);
        current_->clear();
    }
}

void frmHistory::show_version()
{
    const HistoryEntry* e = entry_at(list_->currentRow());
    if (!e)
        return;
    // The version's bytes are looked up by the entry's index, not its row.
    const QStringList version = version_lines(index_.version(entry_index(list_->currentRow())));
    // No record of that name in the table means the recipe was deleted.
    const std::optional<OpenedRecord> now = open_record(book_.table(), e->name);
    const QStringList current = now ? version_lines(now->lines) : QStringList();
    // If there is no current record, every line of the version is marked, because the other text
    // is empty; the description is then overwritten below.
    show_marked(version_, version, current, QStringLiteral("今の内容"));
    if (now) {
        show_marked(current_, current, version, QStringLiteral("この版"));
    } else {
        current_->setPlainText(QStringLiteral("（データファイルにはありません。削除されたレシピです）"));
        // Marks and a description left from an earlier entry are cleared.
        current_->setExtraSelections({});
        current_->setAccessibleDescription({});
        version_->setAccessibleDescription(QStringLiteral("削除されたレシピの版です"));
    }
    // The button's label tells whether this restores a stored recipe or brings a deleted one back.
    restore_->setText(now ? QStringLiteral("この版に戻す(&R)") : QStringLiteral("ごみ箱から戻す(&R)"));
}

void frmHistory::restore_version()
{
    const int row = list_->currentRow();
    const HistoryEntry* e = entry_at(row);
    if (!e)
        return;
    // Whether the name is stored now decides the wording of the question, not what restore does.
    const bool stored = open_record(book_.table(), e->name).has_value();
    const QString question = stored
        ? QStringLiteral("「%1」を %2 の版に戻します。今の内容は履歴に残ります。よろしいですか？").arg(e->name, e->when)
        : QStringLiteral("削除した「%1」を %2 の版でデータファイルの最後に戻します。よろしいですか？").arg(e->name, e->when);
    if (dialogs_.message(this, question, QStringLiteral("復元確認"), Dialogs::Icon::Information,
                         Dialogs::Buttons::YesNo)
        != Dialogs::kYes)
        return;
    // e points into index_, which fill replaces; the name and the version's bytes are copied out
    // before the restore.
    const QString name = e->name;
    // The view is copied into a QByteArray that restore can read independently of index_.
    const QByteArray version = index_.version(entry_index(list_->currentRow())).toByteArray();
    const ChangeResult r = book_.restore(version);
    // Each outcome message is shown in turn, and error ones get a warning title and an error icon.
    for (const OutcomeMessage& m : change_messages(r, BookChange::What::Restored, name))
        dialogs_.message(this, m.text,
                         m.severity == OutcomeMessage::Severity::Error ? QStringLiteral("警告") : windowTitle(),
                         m.severity == OutcomeMessage::Severity::Error ? Dialogs::Icon::Error
                                                                       : Dialogs::Icon::Information,
                         Dialogs::Buttons::Ok);
    // The list is rebuilt so it includes any entries the restore added, and row 0 is selected
    // again.
    fill();
}

void frmHistory::empty_history()
{
    // The count is used only in the question text.
    const qsizetype n = index_.entries().size();
    if (dialogs_.message(this,
                         QStringLiteral("履歴の%1件の前の版をすべて消します。消した版は元に戻せず、"
                                        "削除したレシピもごみ箱から戻せなくなります。よろしいですか？")
                             .arg(n),
                         QStringLiteral("履歴を空にする"), Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo)
        != Dialogs::kYes)
        return;
    QString reason;
    // On failure the reason is shown; fill runs either way so the list matches the history as it
    // now stands.
    if (!book_.empty_history(&reason))
        dialogs_.message(this, QStringLiteral("履歴を空にできませんでした。\n理由：%1").arg(reason),
                         QStringLiteral("警告"), Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    fill();
}
