// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for every modal dialog: answers from a script and records what
// the program asked, so window tests never block.
#pragma once

#include "controls/dialogs.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
        int progress_open = 0; // progress windows still shown under it
    };

    QList<Message> messages;
    QList<int> answers; // answers to give in turn; the default button when empty
    bool printer_setup_answer = false;
    bool print_dialog_answer = true;
    int printer_setups = 0;
    int print_dialogs = 0;
    int helps = 0;
    // Progress: what each step said; the step at which "キャンセル" is
    // clicked (counted from 1), or never.
    QStringList progress_steps;
    int cancel_at_step = -1;
    // What each progress window said once it could no longer be cancelled.
    QStringList progress_busy;
    int progress_open = 0;
    // File dialogs: what they answer, and what they were asked.
    QStringList open_files_answer;
    QString save_file_answer;
    QString save_filter_answer; // empty: the filter offered
    QStringList file_dialog_titles;
    QStringList save_filters_offered;
    // Our own dialogs: each is handed to this while "open" (it may work the
    // dialog's controls) and its answer is taken; accepted when unset.
    std::function<bool(QDialog&)> on_modal;
    int modals = 0;

    int message(QWidget*, const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        messages.append({text, title, icon, buttons, progress_open});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::YesNo ? kYes : buttons == Buttons::YesNoDefaultNo ? kNo : kOk;
    }
    bool printer_setup(QWidget*, QPrinter&) override
    {
        ++printer_setups;
        return printer_setup_answer;
    }
    bool print_dialog(QWidget*, QPrinter&) override
    {
        ++print_dialogs;
        return print_dialog_answer;
    }
    void show_help(QWidget*) override { ++helps; }
    std::unique_ptr<Progress> progress(QWidget*, const QString&, int) override
    {
        struct Scripted : Progress {
            ScriptedDialogs* d;
            explicit Scripted(ScriptedDialogs* owner) : d(owner) { ++d->progress_open; }
            ~Scripted() override { --d->progress_open; }
            bool step(int, const QString& doing) override
            {
                d->progress_steps.append(doing);
                // Once cancelled, it stays so.
                return d->cancel_at_step < 0 || d->progress_steps.size() < d->cancel_at_step;
            }
            void busy(const QString& doing) override { d->progress_busy.append(doing); }
        };
        return std::make_unique<Scripted>(this);
    }
    QStringList open_files(QWidget*, const QString& title, const QStringList&) override
    {
        file_dialog_titles.append(title);
        return open_files_answer;
    }
    QString save_file(QWidget*, const QString& title, const QString&, const QStringList& filters,
                      QString* filter) override
    {
        file_dialog_titles.append(title);
        save_filters_offered = filters;
        if (filter && !save_filter_answer.isEmpty())
            *filter = save_filter_answer;
        return save_file_answer;
    }
    bool run_modal(QDialog& dialog) override
    {
        ++modals;
        return on_modal ? on_modal(dialog) : true;
    }
};
