// SPDX-License-Identifier: GPL-3.0-or-later
// Our stand-in for the system help viewer: a modeless window that shows the
// help pages compiled into the program.
#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    // Brings up the one help window at its contents page, creating it on
    // first use, and returns at once. Like an outside help viewer it is a
    // window of its own: it takes no look from the window that asked for it
    // and does not keep the program running once the program's windows have
    // closed. The parent only decides where it first appears.
    static HelpViewer* show_contents(QWidget* parent);
    // The open help window, or nullptr.
    static HelpViewer* instance();

    explicit HelpViewer(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }
    void go_contents();

private:
    QTextBrowser* browser_;
    QPushButton* contents_;
    QPushButton* back_;
    QPushButton* forward_;
};
