// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window/frmabout.h"

#include "controls/sscommand.h"
#include "controls/accessible_roles.h"
#include "controls/fonts.h"
#include "controls/on_screen.h"
#include "ui_frmabout.h"

#include <QIcon>
#include <QShortcut>

frmAbout::frmAbout(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::frmAbout>())
{
    setup_with_layout_fonts(*ui, this);
    // The title's colour through the palette rather than a style sheet: a
    // style sheet would bring the style sheet machinery into the splash for
    // one colour.
    QPalette title = ui->lblTitle->palette();
    title.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF));
    ui->lblTitle->setPalette(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(size());
    move(216, 87);
    keep_on_screen(this);
    set_window_role(this, QAccessible::Dialog);
    ui->Image1->setPixmap(QIcon(QStringLiteral(":/images/credit.svg")).pixmap(ui->Image1->size()));
    ui->SSCommand2->setForeColor(palette().color(QPalette::ButtonText));
    connect(ui->SSCommand2, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

frmAbout::~frmAbout() = default;
