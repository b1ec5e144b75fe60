// SPDX-License-Identifier: GPL-3.0-or-later
// What a page saved from a browser holds for recipes: its JSON-LD and its
// schema.org microdata, read with libxml2's HTML parser in the encoding
// browsers would read it in (exchange/page_encoding.h).
#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QString>
#include <QStringList>

struct PageScripts {
    QStringList scripts;
    // The page's microdata items that are no other item's property, in
    // page order, each as the JSON-LD object it stands for: "@type" the
    // last part of its itemtype, a property's values a string, an object
    // (a nested item) or an array of them when it has several.
    QJsonArray items;
    bool out_of_memory = false; // the parser stopped for want of memory
    bool too_many_items = false; // microdata past what one page may build
    int stopped_at_line = 0; // or at a fault on this line (from 1) it could not get past
    QByteArray encoding; // the encoding it was read in, or, when iconv lacks it, the one it could not use
    bool unknown_encoding = false;
};

// The texts of every <script type="application/ld+json"> of the page and
// its microdata, in page order. The parser reads nothing from the network,
// loads no entities and builds no tree. A parser that stops short of the
// page's end (out of memory, or at a fault it cannot get past) gives its
// reason and nothing else: a page is read whole or not at all.
PageScripts read_page(QByteArrayView html);

// The most microdata items one page may build (each some 400 bytes).
inline constexpr qsizetype kMaxPageItems = 100000;
