// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt program with this program's main window could do: a main
// window holding one list, shown at once. Start-up is compared with it.
//
//   kukurina_bare_window [--item TEXT]
//
// With --item the list holds one item with that text, so the window draws
// text: fontconfig starts and a font is loaded and drawn from, which the empty
// list never does. That tells apart what any window with text pays.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare list"));
    auto* list = new QListWidget(&window);
    const QStringList args = QApplication::arguments();
    const qsizetype item = args.indexOf(QStringLiteral("--item"));
    if (item > 0 && item + 1 < args.size())
        list->addItem(args.at(item + 1));
    window.setCentralWidget(list);
    window.resize(640, 480);
    window.show();
    return app.exec();
}
