// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword search window: one text box, "検索", and a note on how words
// combine. It only says what to search for; the main window lists the dishes.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class frmKeyword;
}
class QTimer;

class frmKeyword : public QWidget {
    Q_OBJECT
public:
    // How long typing must pause before the list follows it.
    static constexpr int kPauseMs = 300;

    // Modeless; deleted when closed.
    explicit frmKeyword(QWidget* parent = nullptr);
    ~frmKeyword() override;

    // Searches for the text as it stands now (Enter, "検索", the pause).
    void search_now();
    // Brings the window up with its text selected, ready for a new word.
    void present();
    // What the last search found: nothing is said in the window itself.
    void show_found(qsizetype dishes);

signals:
    void searchRequested(const QString& typed);

private:
    std::unique_ptr<Ui::frmKeyword> ui;
    QTimer* pause_;
};
