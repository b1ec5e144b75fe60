// SPDX-License-Identifier: GPL-3.0-or-later
#include "recipe_window/form4.h"

#include "controls/accessible_roles.h"
#include "controls/fonts.h"
#include "controls/on_screen.h"
#include "ui_form4.h"

#include <QIcon>

Form4::Form4(QWidget* parent)
    // A dialog-type window is transient for its parent's window, so every
    // window manager keeps the notice above the window that is saving.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::Form4>())
{
    setup_with_layout_fonts(*ui, this);
    // The text is wider than the window: show its start, as the notice reads.
    ui->Text1->setCursorPosition(0);
    setWindowIcon(QIcon(QStringLiteral(":/images/book_magnifier.svg")));
    move(184, 272);
    setFixedSize(size());
    set_window_role(this, QAccessible::Dialog);
    keep_on_screen(this);
}

Form4::~Form4() = default;

QString Form4::waiting_title()
{
    return QStringLiteral("Data Saving — ほかのククリナの保存が終わるのを待っています");
}

void Form4::show_waiting() { setWindowTitle(waiting_title()); }
