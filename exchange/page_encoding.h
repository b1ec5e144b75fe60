// SPDX-License-Identifier: GPL-3.0-or-later
// The encoding of a saved page, decided as browsers decide it: a byte-order
// mark, then the HTTP headers a saved page may keep before it, then a meta
// charset in its first 1,024 bytes wherever it stands there, and where
// nothing is declared, a guess from the bytes (libuchardet), Shift_JIS when
// even that finds nothing, as browsers in Japanese do.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct PageEncoding {
    enum class From { ByteOrderMark, Headers, Meta, Guess, Default };
    QByteArray name; // as iconv knows it: "UTF-8", "CP932", "EUC-JP-MS", ...
    From from = From::Default;
    qsizetype body_at = 0; // where the page proper starts (after a mark or the headers)
    int header_lines = 0; // lines the headers take, for the lines named in messages
};

PageEncoding page_encoding(QByteArrayView page);

// The iconv name for an encoding label as pages write it ("shift_jis",
// "x-euc-jp", "utf8"...), empty for a label no browser knows.
QByteArray encoding_for_label(QByteArrayView label);

// iconv's Windows code pages read a few JIS characters as their full-width
// look-alikes (WAVE DASH as FULLWIDTH TILDE...); browsers, and the page's
// author, read the JIS ones. Puts those back, for text read in `encoding`.
void as_browsers_read(QString& text, const QByteArray& encoding);
