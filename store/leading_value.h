// SPDX-License-Identifier: GPL-3.0-or-later
// The number at the start of a text, as the calories line holds it.
#pragma once

#include <QStringView>

// The number at the start of a text, 0 when there is none. Spaces, tabs and
// line feeds are skipped wherever they stand; full-width digits, sign and
// decimal point count like their ASCII forms.
double leading_value(QStringView text);
