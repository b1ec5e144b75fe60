// SPDX-License-Identifier: GPL-3.0-or-later
// The version box: title, version and the credit picture. Shown as the
// splash while the data file loads, and from the help menu.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class frmAbout;
}

class frmAbout : public QWidget {
    Q_OBJECT
public:
    // Deleted when closed: the next show builds it afresh.
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

private:
    std::unique_ptr<Ui::frmAbout> ui;
};
