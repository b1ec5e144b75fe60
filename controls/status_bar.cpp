// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/status_bar.h"

#include "controls/twips.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), panel1_(new QLabel(this)), panel2_(new QLabel(this)), midnight_(new QTimer(this))
{
    setSizeGripEnabled(false);
    for (QLabel* p : {panel1_, panel2_}) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setContentsMargins(2, 0, 2, 0);
        p->setTextFormat(Qt::PlainText);
    }
    panel1_->setObjectName(QStringLiteral("panel1"));
    panel2_->setObjectName(QStringLiteral("panel2"));
    // Screen readers hear each panel's text as its name and what it is from
    // its description.
    panel1_->setAccessibleDescription(QStringLiteral("ヒント"));
    panel2_->setAccessibleDescription(QStringLiteral("今日の日付"));
    // A long hint must not widen its panel.
    panel1_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    panel2_->setMinimumWidth(0);
    addWidget(panel1_, 0);
    addWidget(panel2_, 1);
    midnight_->setSingleShot(true);
    connect(midnight_, &QTimer::timeout, this, &StatusBar::refresh_date);
}

void StatusBar::set_panel1_text(const QString& text) { panel1_->setText(text); }

QString StatusBar::panel1_text() const { return panel1_->text(); }

void StatusBar::set_panel1_width_twips(int twips) { panel1_->setFixedWidth(twips_to_px(twips)); }

void StatusBar::set_panel2_date_style() { refresh_date(); }

QString StatusBar::panel2_text() const { return panel2_->text(); }

void StatusBar::refresh_date()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The interface is Japanese whatever the locale: "2026/12/12".
    panel2_->setText(QLocale(QLocale::Japanese, QLocale::Japan).toString(now.date(), QLocale::ShortFormat));
    // Wake a little after the next midnight and show the new day.
    const QDateTime next = QDateTime(now.date().addDays(1), QTime(0, 0, 1));
    midnight_->start(int(qBound<qint64>(1000, now.msecsTo(next), 24LL * 3600 * 1000 + 1000)));
}
