// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog a slot's dish is chosen in: the collection's dishes narrowed by
// the main window's genre, kind and method filters or by keywords.
#pragma once

#include "store/line_table.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;

class DishChooser : public QDialog {
    Q_OBJECT
public:
    DishChooser(const LineTable& table, const QString& title, QWidget* parent = nullptr);
    // The dish selected, or empty.
    QString chosen() const;
    QListWidget* list() const { return list_; }

private:
    void refill();

    const LineTable& table_;
    QComboBox* genre_;
    QComboBox* kind_;
    QComboBox* method_;
    QLineEdit* words_;
    QListWidget* list_;
};
