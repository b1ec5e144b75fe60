// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/dialogs.h"

#include "controls/accessible_roles.h"
#include "controls/help_viewer.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

int QtDialogs::message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons)
{
    const QMessageBox::Icon qt_icon = icon == Icon::Error ? QMessageBox::Critical
        : icon == Icon::Warning                           ? QMessageBox::Warning
                                                          : QMessageBox::Information;
    QMessageBox box(qt_icon, title, text, QMessageBox::NoButton, parent);
    // Messages quote what the user typed; "<" in a name must not turn it into markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int r = box.exec();
    return r == QMessageBox::Yes ? kYes : r == QMessageBox::No ? kNo : kOk;
}

// The set-up form is the platform's print dialog with nothing about pages in
// it and an OK button in place of "Print": it chooses the printer and its
// properties, and QPrintDialog itself never prints. Cancelling leaves the
// printer as it was, since the dialog only writes its settings on accept.
bool QtDialogs::printer_setup(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("printerSetupDialog"));
    dialog.setWindowTitle(QStringLiteral("プリンタの設定"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::print_dialog(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // Every print is the whole document, whatever a former dialog chose.
    printer.setPrintRange(QPrinter::AllPages);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::show_help(QWidget* parent) { HelpViewer::show_contents(parent); }

namespace {
class ProgressWindow : public Progress {
public:
    ProgressWindow(QWidget* parent, const QString& title, int steps)
        : dialog_(QString(), QStringLiteral("キャンセル"), 0, steps, parent)
    {
        dialog_.setObjectName(QStringLiteral("progressDialog"));
        dialog_.setWindowTitle(title);
        // Window-modal: the windows behind wait, and setValue() lets the
        // window paint and take the click on "キャンセル" between steps.
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(300);
        dialog_.setMinimumWidth(360);
        // Screen readers hear what is done and how far it is.
        bar_ = dialog_.findChild<QProgressBar*>();
        if (bar_)
            name_progress(bar_, QString());
    }
    bool step(int done, const QString& doing) override
    {
        dialog_.setLabelText(doing);
        if (bar_)
            name_progress(bar_, doing);
        dialog_.setValue(done);
        return !dialog_.wasCanceled();
    }
    void busy(const QString& doing) override
    {
        dialog_.setLabelText(doing);
        if (bar_)
            name_progress(bar_, doing);
        dialog_.setRange(0, 0);
        dialog_.setValue(0);
        if (QPushButton* cancel = dialog_.findChild<QPushButton*>())
            cancel->setEnabled(false);
        dialog_.show();
    }

private:
    QProgressDialog dialog_;
    QProgressBar* bar_ = nullptr;
};
} // namespace

std::unique_ptr<Progress> QtDialogs::progress(QWidget* parent, const QString& title, int steps)
{
    return std::make_unique<ProgressWindow>(parent, title, steps);
}

namespace {
// Qt's own file dialog, its words in Japanese whatever the locale, so that
// it looks and reads the same on every desktop.
void make_japanese(QFileDialog& dialog, const QString& accept)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("場所:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類:"));
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
}
} // namespace

QStringList QtDialogs::open_files(QWidget* parent, const QString& title, const QStringList& filters)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("openFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    make_japanese(dialog, QStringLiteral("開く"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& suggested,
                             const QStringList& filters, QString* filter)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("saveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    make_japanese(dialog, QStringLiteral("保存"));
    // The name's ending follows the type chosen.
    auto suffix_of = [](const QString& f) {
        const qsizetype dot = f.lastIndexOf(QLatin1String("*."));
        return dot < 0 ? QString() : f.mid(dot + 2).section(u')', 0, 0).section(u' ', 0, 0);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffix_of](const QString& f) { dialog.setDefaultSuffix(suffix_of(f)); });
    if (filter && filters.contains(*filter))
        dialog.selectNameFilter(*filter);
    dialog.setDefaultSuffix(suffix_of(dialog.selectedNameFilter()));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (filter)
        *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

bool QtDialogs::run_modal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }
