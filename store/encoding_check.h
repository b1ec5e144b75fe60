// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a data file that an editor converted to another encoding from one
// in code page 932: read as code page 932 it lists no dish at all, and a
// save would append code page 932 bytes to it, leaving two encodings in one
// file.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

struct ForeignEncoding {
    QString name; // as told to the user: "UTF-8", "UTF-16LE", ...
    // The shell command that turns the file named file (in the working
    // folder) back into code page 932 with CR LF line ends.
    QString convert_command(const QString& file) const;

    QString iconv_from; // the name iconv takes for it
    bool bom = false; // a byte-order mark iconv would not drop by itself
    bool bare_lf = false; // lines end in LF alone
};

// The encoding of bytes when it is surely not code page 932: a UTF-8 or
// UTF-16 byte-order mark; NUL bytes, all on even or all on odd places and
// in a tenth of the two-byte units at least (UTF-16 without a mark); or valid UTF-8 that holds text beyond ASCII but
// not the record label "料理名" as code page 932 writes it. Plain ASCII
// and every code page 932 file give std::nullopt.
std::optional<ForeignEncoding> foreign_encoding(QByteArrayView bytes);

// Why a file in another encoding is neither read nor saved into, with the
// command that converts it back, in Japanese.
QString foreign_encoding_message(const ForeignEncoding& found, const QString& path);
