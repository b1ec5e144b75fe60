// SPDX-License-Identifier: GPL-3.0-or-later
// "履歴とごみ箱": every earlier version the history keeps, newest first, with
// when and what happened; the version chosen beside the recipe as it is now,
// the lines that differ marked; a version brought back; the history emptied.
#pragma once

#include "store/record_history.h"

#include <QDialog>

class Dialogs;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class RecipeBook;

class frmHistory : public QDialog {
    Q_OBJECT
public:
    frmHistory(RecipeBook& book, Dialogs& dialogs, QWidget* parent = nullptr);

    // The entry listed in row (newest first), for tests.
    const HistoryEntry* entry_at(int row) const;
    qsizetype entry_index(int row) const;

private:
    void fill();
    void show_version();
    void restore_version();
    void empty_history();

    RecipeBook& book_;
    Dialogs& dialogs_;
    HistoryIndex index_;
    QListWidget* list_;
    QPlainTextEdit* version_;
    QPlainTextEdit* current_;
    QLabel* current_label_;
    QPushButton* restore_;
    QPushButton* empty_;
};
