#include "controls/fonts.h"
#include "store/line_table.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    install_font_substitutions();
    LineTable table;
    load_lines(table);
    qsizetype dishes = 0;
    for (qsizetype k = 0; k < table.line_count(); ++k)
        if (table.rec_lines(k) == u"料理名" && table.rec_lines(k + 1) != u"ジャンル")
            ++dishes;
    QLabel label(QStringLiteral("ククリナ: %1 品").arg(dishes));
    label.setWindowTitle(QStringLiteral("ククリナ"));
    label.resize(320, 120);
    label.show();
    return app.exec();
}
