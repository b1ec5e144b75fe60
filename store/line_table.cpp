// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/line_table.h"

#include "store/cp932.h"
#include "store/data_path.h"

#include <QFile>

#include <algorithm>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Maps a character to its ASCII number form, full-width forms included.
inline char16_t number_char(char16_t c)
{
    if (c >= u'\uFF10' && c <= u'\uFF19')
        return char16_t(u'0' + (c - u'\uFF10'));
    switch (c) {
    case u'\uFF0B': return u'+';
    case u'\uFF0D': return u'-';
    case u'\uFF0E': return u'.';
    default: return c;
    }
}

inline bool skipped(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
inline bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

double leading_value(QStringView text)
{
    // Most lines begin with kana, kanji or a letter: answer those at once.
    if (text.isEmpty())
        return 0.0;
    const char16_t first = number_char(text.front().unicode());
    if (!digit(first) && !skipped(first) && first != u'+' && first != u'-' && first != u'.')
        return 0.0;

    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    auto next = [&]() -> char16_t {
        while (p < end && skipped(*p))
            ++p;
        return p < end ? number_char(*p) : u'\0';
    };

    std::string num; // ASCII form of what was read; short strings stay inline
    char16_t c = next();
    if (c == u'+' || c == u'-') {
        if (c == u'-')
            num += '-';
        ++p;
        c = next();
    }
    bool any_digit = false;
    bool point = false;
    for (;; ++p, c = next()) {
        if (digit(c)) {
            num += char(c);
            any_digit = true;
        } else if (c == u'.' && !point) {
            point = true;
            num += '.';
        } else {
            break;
        }
    }
    if (!any_digit)
        return 0.0;
    if (c == u'E' || c == u'e') {
        // An exponent counts only when digits follow it.
        const size_t mantissa = num.size();
        ++p;
        char16_t e = next();
        num += 'e';
        if (e == u'+' || e == u'-') {
            num += char(e);
            ++p;
            e = next();
        }
        bool exp_digit = false;
        for (; digit(e); ++p, e = next()) {
            num += char(e);
            exp_digit = true;
        }
        if (!exp_digit)
            num.resize(mantissa);
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::strtod(num.c_str(), nullptr); // gives ±HUGE_VAL or 0 like a plain reader
    return value;
}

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

namespace line_table_detail {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Fresh pages, on a huge-page boundary when there are enough of them to
// fill one (only whole aligned blocks can be huge pages).
void* map_pages(size_t bytes)
{
    constexpr int prot = PROT_READ | PROT_WRITE;
    constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (bytes < kHugePage) {
        void* p = ::mmap(nullptr, bytes, prot, flags, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    void* p = ::mmap(nullptr, bytes + kHugePage, prot, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = round_up(at, kHugePage);
    if (aligned > at)
        ::munmap(p, aligned - at);
    const std::uintptr_t end = at + bytes + kHugePage;
    if (end > aligned + bytes)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    return reinterpret_cast<void*>(aligned);
}

} // namespace

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0))
{
}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept
{
    if (this != &other) {
        if (data_)
            ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer()
{
    if (data_)
        ::munmap(data_, capacity_);
}

void PageBuffer::reserve(size_t bytes)
{
    if (bytes <= capacity_)
        return;
    size_t want = round_up(std::max({bytes, capacity_ + capacity_ / 2, kPage}), kPage);
    if (want >= kHugePage)
        want = round_up(want, kHugePage);
    auto grow_to = [&](size_t size) -> void* {
        if (!data_)
            return map_pages(size);
        // The pages move to a larger range; nothing is copied.
        void* moved = ::mremap(data_, capacity_, size, MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    };
    void* p = grow_to(want);
    // Under a limit on address space (a container, ulimit -v) the room to
    // grow into may be refused where the bytes asked for still fit.
    const size_t exact = round_up(bytes, kPage);
    if (!p && exact < want) {
        want = exact;
        p = grow_to(want);
    }
    if (!p)
        throw std::bad_alloc();
    data_ = p;
    capacity_ = want;
}

void PageBuffer::advise_huge(size_t bytes)
{
    bytes = std::min(bytes, capacity_) / kPage * kPage;
    if (bytes >= kHugePage)
        ::madvise(data_, bytes, MADV_HUGEPAGE); // advice only: fine if refused
}

void PageBuffer::release_after(size_t bytes)
{
    const size_t from = round_up(bytes, kPage);
    if (from < capacity_)
        ::madvise(static_cast<char*>(data_) + from, capacity_ - from, MADV_DONTNEED);
}

void PageBuffer::populate(size_t from, size_t to)
{
#ifdef MADV_POPULATE_WRITE
    from = from / kPage * kPage;
    to = std::min(round_up(to, kPage), capacity_);
    if (from < to)
        ::madvise(static_cast<char*>(data_) + from, to - from, MADV_POPULATE_WRITE); // older kernels refuse it
#else
    (void)from;
    (void)to;
#endif
}

} // namespace line_table_detail

const std::vector<QStringView>& category_words()
{
    static const std::vector<QStringView> words = {
        u"和食",     u"洋食",   u"中華",     u"その他",     u"全ジャンル", u"ご飯類",   u"魚貝料理", u"肉料理",
        u"野菜料理", u"めん類", u"スープ類", u"たまご料理", u"デザート",   u"全種別",   u"炒める",   u"焼く",
        u"煮る",     u"揚げる", u"茹でる",   u"蒸す",       u"冷製",       u"全調理法",
    };
    return words;
}

namespace {

struct TaggedText {
    QStringView text;
    LineTag tag;
};

// The tagged texts grouped by length, so a line is compared only with the
// few texts as long as itself. Every one is two to five characters long.
constexpr qsizetype kShortest = 2;
constexpr qsizetype kLongest = 5;

const std::vector<TaggedText>* tagged_by_length()
{
    static const auto table = [] {
        std::array<std::vector<TaggedText>, kLongest + 1> by_length;
        const TaggedText labels[] = {
            {u"料理名", LineTag::NameLabel},   {u"ジャンル", LineTag::GenreLabel},    {u"種別", LineTag::KindLabel},
            {u"調理法", LineTag::MethodLabel}, {u"カロリー", LineTag::CaloriesLabel}, {u"EOF", LineTag::Eof},
        };
        for (const TaggedText& t : labels)
            by_length[size_t(t.text.size())].push_back(t);
        const auto& words = category_words();
        for (size_t i = 0; i < words.size(); ++i)
            by_length[size_t(words[i].size())].push_back({words[i], LineTag(int(LineTag::FirstWord) + int(i))});
        return by_length;
    }();
    return table.data();
}

} // namespace

LineTag classify_line(QStringView text)
{
    const qsizetype len = text.size();
    if (len < kShortest || len > kLongest)
        return LineTag::Other; // most lines
    for (const TaggedText& t : tagged_by_length()[len])
        if (t.text.front() == text.front() && t.text == text)
            return t.tag;
    return LineTag::Other;
}

namespace {

// Characters that more than one byte sequence reads as (the NEC and IBM
// copies of some kanji and symbols, and U+FFFD, which any byte that starts
// no character reads as). A text made of other characters is read from one
// byte sequence only: its encoding.
const std::vector<bool>& shared_chars()
{
    static const std::vector<bool> shared = [] {
        std::vector<unsigned char> sources(0x10000);
        auto count = [&](char16_t c) {
            if (sources[c] < 2)
                ++sources[c];
        };
        const Cp932Table& t = cp932_table();
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80)
                count(cp932_ascii_char(uchar(b)));
            else if (!t.lead(uchar(b)))
                count(t.single(uchar(b)));
            else
                for (int trail = 0; trail < 256; ++trail)
                    if (const char16_t c = t.pair(uchar(b), uchar(trail)))
                        count(c);
        }
        std::vector<bool> more(0x10000);
        for (size_t c = 0; c < sources.size(); ++c)
            more[c] = sources[c] > 1;
        more[0xFFFD] = true;
        return more;
    }();
    return shared;
}

// The bytes that alone read as text, when only they do.
std::optional<QByteArray> only_encoding(QStringView text)
{
    const std::vector<bool>& shared = shared_chars();
    for (const QChar c : text)
        if (shared[c.unicode()])
            return std::nullopt;
    Cp932Encoded e = cp932_encode(text);
    if (!e.ok() || cp932_decode(e.bytes) != text)
        return std::nullopt;
    return std::move(e.bytes);
}

// The tagged texts by the bytes that alone read as them, so that a line is
// tagged without decoding it. Empty when some tagged text could be read
// from other bytes too (not so in code page 932 as glibc reads it): lines
// are then decoded to be tagged.
struct TaggedBytes {
    QByteArray bytes;
    LineTag tag;
};
constexpr size_t kLongestTagged = 10; // "全ジャンル": five characters of two bytes

const std::array<std::vector<TaggedBytes>, kLongestTagged + 1>* tagged_bytes()
{
    static const auto table = [] {
        std::array<std::vector<TaggedBytes>, kLongestTagged + 1> by_length;
        for (qsizetype len = kShortest; len <= kLongest; ++len) {
            for (const TaggedText& t : tagged_by_length()[len]) {
                const std::optional<QByteArray> bytes = only_encoding(t.text);
                if (!bytes || size_t(bytes->size()) > kLongestTagged)
                    return std::optional<decltype(by_length)>();
                by_length[size_t(bytes->size())].push_back({*bytes, t.tag});
            }
        }
        return std::optional(by_length);
    }();
    return table ? &*table : nullptr;
}

// The tag of the line b[0 .. len), which holds no CR.
inline LineTag classify_bytes(const char* b, size_t len)
{
    if (len < size_t(kShortest) || len > kLongestTagged)
        return LineTag::Other;
    if (const auto* by_length = tagged_bytes()) {
        for (const TaggedBytes& t : (*by_length)[len])
            if (t.bytes[0] == b[0] && std::memcmp(t.bytes.constData(), b, len) == 0)
                return t.tag;
        return LineTag::Other;
    }
    char16_t text[kLongestTagged];
    char16_t* o = text;
    cp932_decode_to_cr(b, 0, qsizetype(len), o);
    return classify_line(QStringView(text, o - text));
}

// Where the next CR is, at or after p; n when there is none.
inline size_t next_cr(const char* b, size_t p, size_t n)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    for (; p + 16 <= n; p += 16) {
        const unsigned hits
            = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p)), cr)));
        if (hits)
            return p + size_t(__builtin_ctz(hits));
    }
#endif
    const void* at = std::memchr(b + p, '\r', n - p);
    return at ? size_t(static_cast<const char*>(at) - b) : n;
}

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

void LineTable::swap_in(QByteArray& bytes)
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

QString describe_file_error(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return QStringLiteral("アクセスする許可がありません");
    case EISDIR: return QStringLiteral("ファイルではなくフォルダーです");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクに空きがありません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case EIO: return QStringLiteral("入出力エラーが起きました");
    case ENOENT: return QStringLiteral("ファイルがありません");
    case EFBIG: return QStringLiteral("ファイルが大きすぎます（4 GB 未満のファイルしか読めません）");
    case ELOOP: return QStringLiteral("シンボリックリンクが多すぎるか、輪になっています");
    case ENAMETOOLONG: return QStringLiteral("ファイルやフォルダーの名前が長すぎます");
    case ENOTDIR: return QStringLiteral("途中の名前がフォルダーではありません");
    case ENOLCK:
        return QStringLiteral("ロックを使えません（ファイルシステムがロックに対応していないか、ロックが多すぎます）");
    case ENOMEM: return describe_out_of_memory();
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("ほかのプログラムが使用中です");
    case EAGAIN: return QStringLiteral("いまは使えません。しばらくしてからもう一度お試しください");
    case ESTALE: return QStringLiteral("ネットワーク上のファイルが見つからなくなりました");
    case EXDEV: return QStringLiteral("別のファイルシステムをまたいでいます");
    case EINTR: return QStringLiteral("途中で中断されました");
    case EOVERFLOW: return QStringLiteral("ファイルが大きすぎて扱えません");
    default: return QStringLiteral("予期しないエラーが起きました（エラー番号 %1）").arg(err);
    }
}

QString describe_out_of_memory()
{
    return QStringLiteral("メモリーが足りません（ほかのプログラムを終了するか、使えるメモリーの上限を上げてください）");
}

QString describe_not_regular_file()
{
    return QStringLiteral("通常のファイルではありません（名前付きパイプやデバイスなど）");
}

LoadResult load_lines_at(LineTable& table, int folder, const QByteArray& name, struct stat* read)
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
            table.clear();
            table.from_file_ = false;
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
