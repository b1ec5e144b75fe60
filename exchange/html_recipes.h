// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON-LD of a page saved from a browser, read with libxml2's HTML
// parser, which follows the charset the page declares (Shift_JIS too).
#pragma once

#include <QByteArrayView>
#include <QStringList>

// The texts of every <script type="application/ld+json"> of the page, in
// page order. The parser reads nothing from the network and loads no
// entities.
QStringList ld_json_scripts(QByteArrayView html);
