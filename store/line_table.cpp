// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/line_table.h"

#include "store/cp932.h"
#include "store/data_path.h"
#include "store/line_scan.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Length of the common start of a and b; memcmp block by block is far
// faster than comparing byte by byte.
qsizetype common_prefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    constexpr qsizetype kBlock = 4096;
    qsizetype i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

namespace {

// How many bytes any line that reads text has.
size_t byte_width(QStringView text)
{
    size_t n = 0;
    for (const QChar c : text)
        n += cp932_byte_width(c.unicode());
    return n;
}

} // namespace

QString LineTable::rec_lines(qsizetype k) const { return cp932_decode(raw_line(k)); }

bool LineTable::line_reads(qsizetype k, QStringView text) const
{
    return k >= 0 && k < line_count() && reads(k, text, byte_width(text));
}

bool LineTable::reads(qsizetype k, QStringView text, size_t width) const
{
    const QByteArrayView raw = raw_line(k);
    if (size_t(raw.size()) != width)
        return false;
    if (width == 0)
        return true;
    const qsizetype pos = raw.data() - bytes_.data();
    const qsizetype end = pos + raw.size();
    // The first character alone settles most lines of the right length.
    char16_t first[2];
    char16_t* o = first;
    cp932_decode_to_cr(bytes_.data(), pos, std::min(end, pos + 2), o);
    if (first[0] != text.front().unicode())
        return false;
    constexpr qsizetype kSmall = 128;
    char16_t small[kSmall];
    std::unique_ptr<char16_t[]> large;
    char16_t* const buf = raw.size() <= kSmall ? small : (large.reset(new char16_t[size_t(raw.size())]), large.get());
    o = buf;
    cp932_decode_to_cr(bytes_.data(), pos, end, o);
    return QStringView(buf, o - buf) == text;
}

qsizetype LineTable::find_line(QStringView text, qsizetype from) const
{
    const qsizetype n = line_count();
    if (from < 0)
        from = 0;
    if (from > n)
        return -1;
    const size_t width = byte_width(text);
    if (n == 0)
        return text.isEmpty() ? 0 : -1;
    if (width > size_t(kMaxBytes))
        return -1;
    if (!text.isEmpty())
        if (const std::optional<QByteArray> only = only_encoding(text))
            return find_bytes(*only, from);
    // Blocks of lines are first sifted by byte length (the text's own, plus
    // a line end of none, one or two bytes) without a branch per line; only
    // the lines of that length are decoded.
    const quint32* const starts = byte_starts_.data();
    const quint32 want = quint32(width);
    constexpr qsizetype kBlock = 16;
    qsizetype k = from;
    for (; k + kBlock <= n; k += kBlock) {
        bool hit = false;
        for (qsizetype j = 0; j < kBlock; ++j)
            hit |= starts[k + j + 1] - starts[k + j] - want <= 2u;
        if (hit)
            for (qsizetype j = 0; j < kBlock; ++j)
                if (reads(k + j, text, width))
                    return k + j;
    }
    for (; k < n; ++k)
        if (reads(k, text, width))
            return k;
    return text.isEmpty() ? n : -1; // line n reads as the empty text
}

qsizetype LineTable::find_bytes(QByteArrayView bytes, qsizetype from) const
{
    // Blocks are sifted by length and first byte, reading the line starts
    // and the first byte of each line in order, without a branch per line.
    const qsizetype n = line_count();
    const quint32* const starts = byte_starts_.data();
    const char* const b = bytes_.data();
    const quint32 last = quint32(bytes_.size() - 1); // the table holds a line, so a byte
    const quint32 want = quint32(bytes.size());
    const char first = bytes.front();
    auto matches = [&](qsizetype k) { return raw_line(k) == bytes; };
    constexpr qsizetype kBlock = 16;
    qsizetype k = from;
    for (; k + kBlock <= n; k += kBlock) {
        bool hit = false;
        for (qsizetype j = 0; j < kBlock; ++j)
            hit |= (starts[k + j + 1] - starts[k + j] - want <= 2u) & (b[std::min(starts[k + j], last)] == first);
        if (hit)
            for (qsizetype j = 0; j < kBlock; ++j)
                if (matches(k + j))
                    return k + j;
    }
    for (; k < n; ++k)
        if (matches(k))
            return k;
    return -1;
}

double LineTable::rec_values(qsizetype k) const
{
    if (k < 0 || k >= line_count())
        return 0.0;
    if (k > 0 && tags_[size_t(k) - 1] == LineTag::CaloriesLabel) {
        // Listings ask in table order, so the next label is tried first.
        const line_table_detail::PodArray<quint32>& labels = label_lines_[size_t(LineTag::CaloriesLabel)];
        size_t j = calorie_hint_;
        if (j >= calorie_values_.size() || labels[j] != k - 1)
            j = size_t(std::lower_bound(labels.begin(), labels.end(), k - 1) - labels.begin());
        calorie_hint_ = j + 1;
        return calorie_values_[j];
    }
    return leading_value(rec_lines(k));
}

QByteArrayView LineTable::raw_line(qsizetype k) const
{
    if (k < 0 || k >= line_count())
        return {};
    const qsizetype pos = byte_starts_[size_t(k)];
    qsizetype end = byte_starts_[size_t(k) + 1];
    // Leave out the line end, CR LF or a lone CR; the last line may have none.
    const char* b = bytes_.data();
    if (end - pos >= 2 && b[end - 1] == '\n' && b[end - 2] == '\r')
        end -= 2;
    else if (end > pos && b[end - 1] == '\r')
        end -= 1;
    return QByteArrayView(b + pos, end - pos);
}

std::span<const quint32> LineTable::raw_starts() const
{
    static const quint32 none = 0;
    if (byte_starts_.empty())
        return std::span<const quint32>(&none, 1);
    return std::span<const quint32>(byte_starts_.data(), byte_starts_.size());
}

void LineTable::assign(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        throw std::length_error("data file too large");
    const size_t n = size_t(bytes.size());
    const size_t same = size_t(common_prefix(raw_bytes(), bytes));
    bytes_.reserve(n);
    if (n > same)
        std::memcpy(bytes_.data() + same, bytes.constData() + same, n - same);
    bytes_.resize(n);
    bytes_.trim();
    reload(same);
}

int LineTable::read_in(int fd, qsizetype expected)
{
    if (expected > kMaxBytes)
        return EFBIG;
    auto read_some = [fd](char* to, size_t n) -> ssize_t {
        for (;;) {
            const ssize_t r = ::read(fd, to, n);
            if (r >= 0 || errno != EINTR)
                return r;
        }
    };
    // While the file matches the bytes held, it passes through a small
    // buffer and is only compared: an unchanged part is neither copied nor
    // faulted in again.
    constexpr size_t kChunk = size_t(1) << 18;
    static thread_local std::unique_ptr<char[]> chunk_buffer(new char[kChunk]);
    char* const chunk = chunk_buffer.get();
    const size_t old_n = bytes_.size();
    size_t same = 0;
    size_t got = 0;
    // The held bytes that new ones overwrite, put back if reading fails (a
    // save changes only the end; a file changed elsewhere costs this copy).
    line_table_detail::PodArray<char> old_tail;
    std::vector<char> small_tail;
    bool differs = false;
    while (same < old_n) {
        const ssize_t r = read_some(chunk, kChunk);
        if (r < 0)
            return errno;
        if (r == 0)
            break;
        const size_t m = size_t(
            common_prefix(QByteArrayView(chunk, r), QByteArrayView(bytes_.data() + same, qsizetype(old_n - same))));
        if (m < size_t(r)) {
            const size_t tail = old_n - same - m;
            if (tail < (size_t(1) << 20)) { // small, as after a save: warm heap memory
                small_tail.assign(bytes_.data() + same + m, bytes_.data() + old_n);
            } else {
                old_tail.reserve(tail);
                old_tail.advise_huge(old_tail.capacity());
                old_tail.resize(tail);
                std::memcpy(old_tail.data(), bytes_.data() + same + m, tail);
            }
            bytes_.reserve(std::max(same + size_t(r), size_t(expected) + 1));
            std::memcpy(bytes_.data() + same + m, chunk + m, size_t(r) - m);
            got = same + size_t(r);
            same += m;
            differs = true;
            break;
        }
        same += size_t(r);
    }
    if (!differs)
        got = same;
    // The rest goes straight into place.
    constexpr size_t kStep = size_t(1) << 24;
    bytes_.reserve(std::max(size_t(expected) + 1, got + kChunk)); // + 1: room to see the end
    bytes_.advise_huge(bytes_.capacity());
    bytes_.populate(got, size_t(expected) + 1);
    auto fail = [&](int err) {
        if (!old_tail.empty())
            std::memcpy(bytes_.data() + same, old_tail.data(), old_tail.size());
        else if (!small_tail.empty())
            std::memcpy(bytes_.data() + same, small_tail.data(), small_tail.size());
        return err;
    };
    for (;;) {
        if (got == bytes_.capacity())
            bytes_.reserve(got + kStep); // the file grew
        const ssize_t r = read_some(bytes_.data() + got, std::min(bytes_.capacity() - got, kStep));
        if (r < 0)
            return fail(errno);
        if (r == 0)
            break;
        got += size_t(r);
        if (got > size_t(kMaxBytes))
            return fail(EFBIG);
    }
    bytes_.resize(got);
    bytes_.trim();
    reload(std::min(same, got));
    return 0;
}

void LineTable::reload(size_t same)
{
    using line_table_detail::PodArray;
    if (byte_starts_.empty()) { // first load, or moved from
        byte_starts_.resize(1);
        byte_starts_[0] = 0;
        tags_.resize(0);
        first_bare_end_ = kNoBareEnd;
    }
    // A line's tag depends on its own bytes only, so the lines that lie
    // wholly inside the part the new bytes share with the old ones stay
    // as they are; only the rest is read. A save reloads a file that is
    // unchanged, then one that differs only at its end.
    // Line k is kept when the next line starts inside the shared part, so
    // that its line end (CR or CR LF) is certainly the same too.
    size_t keep = 0;
    for (size_t hi = size_t(line_count()); keep < hi;) {
        const size_t mid = (keep + hi) / 2;
        if (byte_starts_[mid + 1] < same)
            keep = mid + 1;
        else
            hi = mid;
    }
    if (first_bare_end_ >= keep)
        first_bare_end_ = kNoBareEnd; // it lay among the lines read again
    const size_t byte_from = byte_starts_[keep];
    const size_t n = bytes_.size();

    auto count_below = [](const PodArray<quint32>& lines, qsizetype k) {
        return size_t(std::lower_bound(lines.begin(), lines.end(), k) - lines.begin());
    };
    calorie_values_.resize(keep == 0 ? 0
                                     : count_below(label_lines_[size_t(LineTag::CaloriesLabel)], qsizetype(keep) - 1));
    for (PodArray<quint32>& at : label_lines_)
        at.resize(count_below(at, qsizetype(keep)));
    name_lines_.resize(count_below(name_lines_, qsizetype(keep)));
    names_.resize(name_lines_.size()); // kept names keep their strings
    calorie_hint_ = 0;

    // Room for lines of 8 bytes on average, grown in the loop below where
    // the lines are shorter: room for the worst case (every line one byte
    // long) would be five times the file in address space, which a limit
    // on it (a container, ulimit -v) refuses for a large file.
    const size_t line_room = keep + (n - byte_from) / 8 + 2;
    byte_starts_.reserve(line_room);
    tags_.reserve(line_room);
    byte_starts_.advise_huge(byte_starts_.capacity());
    tags_.advise_huge(tags_.capacity());
    // Lines are rarely shorter than 8 bytes on average: fault in room for
    // that many at once (what is left over is given back below). Large
    // arrays have huge pages, whose faults are few.
    const size_t likely_lines = keep + (n - byte_from) / 8 + 2;
    if (likely_lines - keep < (size_t(1) << 20)) {
        byte_starts_.populate(keep, likely_lines);
        tags_.populate(keep, likely_lines);
    }

    // One pass over the bytes. A CR always ends a line (it is never the
    // second byte of a character), so a line is found without decoding it,
    // and tagged by its bytes. Only the line below each "カロリー" label is
    // decoded, for its number.
    QString calorie_text;
    const char* const b = bytes_.data();
    quint32* bs = byte_starts_.data();
    LineTag* tg = tags_.data();
    size_t room = std::min(byte_starts_.capacity(), tags_.capacity());
    size_t k = keep;
    size_t i = byte_from;
    LineTag prev = keep > 0 ? tg[keep - 1] : LineTag::Other;
    while (i < n) {
        if (k + 2 > room) { // shorter lines than reckoned: room for more
            const size_t want = std::min(k + (n - i) + 2, std::max(room + room / 2, k + (n - i) / 8 + 2));
            byte_starts_.reserve(want);
            tags_.reserve(want);
            byte_starts_.advise_huge(byte_starts_.capacity());
            tags_.advise_huge(tags_.capacity());
            bs = byte_starts_.data();
            tg = tags_.data();
            room = std::min(byte_starts_.capacity(), tags_.capacity());
        }
        bs[k] = quint32(i);
        const size_t end = next_cr(b, i, n);
        const LineTag t = classify_bytes(b + i, end - i);
        tg[k] = t;
        if (t != LineTag::Other && t < LineTag::FirstWord)
            label_lines_[size_t(t)].push_back(quint32(k));
        if (prev == LineTag::NameLabel) {
            name_lines_.push_back(quint32(k));
        } else if (prev == LineTag::CaloriesLabel) {
            calorie_text.resize(qsizetype(end - i));
            char16_t* const start = reinterpret_cast<char16_t*>(calorie_text.data());
            char16_t* o = start;
            cp932_decode_to_cr(b, qsizetype(i), qsizetype(end), o);
            calorie_values_.push_back(leading_value(QStringView(start, o - start)));
        }
        prev = t;
        i = end;
        if (i + 1 < n && b[i + 1] == '\n') {
            i += 2;
        } else {
            if (first_bare_end_ == kNoBareEnd)
                first_bare_end_ = k;
            if (i < n)
                ++i;
        }
        ++k;
    }
    bs[k] = quint32(n);
    byte_starts_.resize(k + 1);
    tags_.resize(k);
    byte_starts_.trim();
    tags_.trim();
    for (PodArray<quint32>& at : label_lines_)
        at.trim();
    name_lines_.trim();
    calorie_values_.trim();
    names_.resize(name_lines_.size()); // new names are made when first listed
}

bool LineTable::splice_lines(qsizetype from, qsizetype to, QByteArrayView lines)
{
    using line_table_detail::PodArray;
    const size_t count = size_t(line_count());
    if (from < 0 || to < from || size_t(to) > count || (first_bare_end_ != kNoBareEnd && first_bare_end_ >= size_t(from)))
        return false;
    // The new lines: where each starts within lines, and its tag.
    std::vector<quint32> rel;
    std::vector<LineTag> new_tags;
    for (qsizetype i = 0; i < lines.size();) {
        const size_t end = next_cr(lines.data(), size_t(i), size_t(lines.size()));
        if (end + 1 >= size_t(lines.size()) || lines[qsizetype(end) + 1] != '\n')
            return false;
        rel.push_back(quint32(i));
        new_tags.push_back(classify_bytes(lines.data() + i, end - size_t(i)));
        i = qsizetype(end) + 2;
    }
    const size_t a = byte_starts_[size_t(from)], b = byte_starts_[size_t(to)], n = bytes_.size();
    const size_t new_n = n - (b - a) + size_t(lines.size());
    if (new_n > size_t(kMaxBytes))
        return false;
    const size_t m = rel.size();
    const size_t removed = size_t(to - from);
    const size_t new_count = count - removed + m;
    // Lines and positions after the change move by these.
    const quint32 byte_shift = quint32(new_n - n); // wraps for a shrink
    const qsizetype line_shift = qsizetype(m) - qsizetype(removed);

    // Most of the memory is asked for first (a failure past here leaves
    // the table to be loaded again, as any failed load does).
    bytes_.reserve(new_n);
    byte_starts_.reserve(new_count + 1);
    tags_.reserve(new_count);
    names_.reserve(names_.size() + m);

    // The bytes.
    char* const bb = bytes_.data();
    std::memmove(bb + a + size_t(lines.size()), bb + b, n - b);
    if (!lines.isEmpty())
        std::memcpy(bb + a, lines.data(), size_t(lines.size()));
    bytes_.resize(new_n);

    // Line starts and tags: the lines after move as a block.
    quint32* const bs = byte_starts_.data();
    std::memmove(bs + from + m, bs + to, (count - size_t(to) + 1) * sizeof(quint32));
    for (size_t k = size_t(from) + m; k <= new_count; ++k)
        bs[k] += byte_shift;
    for (size_t j = 0; j < m; ++j)
        bs[size_t(from) + j] = quint32(a + rel[j]);
    LineTag* const tg = tags_.data();
    std::memmove(tg + from + m, tg + to, (count - size_t(to)) * sizeof(LineTag));
    std::copy(new_tags.begin(), new_tags.end(), tg + from);
    byte_starts_.resize(new_count + 1);
    tags_.resize(new_count);

    // A sorted array of line numbers: those in [lo, hi) of the old lines
    // give way to fresh (new line numbers), those after move by line_shift.
    auto renumber = [&](PodArray<quint32>& at, qsizetype lo, qsizetype hi, const std::vector<quint32>& fresh) {
        const size_t i0 = size_t(std::lower_bound(at.begin(), at.end(), quint32(qMax<qsizetype>(lo, 0))) - at.begin());
        const size_t i1 = size_t(std::lower_bound(at.begin(), at.end(), quint32(hi)) - at.begin());
        const size_t size = at.size(), new_size = size - (i1 - i0) + fresh.size();
        at.reserve(new_size);
        quint32* d = at.data();
        std::memmove(d + i0 + fresh.size(), d + i1, (size - i1) * sizeof(quint32));
        for (size_t j = i0 + fresh.size(); j < new_size; ++j)
            d[j] = quint32(qsizetype(d[j]) + line_shift);
        std::copy(fresh.begin(), fresh.end(), d + i0);
        at.resize(new_size);
        return std::pair<size_t, size_t>(i0, i1);
    };
    const size_t f = size_t(from);
    // Labels: the old ones among the lines replaced, then the new ones.
    for (size_t t = size_t(LineTag::NameLabel); t < label_lines_.size(); ++t) {
        std::vector<quint32> fresh;
        for (size_t j = 0; j < m; ++j)
            if (size_t(new_tags[j]) == t)
                fresh.push_back(quint32(f + j));
        if (t == size_t(LineTag::CaloriesLabel)) {
            // The values below the labels from from - 1 on may change: the
            // line below from - 1 and the one below the last new line are
            // new neighbours.
            const PodArray<quint32>& cal = label_lines_[t];
            const size_t i0 = size_t(std::lower_bound(cal.begin(), cal.end(), quint32(qMax<qsizetype>(from - 1, 0))) - cal.begin());
            const size_t i1 = size_t(std::lower_bound(cal.begin(), cal.end(), quint32(to)) - cal.begin());
            const size_t old_values = calorie_values_.size();
            const size_t before = std::min(i0, old_values), upto = std::min(i1, old_values);
            std::vector<double> values;
            auto value_below = [&](size_t label) {
                if (label + 1 < new_count)
                    values.push_back(leading_value(rec_lines(qsizetype(label) + 1)));
            };
            if (from > 0 && tg[f - 1] == LineTag::CaloriesLabel && i0 < cal.size() && cal[i0] == quint32(f - 1))
                value_below(f - 1);
            for (const quint32 k : fresh)
                value_below(k);
            const size_t kept_after = old_values - upto;
            const size_t new_values = before + values.size() + kept_after;
            calorie_values_.reserve(new_values);
            double* v = calorie_values_.data();
            std::memmove(v + before + values.size(), v + upto, kept_after * sizeof(double));
            std::copy(values.begin(), values.end(), v + before);
            calorie_values_.resize(new_values);
        }
        renumber(label_lines_[t], from, to, fresh);
    }
    // Name lines (below a "料理名" label): the new lines, and the line after
    // them, whose line above changed.
    std::vector<quint32> fresh_names;
    for (size_t j = 0; j <= m && f + j < new_count; ++j)
        if (f + j > 0 && tg[f + j - 1] == LineTag::NameLabel)
            fresh_names.push_back(quint32(f + j));
    const qsizetype hi = qMin(qsizetype(to) + 1, qsizetype(count));
    const auto [i0, i1] = renumber(name_lines_, from, hi, fresh_names);
    names_.erase(names_.begin() + qsizetype(i0), names_.begin() + qsizetype(i1));
    names_.insert(names_.begin() + qsizetype(i0), fresh_names.size(), QString());
    calorie_hint_ = 0;
    return true;
}

QStringList LineTable::copy_lines(std::span<const qsizetype> lines) const
{
    QStringList out;
    out.reserve(qsizetype(lines.size()));
    // Listings ask in table order, so the search for a name line resumes
    // where the last one ended.
    auto from = name_lines_.begin();
    qsizetype last = -1;
    for (const qsizetype k : lines) {
        if (k < last)
            from = name_lines_.begin();
        last = k;
        // Most often the line asked for is the next name line itself.
        if (from == name_lines_.end() || *from != k) {
            if (from != name_lines_.end() && from + 1 != name_lines_.end() && from[1] == k)
                ++from;
            else
                from = std::lower_bound(from, name_lines_.end(), k);
        }
        if (from != name_lines_.end() && *from == k) {
            QString& name = names_[size_t(from - name_lines_.begin())];
            if (name.isNull())
                name = rec_lines(k);
            out.append(name);
        } else
            out.append(rec_lines(k));
    }
    return out;
}

LoadResult load_lines_at(LineTable& table, int folder, const QByteArray& name, struct stat* read, bool keep_if_missing)
{
    LoadResult result;
    if (read)
        *read = {};
    // Not blocking: a named pipe in the file's place must be refused, not
    // waited on (it would hold up start-up and every save for good). Not
    // following: the name was found not to be a link, and must not turn
    // into one now.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            if (!keep_if_missing) {
                table.clear();
                table.from_file_ = false;
            }
            result.status = LoadStatus::Missing;
        } else {
            result.status = LoadStatus::Unreadable;
            result.reason = errno == ELOOP
                ? QStringLiteral("読み込む途中でデータファイルがシンボリックリンクに変わりました")
                : describe_file_error(errno);
        }
        return result;
    }
    struct stat st { };
    const bool stat_ok = ::fstat(fd, &st) == 0;
    if (!stat_ok || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        result.status = LoadStatus::Unreadable;
        result.reason = !stat_ok  ? describe_file_error(err)
            : S_ISDIR(st.st_mode) ? describe_file_error(EISDIR)
                                  : describe_not_regular_file();
        return result;
    }
    int err = 0;
    try {
        err = table.read_in(fd, qsizetype(st.st_size));
    } catch (const std::bad_alloc&) {
        // The table may be half built: it starts afresh, empty, which also
        // gives its memory back.
        ::close(fd);
        table = LineTable();
        result.status = LoadStatus::Unreadable;
        result.reason = describe_out_of_memory();
        return result;
    }
    if (err == 0 && read && ::fstat(fd, read) != 0)
        *read = st;
    ::close(fd);
    if (err != 0) {
        result.status = LoadStatus::Unreadable;
        result.reason = describe_file_error(err);
    } else {
        table.from_file_ = true;
    }
    return result;
}

LoadResult load_lines(LineTable& table, const QString& path)
{
    const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
    if (!loc.ok()) {
        LoadResult result;
        if (loc.error() == ENOENT) { // a folder on the way is missing: no file yet
            table.clear();
            result.status = LoadStatus::Missing;
            return result;
        }
        result.status = LoadStatus::Unreadable;
        result.reason = loc.reason();
        return result;
    }
    return load_lines_at(table, loc.folder(), loc.name());
}
