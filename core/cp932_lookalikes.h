// SPDX-License-Identifier: GPL-3.0-or-later
// Imported text made ready for the data file's code page 932: the common
// look-alikes it lacks mapped to what it has, and the rest found so that the
// preview can show them and, if the user agrees, replace them with "〓".
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// What stands for a character the file cannot hold, once the user agreed.
inline constexpr char16_t kGetaMark = u'\u3013';

// Composed (NFC), then each look-alike replaced: WAVE DASH and the other JIS
// forms by the forms the file reads back, MINUS SIGN by FULLWIDTH HYPHEN-MINUS,
// the vulgar fractions by "1/2" and so on, odd spaces by a space, bullets by
// "・"; invisible characters (soft hyphen, zero-width spaces and joiners,
// a byte-order mark) and variation selectors dropped.
QString map_cp932_lookalikes(QStringView text);
// The same, sharing the text when nothing in it changes.
QString map_cp932_lookalikes(const QString& text);

// The characters of text that the file cannot hold, each once, in order.
QList<char32_t> unencodable_chars(QStringView text);

// text with every character the file cannot hold replaced by "〓".
QString replace_unencodable_text(QStringView text);
