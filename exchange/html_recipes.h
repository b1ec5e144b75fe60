// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON-LD of a page saved from a browser, read with libxml2's HTML
// parser, which follows the charset the page declares (Shift_JIS too).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct PageScripts {
    QStringList scripts;
    bool out_of_memory = false; // the parser stopped for want of memory
    int stopped_at_line = 0; // or at a fault on this line (from 1) it could not get past
};

// The texts of every <script type="application/ld+json"> of the page, in
// page order. The parser reads nothing from the network, loads no entities
// and builds no tree. A parser that stops short of the page's end (out of
// memory, or at a fault it cannot get past) gives its reason and no
// scripts: a page is read whole or not at all.
PageScripts ld_json_scripts(QByteArrayView html);
