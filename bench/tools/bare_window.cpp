// The least a Qt program with this program's main window could do: a main
// window holding one list, shown at once. Start-up is compared with it.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare list"));
    auto* list = new QListWidget(&window);
    window.setCentralWidget(list);
    window.resize(640, 480);
    window.show();
    return app.exec();
}
