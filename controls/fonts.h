// The layouts name the Windows Japanese fonts; these map them to the IPA
// fonts that Debian installs.
#pragma once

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
