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
    // first use, and returns at once. A window created here belongs to parent
    // (it closes with it); later calls reuse it whatever parent they pass.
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
