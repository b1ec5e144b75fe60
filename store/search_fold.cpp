// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search_fold.h"

#include "store/byte_filter.h"
#include "store/cp932.h"

#include <algorithm>
#include <memory>

namespace search_fold {
using namespace byte_filter;

namespace {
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
} // namespace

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

CodeTables::CodeTables()
{
    const Cp932Table& dt = cp932_table();
    const FoldTables& t = tables();
    for (unsigned b = 0; b < 0x100; ++b) {
        byte_filter = byte_filter && dt.lead(b) == is_lead_byte(b);
        const size_t row = size_t(b) << 8;
        if (!dt.lead(b)) {
            const char16_t f = t.fold[dt.single(b)];
            // CR ends a line and is in no line's text: never a character
            // the scan looks at.
            const unsigned char step = f == kSpecial && b != '\r' ? kFold : kPass;
            std::fill_n(fold.begin() + row, 0x100, f);
            std::fill_n(steps.begin() + row, 0x100, step);
            if (f != kSpecial && b != '\r')
                folded_from.emplace_back(f, quint16(b));
            if (const auto it = t.expansions.constFind(dt.single(b)); it != t.expansions.cend())
                expansions.emplace_back(quint16(b), *it);
            continue;
        }
        for (unsigned tb = 0; tb < 0x100; ++tb) {
            const char16_t c = dt.pair(b, tb);
            const char16_t f = c ? t.fold[c] : t.fold[u'\uFFFD'];
            fold[row + tb] = f;
            steps[row + tb] = !c ? kFold : (f == kSpecial ? kFold : kPass) | kTwoBytes;
            if (c && f != kSpecial)
                folded_from.emplace_back(f, quint16(row + tb));
            if (const auto it = c ? t.expansions.constFind(c) : t.expansions.cend(); it != t.expansions.cend())
                expansions.emplace_back(quint16(row + tb), *it);
        }
    }
    for (unsigned u = 0; u < 0x10000; ++u)
        byte_filter = byte_filter && (!passed_by_filter(u >> 8, u & 0xFF) || (steps[u] & kClass) == kPass);
    // And the vector filter passes by nothing passed_by_filter does not:
    // each lead byte with every byte after it, 32 pairs to 64 bytes.
    ByteFilter filter;
    filter.set_probes({});
    alignas(16) unsigned char pairs[80] = {};
    for (unsigned b = 0; b < 0x100 && byte_filter; ++b) {
        for (unsigned n0 = 0; n0 < 0x100; n0 += 32) {
            for (unsigned j = 0; j < 32; ++j) {
                pairs[2 * j] = static_cast<unsigned char>(b);
                pairs[2 * j + 1] = static_cast<unsigned char>(n0 + j);
            }
            quint64 lead = 0;
            const quint64 look = filter.masks(pairs, true, lead);
            for (unsigned j = 0; j < 32; ++j)
                if (!(look >> (2 * j) & 1) && !passed_by_filter(b, n0 + j))
                    byte_filter = false;
        }
    }
    if (!byte_filter)
        qWarning("keyword search: the byte filter disagrees with the code tables; every character is looked up");
    std::sort(folded_from.begin(), folded_from.end());
}

const CodeTables& code_tables()
{
    static const std::unique_ptr<const CodeTables> t = std::make_unique<const CodeTables>();
    return *t;
}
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
} // namespace search_fold

QString fold_for_search(QStringView text)
{
    return search_fold::post_fold(cp932_reading_text(text).normalized(QString::NormalizationForm_KC));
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
