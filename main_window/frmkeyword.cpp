// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window/frmkeyword.h"

#include "controls/accessible_roles.h"
#include "controls/fonts.h"
#include "controls/on_screen.h"
#include "controls/sscommand.h"
#include "ui_frmkeyword.h"

#include <QIcon>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

// pause_ is a child of the window, so it is deleted along with it.
frmKeyword::frmKeyword(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::frmKeyword>()), pause_(new QTimer(this))
{
    setup_with_layout_fonts(*ui, this);
    // The note says how the words combine; screen readers hear it with the box.
    ui->Text1->setAccessibleDescription(ui->Label1->text());
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(size());
    setWindowIcon(QIcon(QStringLiteral(":/images/notebook.svg")));
    // Beside the main window, so its dish list stays in view; over its tab
    // side when the screen has no room.
    if (parent) {
        const QRect main = parent->frameGeometry();
        const QRect screen = parent->screen()->availableGeometry();
        // For example, if the main window's right edge is at 800, beside is 808. A window 300 wide
        // then goes at 808 if the screen reaches 1108; otherwise it goes at 500, over the main
        // window's right side. Its top is always 96 below the main window's top.
        const int beside = main.right() + 8;
        move(beside + frameGeometry().width() <= screen.right() ? beside : main.right() - frameGeometry().width(),
             main.top() + 96);
    }

    keep_on_screen(this);
    set_window_role(this, QAccessible::Dialog);

    pause_->setObjectName(QStringLiteral("Timer1"));
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    // Each user edit restarts the single-shot timer, so the search runs 300 ms after the last
    // keystroke. Text set by code does not start it.
    connect(ui->Text1, &QLineEdit::textEdited, pause_, qOverload<>(&QTimer::start));
    connect(pause_, &QTimer::timeout, this, &frmKeyword::search_now);
    connect(ui->Text1, &QLineEdit::returnPressed, this, &frmKeyword::search_now);
    connect(ui->SSCommand1, &QPushButton::clicked, this, &frmKeyword::search_now);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

frmKeyword::~frmKeyword() = default;

void frmKeyword::search_now()
{
    // The pending pause is stopped so that Enter followed by the timeout doesn't search twice.
    pause_->stop();
    emit searchRequested(ui->Text1->text());
}

void frmKeyword::show_found(qsizetype dishes)
{
    // The label is emptied whenever something was found.
    ui->Label2->setText(dishes == 0 ? QStringLiteral("見つかりませんでした") : QString());
}

void frmKeyword::present()
{
    show();
    raise();
    activateWindow();
    ui->Text1->setFocus();
    // The text is selected so that typing replaces the old word.
    ui->Text1->selectAll();
}
