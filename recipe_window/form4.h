// SPDX-License-Identifier: GPL-3.0-or-later
// The saving notice, on screen while a new recipe is written to the file.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Form4;
}

class Form4 : public QWidget {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);
    ~Form4() override;

    // Another copy of the program is saving into the same file: the title
    // says this save waits for it.
    void show_waiting();
    static QString waiting_title();

private:
    std::unique_ptr<Ui::Form4> ui;
};
