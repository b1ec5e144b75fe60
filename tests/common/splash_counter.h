// SPDX-License-Identifier: GPL-3.0-or-later
// Counts how often the splash window is shown.
#pragma once

#include "main_window/frmabout.h"

#include <QEvent>
#include <QObject>

class SplashCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<frmAbout*>(o))
            ++shown;
        return false;
    }
};
