// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmarks (the outline a PDF reader lists beside the pages) and the
// document title, added to a finished PDF file. Qt writes neither outlines
// nor a way to ask for them, so they are appended as an incremental update:
// the bytes written stay as they are, new objects and a new cross-reference
// section follow them, and readers take the last section as the file's.
#pragma once

#include <QList>
#include <QString>

struct OutlineEntry {
    QString title;
    int page = 0; // counted from 0, in the document's page order
};

// Appends the outline entries (one level, in the order given; the reader
// opens with them shown) and sets the title. Returns an empty text on
// success, else why not (in Japanese, for the user); the file is then
// as it was, or as far as the append got.
QString add_pdf_outline(const QString& path, const QString& title, const QList<OutlineEntry>& entries);
