// The data file held in memory: every line of "kukudat2.txt" with its text,
// its numeric reading, and the bytes it was read from.
#pragma once

#include "store/cp932.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <span>
#include <vector>

// The data file's name; it carries no directory, so it is the one in the
// working directory.
inline constexpr char kDataFileName[] = "kukudat2.txt";

// The number at the start of a text, 0 when there is none. Spaces, tabs and
// line feeds are skipped wherever they stand; full-width digits, sign and
// decimal point count like their ASCII forms.
double leading_value(QStringView text);

// What a line is to the record layout, worked out once per load so that the
// listings can step from label to label and compare tags instead of texts.
// Every text that a record's labels and category fields commonly hold has a
// tag of its own; two lines with the same tag other than Other read the same.
enum class LineTag : unsigned char {
    Other,
    NameLabel,     // "料理名"
    GenreLabel,    // "ジャンル"
    KindLabel,     // "種別"
    MethodLabel,   // "調理法"
    CaloriesLabel, // "カロリー"
    Eof,           // "EOF"
    FirstWord,     // from here on: one tag for each word of category_words()
};

// The category vocabulary and the three all-texts, each with a tag of its
// own: FirstWord + its index here.
const std::vector<QStringView>& category_words();

// The tag of a line's text: classify_line(a) == classify_line(b) != Other
// means a == b.
LineTag classify_line(QStringView text);

class LineTable {
public:
    // Line k of the last load. Any k outside 0 .. line_count()-1 reads as the
    // empty text, so look-ahead and look-behind never leave the table.
    // The view stays valid until the next load; copy it to keep it longer.
    QStringView rec_lines(qsizetype k) const
    {
        if (k < 0 || k >= line_count())
            return {};
        // The text holds no line ends: a line runs to the next one's start.
        const qsizetype pos = text_starts_[size_t(k)];
        return QStringView(text_).mid(pos, text_starts_[size_t(k) + 1] - pos);
    }
    // leading_value of line k; 0 outside the loaded lines.
    double rec_values(qsizetype k) const
    {
        return (k < 0 || k >= line_count()) ? 0.0 : values_[size_t(k)];
    }
    qsizetype line_count() const { return qMax(qsizetype(text_starts_.size()) - 1, qsizetype(0)); }

    // classify_line of line k; Other outside the loaded lines.
    LineTag tag(qsizetype k) const
    {
        return (k < 0 || k >= line_count()) ? LineTag::Other : tags_[size_t(k)];
    }
    // The texts of the given lines, in order, as rec_lines reads them.
    // Listings take their dish names through this: a name line (the line
    // after a "料理名" label) comes as a string shared with the table, made
    // the first time it is listed, so later listings copy no text.
    QStringList copy_lines(std::span<const qsizetype> lines) const;
    // Every line tagged with the label t (NameLabel .. Eof), ascending.
    std::span<const qsizetype> label_lines(LineTag t) const
    {
        const size_t i = size_t(t);
        return i < label_lines_.size() ? std::span<const qsizetype>(label_lines_[i]) : std::span<const qsizetype>();
    }

    // The first line from line from on (line_count() included, which reads
    // as the empty text) that reads exactly text; -1 when none does. Faster
    // than comparing rec_lines one by one: the lookups and the duplicate
    // test of a save scan the whole table.
    qsizetype find_line(QStringView text, qsizetype from = 0) const;

    // The bytes line k was read from, without its line end. A rewrite puts
    // these back unchanged, so nothing the decoder could not read is lost.
    QByteArrayView raw_line(qsizetype k) const;
    // The bytes of the last load, whole; raw_line(k) lies inside them.
    QByteArrayView raw_bytes() const { return bytes_; }
    // Where each line starts in raw_bytes() (line end of the line before
    // included), then the end of the bytes: line_count() + 1 entries.
    std::span<const qsizetype> raw_starts() const { return byte_starts_; }

    // Replaces the table with the lines of bytes (code page 932; lines end at
    // CR LF or a lone CR, a lone LF is an ordinary character).
    void assign(QByteArray bytes) { swap_in(bytes); }
    // As assign, but hands the previous bytes back in bytes, so that a caller
    // loading again and again reuses one buffer.
    void swap_in(QByteArray& bytes);
    void clear() { assign({}); }

private:
    QByteArray bytes_;
    QString text_;
    // Where each line starts in bytes_ and in text_, then one entry for their
    // ends. Kept apart so that a scan of the text reads only text_starts_.
    std::vector<qsizetype> byte_starts_{0};
    std::vector<qsizetype> text_starts_{0};
    std::vector<double> values_;
    std::vector<LineTag> tags_;
    // Where each label stands, by tag, so listings go from label to label.
    std::array<std::vector<qsizetype>, size_t(LineTag::FirstWord)> label_lines_;
    // Every name line, ascending, and its text once listed (null before).
    std::vector<qsizetype> name_lines_;
    mutable std::vector<QString> names_;
};

enum class LoadStatus {
    Loaded,     // the file was read (a 0-byte file gives an empty table)
    Missing,    // no such file: the table is empty
    Unreadable, // the file exists but could not be read: the table is unchanged
};

struct LoadResult {
    LoadStatus status = LoadStatus::Loaded;
    QString reason; // why, in Japanese, when the status is Unreadable
    bool ok() const { return status != LoadStatus::Unreadable; }
};

// Reads the whole data file into table.
LoadResult load_lines(LineTable& table, const QString& path = QString::fromLatin1(kDataFileName));

// A short Japanese description of a system error number, for messages.
QString describe_file_error(int err);

// Why a data file that is neither a regular file nor a folder (a named
// pipe, a device, a socket) is refused, in Japanese.
QString describe_not_regular_file();
