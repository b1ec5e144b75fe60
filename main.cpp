// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/app_style.h"
#include "controls/dialogs.h"
#include "controls/focus_ring.h"
#include "controls/fonts.h"
#include "app/app_state.h"
#include "startup_warmup.h"
#include "main_window/form1.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPrinter>
#include <QTranslator>

#include <functional>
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

} // namespace

int main(int argc, char* argv[])
{
    // fontconfig reads its configuration meanwhile, and the heap is made ready.
    StartupWarmup warmup;
    QApplication app(argc, argv);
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
