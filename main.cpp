#include "controls/dialogs.h"
#include "controls/focus_ring.h"
#include "controls/fonts.h"
#include "app/app_state.h"
#include "main_window/form1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPrinter>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Standard buttons read はい, いいえ, OK, キャンセル whatever the locale.
    QTranslator qt_ja;
    if (qt_ja.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_ja);
    install_font_substitutions();
    show_focus_everywhere(app);

    QtDialogs dialogs;
    QPrinter printer;
    AppState state;
    state.printer = &printer;
    state.dialogs = &dialogs;

    Form1 form1(state);
    form1.start_up();
    form1.show();
    return app.exec();
}
