// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts name the Windows Japanese fonts; these map them to the IPA
// fonts that Debian installs.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Registers the substitutions with QFont, for fonts made in code with a
// layout's name. Call once after QApplication exists.
void install_font_substitutions();

// The installed family that stands in for a layout's font name.
QString installed_family(const QString& layout_family);

// Gives every widget under root (root included) the fonts its layout asks
// for: the installed family for a Windows font name, and the exact point
// size a layout carries in a "pointSizeF" property (layout files hold whole
// sizes only: 9.75 and 14.25 ride along that way).
void apply_layout_fonts(QWidget* root);

// While it lives, a widget given a font of its own or a "pointSizeF"
// property gets the installed family and the exact size at once, before
// anything measures text with it: a family that is not installed sends
// every font drawn with it through a search of all fallbacks, and a whole
// size made first is a font engine made for nothing. Widgets that inherit
// their font are left to inherit it.
class LayoutFontScope : public QObject {
public:
    LayoutFontScope();
    ~LayoutFontScope() override;
    LayoutFontScope(const LayoutFontScope&) = delete;
    LayoutFontScope& operator=(const LayoutFontScope&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets a window up from its layout (uic's setupUi) with the fonts the layout
// asks for: mapped as the layout sets them, then every widget made sure of.
template <typename Ui, typename Window> void setup_with_layout_fonts(Ui& ui, Window* window)
{
    {
        const LayoutFontScope scope;
        ui.setupUi(window);
    }
    apply_layout_fonts(window);
}
