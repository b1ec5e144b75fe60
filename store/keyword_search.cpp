// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/keyword_search.h"

#include "store/byte_filter.h"
#include "store/byte_scan.h"
#include "store/cp932.h"

#include <algorithm>
#include <array>
#include <memory>

using namespace search_fold;
using byte_filter::passed_by_filter;
using namespace byte_scan;

namespace {
// A scan of a line through the character table alone, without folding it.
enum class Scan { Found, Missing, NeedsFolding };

// Walks the line once, unit by unit, through steps: kPass units are skipped, a kFold unit stops
// the scan with NeedsFolding, and any other unit folds to the word's first character, so only the
// rest of the word (from w[1]) is compared through fold. A match is reported as soon as it is
// seen, even if a character needing folding lies later in the line.
Q_ALWAYS_INLINE Scan scan_unfolded(const unsigned char* steps, const char16_t* fold, QStringView line,
                                   const char16_t* w, qsizetype m)
{
    const char16_t* p = line.utf16();
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char step = steps[p[i]];
        if (step == kPass)
            continue;
        if (step == kFold)
            return Scan::NeedsFolding;
        // Too few characters are left for the word here, but the loop still goes on so that a
        // later character needing folding sends the line to be folded.
        if (n - i >= m) {
            qsizetype j = 1;
            while (j < m && fold[p[i + j]] == w[j])
                ++j;
            // A sound mark right after would change the last character.
            if (j == m && (i + m == n || fold[p[i + m]] != kSpecial))
                return Scan::Found;
        }
    }
    return Scan::Missing;
}

// The records of the table: [label, end) for each "料理名" label.
template <typename F> void for_each_record(const LineTable& t, F f)
{
    const auto labels = t.label_lines(LineTag::NameLabel);
    const auto eofs = t.label_lines(LineTag::Eof);
    const qsizetype n = t.line_count();
    auto eof = eofs.begin();
    for (size_t r = 0; r < labels.size(); ++r) {
        const qsizetype k = labels[r];
        qsizetype end = r + 1 < labels.size() ? labels[r + 1] : n;
        // Labels ascend, so the "EOF" cursor only moves forward and the whole pass is linear;
        // "EOF" lines before this label are passed over.
        while (eof != eofs.end() && *eof < k)
            ++eof;
        // An "EOF" inside the record cuts it short: labels 3 and 10 with an "EOF" at 7 give
        // records [3, 7) and [10, n).
        if (eof != eofs.end() && *eof < end)
            end = *eof;
        f(k, end);
    }
}

bool names_a_dish(const LineTable& t, qsizetype label) { return t.tag(label + 1) != LineTag::GenreLabel; }
} // namespace

WordMatcher::WordMatcher(QString folded_word) : word_(std::move(folded_word))
{
    // Either way the tables cannot decide a match, so every line goes through fold_line and
    // QString::contains; an empty word is found in every line, as contains does for an empty
    // string.
    fold_always_ = word_.isEmpty() || word_.contains(QChar(kSpecial));
    if (fold_always_)
        return;
    const FoldTables& t = tables();
    fold_ = t.fold.data();
    const char16_t w0 = word_.front().unicode();
    // A private copy of the shared table, 64 KiB per matcher, so that marking this word's first
    // character leaves the table other matchers use untouched.
    steps_ = std::make_unique<std::array<unsigned char, 0x10000>>(t.steps);
    // The word is already folded; w0 itself is a candidate only if it stays w0 once folded.
    if (t.fold[w0] == w0)
        (*steps_)[w0] = kFirst;
    // folded_from is sorted by folded character, and (w0, 0) is the least pair with w0 first, so
    // the loop visits every character that folds to w0.
    const auto from = std::lower_bound(t.folded_from.begin(), t.folded_from.end(), std::pair(w0, char16_t(0)));
    for (auto it = from; it != t.folded_from.end() && it->first == w0; ++it)
        (*steps_)[it->second] = kFirst;

    const CodeTables& ct = code_tables();
    code_fold_ = ct.fold.data();
    code_steps_ = std::make_unique<std::array<unsigned char, 0x10000>>(ct.steps);
    auto& steps = *code_steps_;
    const auto by_code = std::lower_bound(ct.folded_from.begin(), ct.folded_from.end(), std::pair(w0, quint16(0)));
    for (auto it = by_code; it != ct.folded_from.end() && it->first == w0; ++it) {
        const size_t code = it->second;
        // A code below 0x100 is a one-byte character, while the table is indexed by first byte
        // shifted left by 8 with the byte after it, so every following byte is marked: code 0x41
        // marks 0x4100 to 0x41FF; a two-byte code is one entry.
        const size_t first = code < 0x100 ? code << 8 : code;
        const size_t last = code < 0x100 ? first + 0x100 : first + 1;
        // Only the class bits change; the length bits above them, which matches_at reads as steps
        // >> 2, are kept.
        for (size_t u = first; u < last; ++u)
            steps[u] = (steps[u] & ~kClass) | kFirst;
        // The byte filter would pass these codes by unflagged, so the scan must look for them by
        // value or miss them.
        if (code < 0x100 ? passed_by_filter(unsigned(code), 0)
                         : passed_by_filter(unsigned(code >> 8), unsigned(code & 0xFF)))
            probes_.push_back(quint16(code));
    }
    // A character that folds to several, none of which the word holds, can
    // be no part of a match, nor change its neighbours: the scan passes it
    // by rather than fold the line ("１７０℃の油" for any word without "°"
    // or "c").
    for (const auto& [code, text] : ct.expansions) {
        // If the word holds any character of the expansion, the character may take part in a match
        // and must still be folded.
        if (std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return word_.contains(c); }))
            continue;
        const size_t first = code < 0x100 ? size_t(code) << 8 : code;
        const size_t last = code < 0x100 ? first + 0x100 : first + 1;
        for (size_t u = first; u < last; ++u)
            steps[u] = (steps[u] & ~kClass) | kPass;
    }
}

// buffer_ is reused between calls, so two threads calling one matcher at once would share it.
bool WordMatcher::found_by_folding(QStringView line) const
{
    fold_line(line, buffer_);
    return buffer_.contains(word_);
}

bool WordMatcher::found_in(QStringView line) const
{
    // The scan by the character table decides most lines; only NeedsFolding falls through to
    // folding the whole line.
    if (!fold_always_) {
        const Scan s = scan_unfolded(steps_->data(), fold_, line, QStringView(word_).utf16(), word_.size());
        if (s != Scan::NeedsFolding)
            return s == Scan::Found;
    }
    return found_by_folding(line);
}

bool WordMatcher::line_found_by_folding(const LineTable& table, qsizetype k) const
{
    decoded_.resize(0);
    // resize(0) empties decoded_ but keeps its storage for the next line.
    cp932_decode_append(table.raw_line(k), decoded_);
    return found_by_folding(decoded_);
}

// The scan calls this only where the character at b[at] already folds to the word's first
// character, so comparison starts at the word's second one.
bool WordMatcher::matches_at(const unsigned char* b, qsizetype at, qsizetype end) const
{
    // A line feed after a carriage return ends a line: it is in no text.
    if (b[at] == '\n' && at > 0 && b[at - 1] == '\r')
        return false;
    const unsigned char* steps = code_steps_->data();
    // A character's code is its byte with the byte after it, or 0 past end: bytes 0x82 0xA0 give
    // 0x82A0.
    auto code = [&](qsizetype q) { return unsigned(b[q]) << 8 | (q + 1 < end ? b[q + 1] : 0u); };
    const char16_t* w = QStringView(word_).utf16();
    const qsizetype m = word_.size();
    // Skips the first character: one byte plus the extra bytes its table entry records.
    qsizetype q = at + 1 + (steps[code(at)] >> 2);
    for (qsizetype j = 1; j < m; ++j) {
        // A CR ends the line, and a word never spans lines.
        if (q >= end || b[q] == '\r')
            return false;
        const unsigned u = code(q);
        if (code_fold_[u] != w[j])
            return false;
        q += 1 + (steps[u] >> 2);
    }
    // A sound mark right after would change the last character.
    return q >= end || b[q] == '\r' || (steps[code(q)] & kClass) != kFold;
}

bool WordMatcher::found_in_lines(const LineTable& table, qsizetype from, qsizetype end) const
{
    // The range is clamped to the table, so an end past the last line reads only up to the last
    // line.
    from = std::max<qsizetype>(from, 0);
    end = std::min(end, table.line_count());
    if (fold_always_) {
        for (qsizetype k = from; k < end; ++k)
            if (line_found_by_folding(table, k))
                return true;
        return false;
    }
    if (from >= end)
        return false;
    const std::span<const quint32> starts = table.raw_starts();
    const auto* b = reinterpret_cast<const unsigned char*>(table.raw_bytes().data());
    // The byte just past the last line of the range; the scan goes no further.
    const qsizetype last = starts[size_t(end)];

    class Hits final : public ScanHits {
    public:
        Hits(const WordMatcher& w, const LineTable& t, qsizetype from, qsizetype end, qsizetype last)
            : w_(w), t_(t), from_(from), end_(end), last_(last)
        {
        }
        qsizetype first(qsizetype at) override
        {
            found = w_.matches_at(reinterpret_cast<const unsigned char*>(t_.raw_bytes().data()), at, last_);
            // Returning last_ ends the scan at the first hit; otherwise it resumes at the next
            // byte.
            return found ? last_ : at + 1;
        }
        qsizetype fold(qsizetype at) override
        {
            const std::span<const quint32> starts = t_.raw_starts();
            // upper_bound finds the first line start past at, and the line before it holds at:
            // starts 0, 5, 12 and at 7 give k = 1.
            const qsizetype k
                = qsizetype(std::upper_bound(starts.begin() + from_, starts.begin() + end_ + 1, quint32(at))
                            - starts.begin())
                - 1;
            found = w_.line_found_by_folding(t_, k);
            // The whole line has been folded, so the scan resumes at the next line's start.
            return found ? last_ : starts[size_t(k) + 1];
        }
        bool found = false;

    private:
        const WordMatcher& w_;
        const LineTable& t_;
        qsizetype from_, end_, last_;
    } hits(*this, table, from, end, last);

    scan_bytes(b, table.raw_bytes().size(), starts[size_t(from)], last,
               scan_word(code_steps_->data(), code_fold_, word_, probes_), hits);
    return hits.found;
}

std::vector<size_t> WordMatcher::records_holding(const LineTable& table, std::span<const LineRange> records) const
{
    std::vector<size_t> found;
    // With fold_always_ the byte scan cannot be used, so each record is searched line by line.
    if (fold_always_) {
        for (size_t r = 0; r < records.size(); ++r)
            if (found_in_lines(table, records[r].first, records[r].second))
                found.push_back(r);
        return found;
    }
    const std::span<const quint32> starts = table.raw_starts();
    const auto* b = reinterpret_cast<const unsigned char*>(table.raw_bytes().data());

    // Through one run of adjacent records: at a hit, the record it lies in
    // is found and the scan goes on at the next.
    class Hits final : public ScanHits {
    public:
        Hits(const WordMatcher& w, const LineTable& t, std::span<const LineRange> records, std::vector<size_t>& found)
            : w_(w), t_(t), records_(records), found_(found)
        {
        }
        size_t r = 0; // the record the scan is in
        qsizetype first(qsizetype at) override
        {
            // Within a run, every byte lies in some record, so enter moves r forward to the record
            // holding at; hits arrive in ascending order, so r never goes back.
            enter(at);
            // The match may not run past the record's last byte.
            const qsizetype end = byte_end();
            if (!w_.matches_at(reinterpret_cast<const unsigned char*>(t_.raw_bytes().data()), at, end))
                return at + 1;
            found_.push_back(r);
            // The rest of the record is skipped, so each record is pushed once.
            return end;
        }
        qsizetype fold(qsizetype at) override
        {
            enter(at);
            const std::span<const quint32> starts = t_.raw_starts();
            // The search for the line holding at stays within record r.
            const qsizetype k = qsizetype(std::upper_bound(starts.begin() + records_[r].first,
                                                           starts.begin() + records_[r].second + 1, quint32(at))
                                          - starts.begin())
                - 1;
            if (!w_.line_found_by_folding(t_, k))
                return starts[size_t(k) + 1];
            found_.push_back(r);
            return byte_end();
        }

    private:
        qsizetype byte_end() const { return t_.raw_starts()[size_t(records_[r].second)]; }
        void enter(qsizetype at)
        {
            while (byte_end() <= at)
                ++r;
        }
        const WordMatcher& w_;
        const LineTable& t_;
        std::span<const LineRange> records_;
        std::vector<size_t>& found_;
    } hits(*this, table, records, found);

    const ScanWord word = scan_word(code_steps_->data(), code_fold_, word_, probes_);
    for (size_t r = 0; r < records.size();) {
        size_t run_end = r + 1;
        // Records whose ranges touch form one run: [3, 7), [7, 12) and [15, 20) give runs {0, 1}
        // and {2}.
        while (run_end < records.size() && records[run_end].first == records[run_end - 1].second)
            ++run_end;
        // hits.r starts at the run's first record, since enter only moves forward.
        hits.r = r;
        scan_bytes(b, table.raw_bytes().size(), starts[size_t(records[r].first)],
                   starts[size_t(records[run_end - 1].second)], word, hits);
        r = run_end;
    }
    return found;
}

std::vector<qsizetype> find_records_with_words(const LineTable& table, const QStringList& folded_words)
{
    std::vector<WordMatcher::LineRange> records;
    records.reserve(table.label_lines(LineTag::NameLabel).size());
    for_each_record(table, [&](qsizetype k, qsizetype end) {
        // names_a_dish decides which records are kept, so the indexes below refer only to dish
        // records.
        if (names_a_dish(table, k))
            records.emplace_back(k, end);
    });
    std::vector<qsizetype> found;
    if (folded_words.isEmpty()) {
        for (const auto& [k, end] : records)
            found.push_back(k + 1);
        return found;
    }
    std::vector<WordMatcher> words;
    for (const QString& w : folded_words)
        words.emplace_back(w);

    // Look first for the word the fewest records hold, so that most records
    // are dismissed after one scan: count hits in a spread sample of records.
    if (words.size() > 1) {
        constexpr size_t kSample = 128;
        // About 128 evenly spread records are sampled: 1000 records give a step of 7 and samples
        // 0, 7, ..., 994, 143 in all.
        const size_t step = std::max<size_t>(1, records.size() / kSample);
        std::vector<std::pair<int, size_t>> hits; // records holding it, word
        for (size_t w = 0; w < words.size(); ++w)
            hits.emplace_back(0, w);
        for (size_t r = 0; r < records.size(); r += step)
            for (auto& [h, w] : hits)
                h += words[w].found_in_lines(table, records[r].first, records[r].second);
        // Ascending by hits; stable, so equally rare words keep the order they were typed in.
        std::stable_sort(hits.begin(), hits.end(), [](auto a, auto b) { return a.first < b.first; });
        std::vector<WordMatcher> ordered;
        for (const auto& [h, w] : hits)
            ordered.push_back(std::move(words[w]));
        words = std::move(ordered);
    }

    // Each word only through the records that hold the words before it.
    for (const WordMatcher& w : words) {
        // records shrinks after each word, so later words scan only the records still in the
        // running.
        const std::vector<size_t> holding = w.records_holding(table, records);
        // holding ascends and holding[i] is at least i, so writing records[i] never overwrites a
        // record still to be read.
        for (size_t i = 0; i < holding.size(); ++i)
            records[i] = records[holding[i]];
        records.resize(holding.size());
    }
    found.reserve(records.size());
    for (const auto& [k, end] : records)
        found.push_back(k + 1);
    return found;
}
