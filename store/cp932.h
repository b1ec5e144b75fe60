// Conversion between the data file's code page 932 bytes and Unicode text,
// through glibc iconv ("CP932").
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The yen sign. Byte 5C reads as it (as on the systems that made these
// files), and both it and a typed backslash are stored as byte 5C.
inline constexpr char16_t kYenSign = u'\u00A5';

// Decodes code page 932 as glibc iconv "CP932" reads it, except that byte 5C
// reads as the yen sign rather than a backslash. A byte that
// does not start a valid character reads as U+FFFD and decoding goes on with
// the next byte, so CR and LF always decode as themselves and line structure
// survives broken bytes.
QString cp932_decode(QByteArrayView bytes);

// Decodes bytes from byte from (a line start) on and splits them into lines
// in the same pass: a line ends at CR LF or a lone CR (a lone LF is an
// ordinary character); the last line need not be ended. The lines' text,
// without line ends, is appended to out; where each line starts, in the bytes
// and in out, is appended to byte_starts and text_starts, then one more entry
// for the end of the bytes and of out.
void cp932_decode_lines(QByteArrayView bytes, QString& out, std::vector<qsizetype>& byte_starts,
                        std::vector<qsizetype>& text_starts, qsizetype from = 0);

struct Cp932Encoded {
    QByteArray bytes;
    // Set when some character would not read back as typed: its code point
    // and its index in the text. bytes is then empty.
    std::optional<char32_t> bad_char;
    qsizetype bad_index = -1;
    bool ok() const { return !bad_char.has_value(); }
};

// Encodes text so that it reads back exactly as typed. The JIS forms that
// Linux input methods type (〜 ‖ − ¢ £ ¬ —) are stored as their code page
// 932 counterparts and read back in the Microsoft form, and a backslash is
// stored as byte 5C and reads back as ¥; any other character that would
// change on the way back (emoji have no code at all) is reported and nothing
// is encoded.
Cp932Encoded cp932_encode(QStringView text);

// The Microsoft form that a JIS form character reads back as, or the
// character itself.
char32_t cp932_reading_form(char32_t c);
// The text as it reads back once stored: every JIS form in its Microsoft form.
QString cp932_reading_text(QStringView text);
