// SPDX-License-Identifier: GPL-3.0-or-later
// One real main window over a data file in a folder of its own, with
// scripted dialogs, and the ways a user reaches its controls.
#pragma once

#include "app/app_state.h"
#include "controls/dish_list.h"
#include "controls/sscommand.h"
#include "controls/status_bar.h"
#include "main_window/form1.h"
#include "recipe_window/form3.h"
#include "tests/common/data_files.h"
#include "tests/common/scripted_dialogs.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

struct MainWindowEnv {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QPrinter printer;
    AppState state;
    std::unique_ptr<Form1> form;

    // file: the data file's bytes; a null array writes no file. The window
    // is made, not yet started.
    explicit MainWindowEnv(const QByteArray& file)
    {
        if (!dir.isValid())
            qFatal("no temporary folder: %s", qPrintable(dir.errorString()));
        state.book.set_path(dir.filePath(QStringLiteral("kukudat2.txt")));
        if (!file.isNull())
            write_bytes(state.book.path(), file);
        state.dialogs = &dialogs;
        state.printer = &printer;
        form = std::make_unique<Form1>(state);
    }

    // as_program: the way the program starts (the splash first, the window
    // built behind it), instead of the constructor and start_up().
    void start(bool as_program = false)
    {
        if (as_program)
            form = std::make_unique<Form1>(state, Form1::AtProgramStart::SplashFirst);
        else
            form->start_up();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("the main window was never shown");
        // Ticks only when a test asks for them.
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
    QString text(const QString& label) const { return get<QLabel>(label)->text(); }
    DishList* dish_list() const { return get<DishList>(QStringLiteral("List1")); }
    QStringList entries() const { return dish_list()->texts(); }
    QString panel1() const { return form->status_bar()->panel1_text(); }

    // A push button clicked (its tab brought to the front) or a menu item chosen.
    void choose(const QString& name)
    {
        if (auto* action = form->findChild<QAction*>(name)) {
            action->trigger();
            return;
        }
        auto* button = get<SSCommand>(name);
        auto* tabs = get<QTabWidget>(QStringLiteral("SSTab1"));
        if (get(QStringLiteral("tab1"))->isAncestorOf(button))
            tabs->setCurrentIndex(1);
        else if (get(QStringLiteral("tab0"))->isAncestorOf(button))
            tabs->setCurrentIndex(0);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void click_dish(const QString& dish)
    {
        const int row = dish_list()->row_of(dish);
        QVERIFY(row >= 0);
        QTest::mouseClick(dish_list()->viewport(), Qt::LeftButton, {}, dish_list()->row_rect(row).center());
    }
};
