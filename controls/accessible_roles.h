// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers are told about our windows and value displays where
// Qt's own accessible objects say too little: a plain top-level widget
// reaches the bus as a filler with no title, a Linux combo box is named
// after its text, a label that shows a figure says only the figure, and a
// progress bar has no name at all.
#pragma once

#include <QAccessible>
#include <QString>

class QComboBox;
class QLabel;
class QProgressBar;
class QWidget;

// The window reaches the accessibility bus as role (QAccessible::Window: a
// frame; QAccessible::Dialog: a dialog), named by its title.
void set_window_role(QWidget* window, QAccessible::Role role);

// The label is named what it shows, then the value it shows now, then the
// unit: "１人分のカロリー 480 Kcal"; just what when it shows nothing.
void name_with_value(QLabel* label, const QString& what, const QString& unit = QString());

// The combo box is named what (its label's text); its value is its text.
void name_combo(QComboBox* combo, const QString& what);

// The progress bar is named what is done now, then how far it is:
// "「a.zip」を読んでいます 30%"; its value is how far ("30%", and the figures
// themselves), empty while the bar only shows that work goes on.
void name_progress(QProgressBar* bar, const QString& what);
