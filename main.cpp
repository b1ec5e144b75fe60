// SPDX-License-Identifier: GPL-3.0-or-later
// The program: its command line, the application object, the Japanese
// translations and fonts, then the main window over kukudat2.txt in the
// working folder.
#include "controls/app_style.h"
#include "controls/dialogs.h"
#include "controls/focus_ring.h"
#include "controls/fonts.h"
#include "exchange/zip_archive.h"
#include "app/app_state.h"
#include "cli/import_export.h"
#include "command_line.h"
#include "startup_warmup.h"
#include "main_window/form1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPrinter>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <memory>
#include <utility>

namespace {

// Runs work once the main window has painted for the first time: work the
// first sight of the window need not wait for.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : then_(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [this] { std::exchange(then_, nullptr)(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// While the application connects to the display, Qt's messages are held
// back: without a display its own words end in an abort; the user gets one
// line in Japanese and status 1 instead.
bool g_connecting = false;
QtMessageHandler g_qt_handler = nullptr;

void message_while_connecting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const auto pass_on = [&] {
        if (g_qt_handler)
            g_qt_handler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    };
    if (!g_connecting) {
        pass_on();
        return;
    }
    if (type == QtFatalMsg) {
        std::fputs("ククリナ: 画面（ディスプレイ）に接続できないため起動できません。"
                   "デスクトップの中から起動してください。\n",
                   stderr);
        std::_Exit(1);
    }
    // The display plugins' complaints come before the fatal one; the rest is said.
    if (!QByteArrayView(context.category ? context.category : "").startsWith("qt.qpa"))
        pass_on();
}

const char kUsage[] = "使い方: kukurina [--help] [--version]\n"
                      "       kukurina --import [--dry-run] [--replace] [--replace-unencodable] ファイル...\n"
                      "       kukurina --export ファイル.zip|ファイル.json\n"
                      "\n"
                      "ククリナ（家庭料理のレシピ整理帳）を開きます。レシピは起動したフォルダーの\n"
                      "kukudat2.txt（Shift_JIS，改行 CR LF）から読み，保存するとそこに書き足します。\n"
                      "\n"
                      "  --help     この説明を表示して終了します\n"
                      "  --version  バージョンを表示して終了します\n"
                      "  --import   レシピのファイル（.json，保存したWebページ，.zip）を，画面と同じ確認をして\n"
                      "             kukudat2.txt に一度に追加し，レシピごとに追加したかどうかを表示します\n"
                      "    --dry-run              読んで確認するだけで，保存しません\n"
                      "    --replace              データファイルにある料理名のレシピは，保存済みのレシピと\n"
                      "                           置き換えます（元の版は履歴に残ります）\n"
                      "    --replace-unencodable  データファイルに保存できない文字を「〓」にして追加します\n"
                      "  --export   kukudat2.txt のすべてのレシピを zip（料理ごとに recipe.json）か\n"
                      "             JSON の配列に書き出します\n"
                      "\n"
                      "--import と --export は画面を使いません。終了ステータスは，すべてできたとき 0，\n"
                      "追加しなかったレシピがあるとき 1，何もできなかったとき 2 です。\n"
                      "\n"
                      "詳しくは man kukurina，または画面の「ヘルプ」（F1）を見てください。\n";

const char kVersion[] = "ククリナ " KUKU_VERSION "\n"
                        "ライセンス: GPL-3.0-or-later（GNU 一般公衆利用許諾書 第 3 版以降）\n"
                        "これはフリーソフトウェアです。無保証です。\n";

// An import or an export from the command line: no display, no windows.
int without_windows(int argc, char* argv[], const CommandLine& asked)
{
    name_local_time_zone_once();
    QCoreApplication app(argc, argv);
    RecipeBook book;
    QStringList files;
    for (const std::string& f : asked.files)
        files << QFile::decodeName(QByteArray::fromStdString(f));
    if (asked.action == CommandLine::Action::Export)
        return export_from_command_line(book, files.first(), stdout, stderr);
    return import_from_command_line(book, files, {asked.dry_run, asked.replace_unencodable, asked.replace}, stdout,
                                    stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any window: these need no display.
    switch (const CommandLine asked = read_command_line(argc, argv); asked.action) {
    case CommandLine::Action::Help: std::fputs(kUsage, stdout); return 0;
    case CommandLine::Action::Version: std::fputs(kVersion, stdout); return 0;
    case CommandLine::Action::Fault:
        std::fprintf(stderr, "kukurina: %s\n\n%s", asked.fault.c_str(), kUsage);
        return 2;
    case CommandLine::Action::Import:
    case CommandLine::Action::Export: return without_windows(argc, argv, asked);
    case CommandLine::Action::Run: break;
    }
    name_local_time_zone_once();
    // fontconfig reads its configuration meanwhile.
    StartupWarmup warmup;
    g_qt_handler = qInstallMessageHandler(message_while_connecting);
    g_connecting = true;
    QApplication app(argc, argv);
    g_connecting = false;
    qInstallMessageHandler(g_qt_handler);
    // Docks and task bars match the windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kukurina.Kukurina"));
    // Qt's font database is filled meanwhile.
    warmup.application_ready();
    QApplication::setStyle(new AppStyle);
    // Standard buttons read はい, いいえ, OK, キャンセル whatever the locale.
    QTranslator qt_ja;
    if (qt_ja.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_ja);
    install_font_substitutions();
    show_focus_everywhere(app);

    QtDialogs dialogs;
    AppState state;
    state.dialogs = &dialogs;
    state.sample_path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                        + QStringLiteral(KUKU_SAMPLE_FROM_BIN));

    Form1 form1(state, Form1::AtProgramStart::SplashFirst);
    std::unique_ptr<QPrinter> printer;
    AfterFirstPaint after_first_paint(&form1, [&] {
        warmup.finish();
        // A printer loads the print system's plugin and libraries. Nothing
        // can be printed before the window is up.
        printer = std::make_unique<QPrinter>();
        state.printer = printer.get();
    });
    form1.show();
    const int code = app.exec();
    warmup.finish();
    state.printer = nullptr;
    return code;
}
