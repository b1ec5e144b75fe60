// SPDX-License-Identifier: GPL-3.0-or-later
// A process of its own that writes the files ククリナ writes beside the data
// file, through the program's own code, so that the tests can run it as
// another user, under a full disk, or kill it half-way:
//   output_probe recipe FILE.pdf          one recipe printed to a PDF file
//   output_probe cookbook FILE.pdf N      a cookbook of N recipes to a PDF file
//   output_probe export FILE N            N recipes exported (.zip or .json)
// Prints "ok", or "failed" and the reason on one line, and exits 0.
#include "controls/fonts.h"
#include "cookbook/cookbook_print.h"
#include "exchange/export_recipes.h"
#include "recipe_window/print_page.h"
#include "controls/dialogs.h"

#include <QGuiApplication>
#include <QPrinter>

#include <cstdio>

namespace {

RecipeView recipe(int i)
{
    QString body = QStringLiteral("分量\r\n＜２人分＞\r\n材料\r\n");
    for (int k = 0; k < 12; ++k)
        body += QStringLiteral("じゃがいも%1　３個\r\n").arg(k);
    body += QStringLiteral("作り方\r\n");
    for (int k = 0; k < 12; ++k)
        body += QStringLiteral("%1．鍋に入れて、弱火でことことと煮る。\r\n").arg(k + 1);
    return {QStringLiteral("肉じゃが%1").arg(i), QStringLiteral("和食"), QStringLiteral("肉料理"),
            QStringLiteral("煮る"), QStringLiteral("350"), body};
}

class GoOn : public Progress {
public:
    bool step(int, const QString&) override { return true; }
};

QPrinter* pdf_printer(const QString& file)
{
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    use_home_printer_margins(*printer);
    return printer;
}

int say(const QString& reason)
{
    if (reason.isEmpty())
        std::printf("ok\n");
    else
        std::printf("failed\t%s\n", qPrintable(QString(reason).replace('\n', ' ')));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    install_font_substitutions();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    const QString mode = args[0], file = args[1];
    const int n = args.value(2, QStringLiteral("3")).toInt();
    if (mode == u"recipe") {
        std::unique_ptr<QPrinter> printer(pdf_printer(file));
        return say(print_recipe(*printer, recipe(0), QDateTime::currentDateTime()));
    }
    if (mode == u"cookbook") {
        std::unique_ptr<QPrinter> printer(pdf_printer(file));
        CookbookRequest request;
        for (int i = 0; i < n; ++i)
            request.recipes << recipe(i);
        request.printed_at = QDateTime::currentDateTime();
        GoOn progress;
        const CookbookOutcome outcome = print_cookbook(*printer, request, progress);
        return say(outcome.status == CookbookOutcome::Status::Printed ? QString() : outcome.failure);
    }
    if (mode == u"export") {
        QList<ExportRecipe> recipes;
        for (int i = 0; i < n; ++i) {
            const RecipeView view = recipe(i);
            recipes.append({view, view.body_text.split(QStringLiteral("\r\n"))});
        }
        const ExportFormat format = file.endsWith(u".json") ? ExportFormat::JsonArray : ExportFormat::Zip;
        const ExportOutcome outcome = export_recipes(recipes, format, file);
        return say(outcome.status == ExportOutcome::Status::Written ? QString() : outcome.reason);
    }
    return 2;
}
