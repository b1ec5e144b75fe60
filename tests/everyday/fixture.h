// SPDX-License-Identifier: GPL-3.0-or-later
// One main window over a data file of its own, for the tests of what a new
// user meets in the first hour.
#pragma once

#include "../common/scripted_dialogs.h"
#include "../main_window/fixtures.h"
#include "app/app_state.h"
#include "controls/sscommand.h"
#include "main_window/form1.h"
#include "recipe_window/form3.h"

#include <QAction>
#include "controls/dish_list.h"
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

struct MainEnv {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QPrinter printer;
    AppState state;
    std::unique_ptr<Form1> form;

    explicit MainEnv(const QStringList& records = abc_records())
    {
        state.data_path = dir.filePath(QStringLiteral("kukudat2.txt"));
        write_file(state.data_path, file_bytes(records));
        state.dialogs = &dialogs;
        state.printer = &printer;
        form = std::make_unique<Form1>(state);
        form->start_up();
        form->show();
        form->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    }

    template <typename T = QWidget> T* get(const QString& name) const
    {
        T* w = form->findChild<T*>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    template <typename T = QWidget> T* in_recipe(const QString& name) const
    {
        T* w = form->recipe_window() ? form->recipe_window()->findChild<T*>(name) : nullptr;
        if (!w)
            qFatal("no recipe window control %s", qPrintable(name));
        return w;
    }
    DishList* list() const { return get<DishList>(QStringLiteral("List1")); }
    QStringList entries() const { return list()->texts(); }
    // A push button clicked (its tab brought to the front) or a menu item chosen.
    void choose(const QString& name)
    {
        if (auto* action = form->findChild<QAction*>(name)) {
            action->trigger();
            return;
        }
        auto* button = get<SSCommand>(name);
        auto* tabs = get<QTabWidget>(QStringLiteral("SSTab1"));
        tabs->setCurrentIndex(get(QStringLiteral("tab1"))->isAncestorOf(button) ? 1 : 0);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void select(const QString& dish)
    {
        const int row = list()->row_of(dish);
        QVERIFY(row >= 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->row_rect(row).center());
    }
};
