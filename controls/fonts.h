// The layouts name the Windows Japanese fonts; these map them to the IPA
// fonts that Debian installs.
#pragma once

#include <QString>

// Registers the substitutions with QFont. Call once after QApplication exists.
void install_font_substitutions();

// The installed family that stands in for a layout's font name.
QString installed_family(const QString& layout_family);
