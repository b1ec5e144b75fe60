// SPDX-License-Identifier: GPL-3.0-or-later
// Places and sizes in the layout files against the twips the windows are
// drawn in (15 twips to a pixel).
#include <QFile>
#include <QHash>
#include <QRect>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// Every widget's geometry in one layout file, by object name.
QHash<QString, QRect> read_geometries(const QString& file)
{
    QHash<QString, QRect> out;
    QFile f(file);
    // An unreadable file gives an empty hash, so places() fails on the missing name instead.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    // Stack of the open widget elements' names; a geometry property belongs to the innermost one,
    // so nested widgets each record their own rectangle.
    QStringList names; // enclosing widgets
    // Name of the property element being read; cleared at its end, so x, y, width and height count
    // only while a geometry property is open.
    QString property;
    // Reused for every geometry. moveLeft and moveTop keep the size, while setWidth and setHeight
    // keep the corner, so the four fields may come in any order.
    QRect r;
    // Which of the four fields the next text node fills; empty outside them.
    QString field;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto tag = xml.name();
            if (tag == u"widget")
                names.append(xml.attributes().value("name").toString());
            else if (tag == u"property")
                property = xml.attributes().value("name").toString();
            else if (property == u"geometry" && (tag == u"x" || tag == u"y" || tag == u"width" || tag == u"height"))
                field = tag.toString();
        } else if (xml.isCharacters() && !field.isEmpty()) {
            // toInt gives 0 for text that is not a number.
            const int v = xml.text().toInt();
            if (field == u"x")
                r.moveLeft(v);
            else if (field == u"y")
                r.moveTop(v);
            else if (field == u"width")
                r.setWidth(v);
            else
                r.setHeight(v);
            // Cleared after one text node, so the whitespace after the closing tag is not read
            // into the same field.
            field.clear();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"widget")
                names.removeLast();
            else if (xml.name() == u"property") {
                // Stored at the end of the property, once all four fields are in. A later widget
                // with the same name replaces the earlier entry.
                if (property == u"geometry" && !names.isEmpty())
                    out.insert(names.last(), r);
                property.clear();
            }
        }
    }
    return out;
}
} // namespace

class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a layout file without its .ui suffix, a widget's object name and its expected
    // rectangle in twips.
    void places_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        struct Row {
            const char* file;
            const char* name;
            int l, t, w, h;
        };
        const Row rows[] = {
            {"form1", "Form1", 0, 0, 9405, 7290},
            {"form1", "Frame3", 120, 120, 4575, 4935},
            {"form1", "Label1", 120, 360, 1455, 315},
            {"form1", "Label4", 1560, 360, 1455, 315},
            {"form1", "Label5", 3000, 360, 1455, 315},
            {"form1", "List1", 120, 840, 4335, 3900},
            {"form1", "Label3", 120, 5040, 2655, 375},
            {"form1", "Label2", 2760, 5040, 1215, 375},
            {"form1", "Label15", 3960, 5040, 735, 375},
            {"form1", "Image1", 0, 5640, 480, 480},
            {"form1", "SSTab1", 4800, 120, 4455, 5295},
            {"form1", "Frame1", 120, 480, 1215, 2775},
            {"form1", "SSCommand1", 120, 360, 975, 375},
            {"form1", "SSCommand5", 120, 2280, 975, 375},
            {"form1", "Frame2", 1440, 480, 1455, 4695},
            {"form1", "SSCommand6", 120, 360, 1215, 375},
            {"form1", "SSCommand14", 120, 4200, 1215, 375},
            {"form1", "Frame4", 3000, 480, 1215, 4215},
            {"form1", "SSCommand15", 120, 360, 975, 375},
            {"form1", "SSCommand27", 120, 3720, 975, 375},
            {"form1", "Frame5", 120, 480, 4215, 4575},
            {"form1", "Label11", 360, 480, 2895, 375},
            {"form1", "Text3", 720, 960, 1335, 375},
            {"form1", "Label13", 2160, 960, 855, 375},
            {"form1", "Label12", 600, 1560, 735, 375},
            {"form1", "Text4", 1440, 1560, 1335, 375},
            {"form1", "Label10", 2880, 1560, 735, 375},
            {"form1", "Label9", 1440, 2040, 2295, 375},
            {"form1", "Label14", 600, 2520, 2955, 1245},
            {"form1", "SSCommand25", 2760, 3840, 1095, 375},
            {"form1", "Shape1", 5280, 5640, 3615, 495},
            {"form1", "Label6", 5760, 5760, 1290, 240},
            {"form1", "Label7", 7080, 5760, 855, 255},
            {"form1", "Label8", 8040, 5760, 375, 255},
            {"form1", "SSCommand28", 3480, 6360, 1455, 375},
            {"form1", "SSCommand22", 5040, 6360, 2055, 375},
            {"form1", "SSCommand23", 7200, 6360, 975, 375},
            {"form1", "SSCommand21", 8280, 6360, 975, 375},
            {"frmabout", "frmAbout", 0, 0, 4800, 5730},
            {"frmabout", "lblTitle", 360, 240, 3285, 480},
            {"frmabout", "lblVersion", 3000, 840, 1485, 225},
            {"frmabout", "Image1", 480, 1200, 3420, 1425},
            {"frmabout", "Line1_0", 120, 2760, 4560, 30},
            {"frmabout", "Line1_1", 120, 2760, 4560, 15},
            {"frmabout", "SSCommand2", 3120, 5160, 1335, 375},
            {"form4", "Form4", 0, 0, 6105, 765},
            {"form4", "Text1", 0, 0, 6135, 855},
        };
        // Row names read "file widget". The next loop ends with SSCommand14 at top 360 + 8 × 480 =
        // 4200, the same rectangle as its table row, and its first step repeats SSCommand6.
        for (const Row& r : rows)
            QTest::addRow("%s %s", r.file, r.name) << r.file << r.name << QRect(r.l, r.t, r.w, r.h);
        // The rest of the button columns follow at steps of 480 twips.
        for (int k = 0; k < 9; ++k)
            QTest::addRow("form1 SSCommand%d", 6 + k)
                << "form1" << QString("SSCommand%1").arg(6 + k) << QRect(120, 360 + 480 * k, 1215, 375);
        // Eight buttons, not consecutively numbered, run from top 360 for SSCommand15 to 360 + 7 ×
        // 480 = 3720 for SSCommand27, matching its row above.
        const char* methods[] = {"SSCommand15", "SSCommand16", "SSCommand17", "SSCommand18",
                                 "SSCommand19", "SSCommand24", "SSCommand26", "SSCommand27"};
        for (int k = 0; k < 8; ++k)
            QTest::addRow("form1 %s", methods[k]) << "form1" << methods[k] << QRect(120, 360 + 480 * k, 975, 375);
    }
    void places()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        // The layout file is parsed again for every row.
        const QHash<QString, QRect> g = read_geometries(QStringLiteral(KUKU_UI_DIR "/") + file + ".ui");
        QVERIFY2(g.contains(name), qPrintable(name));
        const QRect px = g.value(name);
        // Integer division at 15 twips to a pixel: Form1's 9405 × 7290 twips must read as 627 ×
        // 486 pixels, and Line1_1's 15-twip height as 1 pixel.
        QCOMPARE(px, QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    }
};

// Only XML is read, so no widgets are created and a core application suffices.
QTEST_GUILESS_MAIN(TestLayouts)
#include "test_layouts.moc"
