// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of an import: one row a recipe with the name, genre, kind,
// method and calories it will get, a tick to leave it out, for a row whose
// name is a stored recipe's a tick to replace that recipe, and for each row
// that will not be added, why. Name and calories are typed over, the three
// categories chosen from the program's words; every change is checked again
// at once. Nothing is written here.
#pragma once

#include "exchange/import_rows.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class ImportPreview : public QDialog {
    Q_OBJECT
public:
    // Columns of the table.
    enum Column { Add, Replace, Name, Genre, Kind, Method, Calories, Source, Reason, ColumnCount };

    // problems: what could not be read, one message a file.
    ImportPreview(const LineTable& table, QList<ImportRow> rows, const QStringList& problems,
                  QWidget* parent = nullptr);

    const QList<ImportRow>& rows() const { return rows_; }
    const QList<RowCheck>& checks() const { return checks_; }
    bool replace_unencodable() const;
    // The fields of the rows that will be added, in order.
    QList<RecipeFields> batch() const;
    // The rows that replace a stored recipe, in order.
    QList<RecordCorrection> corrections() const;
    qsizetype will_add() const;
    qsizetype will_replace() const;

    QTableWidget* table() const { return table_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void take_edit(QTableWidgetItem* item);
    void recheck();

    ImportChecker checker_;
    QList<ImportRow> rows_;
    QList<RowCheck> checks_;
    QTableWidget* table_;
    QLabel* summary_;
    QCheckBox* replace_;
    QPushButton* add_;
    bool filling_ = false;
};
