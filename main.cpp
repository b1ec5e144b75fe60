#include "controls/app_style.h"
#include "controls/dialogs.h"
#include "controls/focus_ring.h"
#include "controls/fonts.h"
#include "app/app_state.h"
#include "app/startup_warmup.h"
#include "main_window/form1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPrinter>
#include <QTranslator>

#include <memory>

namespace {

// Sets up the printer once the main window has painted for the first time:
// a printer loads the print system's plugin and libraries, which need not
// hold up the first sight of the window. Nothing can be printed before then.
class PrinterAfterFirstPaint : public QObject {
public:
    PrinterAfterFirstPaint(AppState& state, QWidget* window) : state_(state) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !printer_) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { set_up(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void set_up()
    {
        if (printer_)
            return;
        printer_ = std::make_unique<QPrinter>();
        state_.printer = printer_.get();
    }

    AppState& state_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace

int main(int argc, char* argv[])
{
    // fontconfig reads its configuration meanwhile.
    StartupWarmup warmup;
    QApplication app(argc, argv);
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

    Form1 form1(state, Form1::AtProgramStart::SplashFirst);
    PrinterAfterFirstPaint printer(state, &form1);
    form1.show();
    const int code = app.exec();
    state.printer = nullptr;
    return code;
}
