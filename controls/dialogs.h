// SPDX-License-Identifier: GPL-3.0-or-later
// Every modal dialog and outside viewer the windows use goes through this
// seam, so tests answer them with a scripted double and never block.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QPrinter;
class QWidget;

// A long task's progress window with "キャンセル".
class Progress {
public:
    virtual ~Progress() = default;
    // Shows how far the task is (done of the steps given) and what it does
    // now; false once the user has cancelled.
    virtual bool step(int done, const QString& doing) = 0;
    // The task's last stage, which must not be stopped once begun (a save,
    // all or nothing): the window shows at once, says what is done now,
    // the bar only shows that work goes on, and "キャンセル" is disabled.
    // Called again, it says what is done now.
    virtual void busy(const QString& doing) { Q_UNUSED(doing); }
};

class Dialogs {
public:
    enum class Icon { Error, Information, Warning };
    // YesNo has Yes as the default button, YesNoDefaultNo No: a question
    // whose Yes throws work away must not be answered by a stray Enter.
    enum class Buttons { Ok, YesNo, YesNoDefaultNo };
    // Answer codes of message(), as the program compares them (the codes
    // the program has always kept in msg_answer: 6 is Yes).
    enum Answer : int { kOk = 1, kYes = 6, kNo = 7 };

    virtual ~Dialogs() = default;

    virtual int message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons) = 0;
    // The printer dialog in its set-up form (printer and its properties, no
    // printing). False when cancelled or when it failed.
    virtual bool printer_setup(QWidget* parent, QPrinter& printer) = 0;
    // The print dialog with page ranges disabled. False when cancelled or failed.
    virtual bool print_dialog(QWidget* parent, QPrinter& printer) = 0;
    // Opens the help at its contents page, without waiting.
    virtual void show_help(QWidget* parent) = 0;
    // A progress window over parent for a task of this many steps; it goes
    // when the object is destroyed.
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, int steps) = 0;
    // The file dialog, in Japanese, for one or more existing files; filters
    // as "JSON (*.json)". Empty when cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QStringList& filters) = 0;
    // The file dialog for a new file, named suggested at first; *filter is
    // the filter offered first and becomes the one chosen. Empty when
    // cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested,
                              const QStringList& filters, QString* filter)
        = 0;
    // A dialog of ours, run modally: true when accepted.
    virtual bool run_modal(QDialog& dialog) = 0;
};

// The real dialogs.
class QtDialogs : public Dialogs {
public:
    int message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    bool printer_setup(QWidget* parent, QPrinter& printer) override;
    bool print_dialog(QWidget* parent, QPrinter& printer) override;
    void show_help(QWidget* parent) override;
    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, int steps) override;
    QStringList open_files(QWidget* parent, const QString& title, const QStringList& filters) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QStringList& filters,
                      QString* filter) override;
    bool run_modal(QDialog& dialog) override;
};
