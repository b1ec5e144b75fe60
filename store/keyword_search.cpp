#include "store/keyword_search.h"

#include "store/cp932.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <memory>

namespace {
// In the character table: "this character does not fold to exactly one
// character on its own" (it folds to several, composes with the character
// before it, or needs the whole line normalised). U+FFFF is a noncharacter,
// and is itself given this mark.
constexpr char16_t kSpecial = 0xFFFF;

// What the scan does at a character: pass it, try the word from it (it
// folds to the word's first character), or fold the line first.
enum : unsigned char { kPass = 0, kFirst = 1, kFold = 2 };

// Katakana to hiragana, then case, for one character already in NFKC.
// ヷヸヹヺ have no hiragana of their own: they become the hiragana with a
// combining voiced mark, which is also what わ and the mark read as, so
// "ﾜﾞ", "ヷ" and "わ゙" all meet.
void append_post_fold(QString& out, char16_t c)
{
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) {
        out.append(QChar(char16_t(c - 0x60)));
    } else if (c >= 0x30F7 && c <= 0x30FA) {
        static constexpr char16_t base[] = {u'わ', u'ゐ', u'ゑ', u'を'};
        out.append(QChar(base[c - 0x30F7]));
        out.append(QChar(char16_t(0x3099)));
    } else {
        out.append(QChar(QChar::toCaseFolded(c)));
    }
}

QString post_fold(QStringView nfkc)
{
    QString out;
    out.reserve(nfkc.size());
    for (const QChar c : nfkc)
        append_post_fold(out, c.unicode());
    return out;
}

bool is_sound_mark(char16_t c)
{
    // Half-width and combining voiced and semi-voiced marks.
    return c == 0xFF9E || c == 0xFF9F || c == 0x3099 || c == 0x309A;
}

// What every line is folded with, built at the first search and kept for
// the run (a few hundred kilobytes, the same for any table).
struct FoldTables {
    // The folded character of each character that folds to exactly one and
    // cannot compose with a neighbour; kSpecial for every other.
    std::array<char16_t, 0x10000> fold{};
    // Characters that fold to several, none of which composes: their folds.
    QHash<char16_t, QString> expansions;
    // A folded kana followed by a voiced (0) or semi-voiced (1) mark, as
    // one folded character; 0 where the pair does not compose.
    std::array<std::array<char16_t, 0x100>, 2> composed{};
    // kFold where fold is kSpecial, else kPass: each word's scan steps start
    // as a copy of it.
    std::array<unsigned char, 0x10000> steps{};
    // (folded, character) for every character that folds to another single
    // one, sorted: who else folds to a word's first character.
    std::vector<std::pair<char16_t, char16_t>> folded_from;

    FoldTables();
    char16_t compose(char16_t folded_base, char16_t mark) const
    {
        if (folded_base < 0x3000 || folded_base >= 0x3100)
            return 0;
        const int voiced = (mark == 0xFF9E || mark == 0x3099) ? 0 : 1;
        return composed[voiced][folded_base - 0x3000];
    }
};

FoldTables::FoldTables()
{
    // Characters that can stand second in a canonical composition though
    // they do not combine: such a character next to a plain one can change
    // it, so the line must be normalised whole.
    std::vector<bool> second(0x10000, false);
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            continue;
        const QString d = QChar::decomposition(c);
        if (d.size() == 2)
            second[d.at(1).unicode()] = true;
    }
    for (char16_t c = 0x1161; c <= 0x1175; ++c) // Hangul vowels and finals
        second[c] = true;
    for (char16_t c = 0x11A8; c <= 0x11C2; ++c)
        second[c] = true;
    auto composes = [&](char16_t d) { return QChar::combiningClass(d) != 0 || second[d]; };

    for (char32_t u = 0; u < 0x10000; ++u) {
        const char16_t c = char16_t(u);
        fold[c] = kSpecial;
        if (QChar::isSurrogate(c) || c == kSpecial || is_sound_mark(c))
            continue;
        // As the character reads once stored (a typed "\\" is "¥").
        const char16_t r = char16_t(cp932_reading_form(c));
        // Hangul syllables are their own NFKC; skip normalising 11,172 of them.
        const bool own_nfkc = QChar::decompositionTag(r) == QChar::NoDecomposition || (r >= 0xAC00 && r <= 0xD7A3);
        const QString nfkc = own_nfkc ? QString(QChar(r)) : QString(QChar(r)).normalized(QString::NormalizationForm_KC);
        if (std::any_of(nfkc.cbegin(), nfkc.cend(), [&](QChar d) { return composes(d.unicode()); }))
            continue;
        const QString folded = post_fold(nfkc);
        if (folded.size() == 1 && folded.front().unicode() != kSpecial)
            fold[c] = folded.front().unicode();
        else
            expansions.insert(c, folded);
    }
    for (size_t c = 0; c < 0x10000; ++c) {
        steps[c] = fold[c] == kSpecial ? kFold : kPass;
        if (fold[c] != kSpecial && fold[c] != c)
            folded_from.emplace_back(fold[c], char16_t(c));
    }
    std::sort(folded_from.begin(), folded_from.end());
    for (char16_t b = 0x3000; b < 0x3100; ++b) {
        for (int v = 0; v < 2; ++v) {
            const QString pair = QString(QChar(b)) + QChar(char16_t(v == 0 ? 0x3099 : 0x309A));
            const QString folded = post_fold(pair.normalized(QString::NormalizationForm_KC));
            composed[v][b - 0x3000] = folded.size() == 1 ? folded.front().unicode() : 0;
        }
    }
}

const FoldTables& tables()
{
    static const std::unique_ptr<const FoldTables> t = std::make_unique<const FoldTables>();
    return *t;
}

// Folds line into out as fold_for_search would, but through the tables, so
// that a line with a half-width sound mark or a "℃" costs a few nanoseconds
// a character rather than a normalisation. Falls back to the normalisation
// for anything the tables do not cover.
void fold_line(QStringView line, QString& out)
{
    const FoldTables& t = tables();
    out.resize(0);
    const qsizetype n = line.size();
    const char16_t* p = line.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        const char16_t f = t.fold[c];
        const bool mark_next = i + 1 < n && is_sound_mark(p[i + 1]);
        if (f != kSpecial) {
            if (mark_next) {
                if (const char16_t both = t.compose(f, p[i + 1])) {
                    out.append(QChar(both));
                    ++i;
                    continue;
                }
            }
            out.append(QChar(f));
        } else if (is_sound_mark(c)) {
            // Not taken by the character before it: the combining mark alone.
            out.append(QChar(char16_t(c == 0xFF9E || c == 0x3099 ? 0x3099 : 0x309A)));
        } else if (const auto it = t.expansions.constFind(c); it != t.expansions.cend() && !mark_next) {
            out.append(*it);
        } else {
            out = fold_for_search(line);
            return;
        }
    }
}

// A scan of a line through the character table alone, without folding it.
enum class Scan { Found, Missing, NeedsFolding };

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
template<typename F>
void for_each_record(const LineTable& t, F f)
{
    const auto labels = t.label_lines(LineTag::NameLabel);
    const auto eofs = t.label_lines(LineTag::Eof);
    const qsizetype n = t.line_count();
    auto eof = eofs.begin();
    for (size_t r = 0; r < labels.size(); ++r) {
        const qsizetype k = labels[r];
        qsizetype end = r + 1 < labels.size() ? labels[r + 1] : n;
        while (eof != eofs.end() && *eof < k)
            ++eof;
        if (eof != eofs.end() && *eof < end)
            end = *eof;
        f(k, end);
    }
}

bool record_holds(const LineTable& t, qsizetype from, qsizetype end, const WordMatcher& w)
{
    return w.found_in_lines(t, from, end);
}

bool names_a_dish(const LineTable& t, qsizetype label) { return t.tag(label + 1) != LineTag::GenreLabel; }
} // namespace

QString fold_for_search(QStringView text)
{
    return post_fold(cp932_reading_text(text).normalized(QString::NormalizationForm_KC));
}

QStringList search_words(QStringView typed)
{
    QStringList words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && typed[i] != u' ' && typed[i] != u'\u3000')
            continue;
        if (i > start)
            words.append(fold_for_search(typed.mid(start, i - start)));
        start = i + 1;
    }
    return words;
}

WordMatcher::WordMatcher(QString folded_word) : word_(std::move(folded_word))
{
    fold_always_ = word_.isEmpty() || word_.contains(QChar(kSpecial));
    if (fold_always_)
        return;
    const FoldTables& t = tables();
    fold_ = t.fold.data();
    const char16_t w0 = word_.front().unicode();
    steps_ = std::make_unique<std::array<unsigned char, 0x10000>>(t.steps);
    if (t.fold[w0] == w0)
        (*steps_)[w0] = kFirst;
    const auto from = std::lower_bound(t.folded_from.begin(), t.folded_from.end(), std::pair(w0, char16_t(0)));
    for (auto it = from; it != t.folded_from.end() && it->first == w0; ++it)
        (*steps_)[it->second] = kFirst;
}

bool WordMatcher::found_by_folding(QStringView line) const
{
    fold_line(line, buffer_);
    return buffer_.contains(word_);
}

bool WordMatcher::found_in(QStringView line) const
{
    if (!fold_always_) {
        const Scan s = scan_unfolded(steps_->data(), fold_, line, QStringView(word_).utf16(), word_.size());
        if (s != Scan::NeedsFolding)
            return s == Scan::Found;
    }
    return found_by_folding(line);
}

bool WordMatcher::found_in_lines(const LineTable& table, qsizetype from, qsizetype end) const
{
    if (fold_always_) {
        for (qsizetype i = from; i < end; ++i)
            if (found_by_folding(table.rec_lines(i)))
                return true;
        return false;
    }
    const unsigned char* steps = steps_->data();
    const char16_t* w = QStringView(word_).utf16();
    const qsizetype m = word_.size();
    for (qsizetype i = from; i < end; ++i) {
        const QString line = table.rec_lines(i);
        switch (scan_unfolded(steps, fold_, line, w, m)) {
        case Scan::Found: return true;
        case Scan::Missing: break;
        case Scan::NeedsFolding:
            if (found_by_folding(line))
                return true;
            break;
        }
    }
    return false;
}

std::vector<qsizetype> find_records_with_words(const LineTable& table, const QStringList& folded_words)
{
    std::vector<qsizetype> found;
    std::vector<WordMatcher> words;
    for (const QString& w : folded_words)
        words.emplace_back(w);

    // Look first for the word the fewest records hold, so that most records
    // are dismissed after one scan: count hits in a spread sample of records.
    if (words.size() > 1) {
        constexpr size_t kSample = 128;
        const size_t step = std::max<size_t>(1, table.label_lines(LineTag::NameLabel).size() / kSample);
        std::vector<std::pair<int, size_t>> hits; // records holding it, word
        for (size_t w = 0; w < words.size(); ++w)
            hits.emplace_back(0, w);
        size_t r = 0;
        for_each_record(table, [&](qsizetype k, qsizetype end) {
            if (r++ % step == 0)
                for (auto& [h, w] : hits)
                    h += record_holds(table, k, end, words[w]);
        });
        std::stable_sort(hits.begin(), hits.end(), [](auto a, auto b) { return a.first < b.first; });
        std::vector<WordMatcher> ordered;
        for (const auto& [h, w] : hits)
            ordered.push_back(std::move(words[w]));
        words = std::move(ordered);
    }

    for_each_record(table, [&](qsizetype k, qsizetype end) {
        if (!names_a_dish(table, k))
            return;
        for (const WordMatcher& w : words)
            if (!record_holds(table, k, end, w))
                return;
        found.push_back(k + 1);
    });
    return found;
}
