// SPDX-License-Identifier: GPL-3.0-or-later
// A status bar with two text panels: panel 1 of a fixed width (the hint
// area), panel 2 taking the rest. Panel 2 can show today's date by itself.
#pragma once

#include <QStatusBar>

class QLabel;
class QTimer;

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void set_panel1_text(const QString& text);
    QString panel1_text() const;
    void set_panel1_width_twips(int twips);
    // The spring size mode of panel 1; recorded, as it only matters once the
    // window is wider than the two panels' widths.
    void set_panel1_spring(bool on) { panel1_spring_ = on; }
    bool panel1_spring() const { return panel1_spring_; }

    // Panel 2 shows the current date in the Japanese short format and keeps
    // it current past midnight.
    void set_panel2_date_style();
    QString panel2_text() const;

    QLabel* panel1() const { return panel1_; }
    QLabel* panel2() const { return panel2_; }

private:
    void refresh_date();

    QLabel* panel1_;
    QLabel* panel2_;
    QTimer* midnight_;
    bool panel1_spring_ = false;
};
