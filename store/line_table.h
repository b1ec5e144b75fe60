// SPDX-License-Identifier: GPL-3.0-or-later
// The data file held in memory: the bytes of "kukudat2.txt", where each line
// starts, and what the listings need of the lines' texts (tags, labels,
// names, calories); any line's text is decoded from its bytes when asked.
#pragma once

#include "store/cp932.h"
#include "store/file_errors.h"
#include "store/leading_value.h"
#include "store/line_tags.h"
#include "store/page_buffer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <span>
#include <sys/stat.h>
#include <vector>

// The data file's name; it carries no directory, so it is the one in the
// working directory.
inline constexpr char kDataFileName[] = "kukudat2.txt";

enum class LoadStatus {
    Loaded, // the file was read (a 0-byte file gives an empty table)
    Missing, // no such file: the table is empty
    Unreadable, // the file exists but could not be read: the table is unchanged
};

struct LoadResult {
    LoadStatus status = LoadStatus::Loaded;
    QString reason; // why, in Japanese, when the status is Unreadable
    bool ok() const { return status != LoadStatus::Unreadable; }
};

class LineTable;

// Reads the whole data file into table. A symbolic link on the way is
// followed only where the data_path rules allow it.
LoadResult load_lines(LineTable& table, const QString& path = QString::fromLatin1(kDataFileName));

// Reads the file name in the folder handle folder (never through a link at
// that name) into table; *read, when given, receives the file's status as
// it was when reading ended (st_mode 0 when there was no file). With
// keep_if_missing, a missing file leaves the table as it was (a save that
// refuses to take a vanished file for an empty one keeps what it knew).
LoadResult load_lines_at(LineTable& table, int folder, const QByteArray& name, struct stat* read = nullptr,
                         bool keep_if_missing = false);

class LineTable {
public:
    // Line k of the last load, decoded from its bytes on each call (the table
    // keeps the bytes only: a decoded copy of every line would cost as much
    // memory again). Any k outside 0 .. line_count()-1 reads as the empty
    // text, so look-ahead and look-behind never leave the table.
    QString rec_lines(qsizetype k) const;
    // Whether line k reads exactly text; false outside the loaded lines.
    // Decodes nothing unless the line's byte length fits the text.
    bool line_reads(qsizetype k, QStringView text) const;
    // leading_value of line k; 0 outside the loaded lines. Kept from the
    // load for the lines below a "カロリー" label, read on demand elsewhere.
    double rec_values(qsizetype k) const;
    qsizetype line_count() const { return byte_starts_.empty() ? 0 : qsizetype(byte_starts_.size()) - 1; }

    // classify_line of line k; Other outside the loaded lines.
    LineTag tag(qsizetype k) const { return (k < 0 || k >= line_count()) ? LineTag::Other : tags_[size_t(k)]; }
    // The texts of the given lines, in order, as rec_lines reads them.
    // Listings take their dish names through this: a name line (the line
    // after a "料理名" label) comes as a string shared with the table, decoded
    // the first time it is listed, so later listings decode nothing.
    QStringList copy_lines(std::span<const qsizetype> lines) const;
    // Every line tagged with the label t (NameLabel .. Eof), ascending.
    // (Line numbers are 32 bits wide: a file below kMaxBytes has fewer lines.)
    std::span<const quint32> label_lines(LineTag t) const
    {
        const size_t i = size_t(t);
        return i < label_lines_.size() ? std::span<const quint32>(label_lines_[i].data(), label_lines_[i].size())
                                       : std::span<const quint32>();
    }

    // The first line from line from on (line_count() included, which reads
    // as the empty text) that reads exactly text; -1 when none does. Faster
    // than comparing rec_lines one by one: the lookups and the duplicate
    // test of a save scan the whole table, and every character has one byte
    // length in code page 932, so only lines of the text's byte length are
    // decoded.
    qsizetype find_line(QStringView text, qsizetype from = 0) const;

    // The bytes line k was read from, without its line end. A rewrite puts
    // these back unchanged, so nothing the decoder could not read is lost.
    QByteArrayView raw_line(qsizetype k) const;
    // The bytes of the last load, whole; raw_line(k) lies inside them.
    QByteArrayView raw_bytes() const { return QByteArrayView(bytes_.data(), qsizetype(bytes_.size())); }
    // Where each line starts in raw_bytes() (line end of the line before
    // included), then the end of the bytes: line_count() + 1 entries.
    std::span<const quint32> raw_starts() const;
    // How many lines from the first on end in CR LF, all of them but the
    // last at most: a rewrite copies those as they lie, with no look at
    // each line's end.
    qsizetype crlf_lines() const
    {
        return line_count() == 0 ? 0 : qsizetype(std::min(first_bare_end_, size_t(line_count() - 1)));
    }

    // Replaces the table with the lines of bytes (code page 932; lines end at
    // CR LF or a lone CR, a lone LF is an ordinary character). Files are
    // limited to kMaxBytes, which the 32-bit positions can reach.
    // The table keeps its own copy of bytes in its own pages.
    void assign(const QByteArray& bytes);
    void clear()
    {
        assign({});
        from_file_ = false;
    }
    // Replaces lines from .. to - 1 with lines (whole lines, each ended by
    // CR LF), leaving the table as if the bytes so changed had been
    // loaded, without reading the lines after them again: a record changed
    // in place costs what it changes, not the rest of the file. False, with
    // the table unchanged, where it cannot be done so (a line ending in a
    // lone CR at or after from, lines not so ended, a file grown too
    // large); the caller then loads the new bytes.
    bool splice_lines(qsizetype from, qsizetype to, QByteArrayView lines);
    // Whether the last load found a file (false for a missing one, and for
    // a table never loaded): a save must not take a file that vanished
    // since for an empty one.
    bool from_file() const { return from_file_; }

    static constexpr qsizetype kMaxBytes = qsizetype(0xFFFFFFFE);

private:
    friend LoadResult load_lines_at(LineTable&, int, const QByteArray&, struct stat*, bool);
    // Reads fd to its end as the new bytes (about expected of them) and
    // loads them; 0, or the error number with the table unchanged.
    int read_in(int fd, qsizetype expected);
    // Loads bytes_, whose first same bytes are those of the last load.
    void reload(size_t same);
    // Whether line k (inside the table) reads text, which takes width bytes.
    bool reads(qsizetype k, QStringView text, size_t width) const;
    // find_line for a text that only these bytes (not empty) read as.
    qsizetype find_bytes(QByteArrayView bytes, qsizetype from) const;

    line_table_detail::PodArray<char> bytes_;
    // Where each line starts in bytes_, then one entry for their end.
    line_table_detail::PodArray<quint32> byte_starts_;
    line_table_detail::PodArray<LineTag> tags_;
    // The first line that ends in a lone CR (or has no end); kNoBareEnd when
    // every line ends in CR LF.
    static constexpr size_t kNoBareEnd = ~size_t(0);
    size_t first_bare_end_ = kNoBareEnd;
    // Where each label stands, by tag, so listings go from label to label.
    std::array<line_table_detail::PodArray<quint32>, size_t(LineTag::FirstWord)> label_lines_;
    // leading_value of the line below each "カロリー" label, in the order of
    // label_lines_[CaloriesLabel] (a label on the last line has none).
    line_table_detail::PodArray<double> calorie_values_;
    mutable size_t calorie_hint_ = 0; // where the next rec_values looks first
    // Every name line, ascending, and its text once listed (null before).
    line_table_detail::PodArray<quint32> name_lines_;
    mutable std::vector<QString> names_;
    bool from_file_ = false;
};
