// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/bench_app.h"

#include "controls/fonts.h"

QApplication& bench_application()
{
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // which here is the rest of the run.
    static int argc = 1;
    static char name[] = "kukurina_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The earlier handler is kept in a static so the lambda can call it without a capture, as
        // qInstallMessageHandler takes a plain function pointer.
        static const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& msg) {
                  if (!msg.contains(QLatin1String("does not support raise()")))
                      previous(type, context, msg);
              });
        static QApplication a(argc, argv);
        install_font_substitutions();
        return &a;
    }();
    return *app;
}
