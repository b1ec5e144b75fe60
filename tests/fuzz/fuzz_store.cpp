// SPDX-License-Identifier: GPL-3.0-or-later
// One input is a whole data file. It is loaded, listed every way the main
// window lists, looked up, turned into recipe text and rewritten with a new
// record, and these invariants are checked:
//  - each line's tag and find_line agree with the lines' decoded texts;
//  - a table loaded over other bytes (as every save reloads) equals a table
//    loaded fresh;
//  - every old line except "EOF" comes back byte for byte from a rewrite,
//    followed by the record and "EOF".
// Built for libFuzzer (clang) and, without it, replayed over the kept inputs.
#include "core/keyword_listing.h"
#include "core/listings.h"
#include "tests/common/plain_twins.h"
#include "store/record.h"
#include "store/recipe_file.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_store: %s\n", what);
        std::abort();
    }
}

bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

void check_same(const LineTable& a, const LineTable& b)
{
    check(a.line_count() == b.line_count(), "reload: line count differs");
    check(a.raw_bytes() == b.raw_bytes(), "reload: bytes differ");
    for (qsizetype k = 0; k < a.line_count(); ++k) {
        check(a.rec_lines(k) == b.rec_lines(k), "reload: line text differs");
        check(a.raw_line(k) == b.raw_line(k), "reload: line bytes differ");
        check(a.tag(k) == b.tag(k), "reload: line tag differs");
        check(same_value(a.rec_values(k), b.rec_values(k)), "reload: line value differs");
    }
    for (int t = int(LineTag::NameLabel); t <= int(LineTag::Eof); ++t) {
        const auto x = a.label_lines(LineTag(t)), y = b.label_lines(LineTag(t));
        check(std::equal(x.begin(), x.end(), y.begin(), y.end()), "reload: label lines differ");
    }
}

// Every listing, lookup and recipe text of a table, as one comparable list.
QStringList everything_shown(const LineTable& t)
{
    QStringList out;
    auto add = [&](const ListingResult& r) {
        out += r.dishes;
        out << r.filter.cur_genre << r.filter.cur_kind << r.filter.cur_method << QStringLiteral("|");
    };
    add(list_all_dishes(t));
    add(list_everything(t));
    const FilterState all;
    for (const QStringView word : category_words()) {
        const QString w = word.toString();
        add(list_by_genre(t, w));
        add(list_by_kind(t, all, w));
        add(list_by_method(t, all, w));
    }
    add(list_by_calories(t, u"0", u"500"));
    add(list_by_calories(t, u"-1e9", u"1e9"));
    // Lookups and recipe texts of the first few names.
    const DishListing names = list_all_dishes(t).dishes;
    for (qsizetype i = 0; i < qMin<qsizetype>(names.size(), 16); ++i) {
        const qsizetype line = find_name_line(t, names[i]);
        out << QString::number(line) << lookup_calories(t, names[i]).value_or(QStringLiteral("-"));
        if (line < t.line_count())
            out << assemble_recipe_text(extract_body(t, line));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    LineTable fresh;
    fresh.assign(bytes);

    // Tags, read from the bytes, and find_line, which compares bytes where
    // it can, against the lines' decoded texts.
    const qsizetype n = fresh.line_count();
    for (qsizetype k = 0; k < n; ++k)
        check(fresh.tag(k) == classify_line(fresh.rec_lines(k)), "tag differs from the line's text");
    for (qsizetype probe = 0; probe < qMin<qsizetype>(n, 8); ++probe) {
        const QString text = fresh.rec_lines(probe * 7919 % n);
        check(fresh.find_line(text) == plain::find_line(fresh, text), "find_line differs from its plain twin");
    }

    // The listings and the keyword search against their plain twins.
    check(list_all_dishes(fresh).dishes == plain::names_at(fresh, plain::all_dishes(fresh)), "list_all_dishes");
    check(list_everything(fresh).dishes == plain::names_at(fresh, plain::everything(fresh)), "list_everything");
    const FilterState all;
    for (const QStringView word : category_words()) {
        const QString w = word.toString();
        check(list_by_genre(fresh, w).dishes == plain::names_at(fresh, plain::by_genre(fresh, w)), "list_by_genre");
        check(list_by_kind(fresh, all, w).dishes == plain::names_at(fresh, plain::by_kind(fresh, all, w)),
              "list_by_kind");
        check(list_by_method(fresh, all, w).dishes == plain::names_at(fresh, plain::by_method(fresh, all, w)),
              "list_by_method");
    }
    check(list_by_calories(fresh, u"0", u"500").dishes
              == plain::names_at(fresh, plain::by_calories(fresh, u"0", u"500")),
          "list_by_calories");
    // Words taken from the input itself, so that they are found.
    for (qsizetype probe = 0; probe < qMin<qsizetype>(n, 4); ++probe) {
        const QString typed = fresh.rec_lines(probe * 104729 % n).left(3);
        check(list_by_keywords(fresh, typed).dishes
                  == plain::names_at(fresh, plain::records_with_words(fresh, search_words(typed))),
              "list_by_keywords");
    }

    // The table of the last input, loaded over with this one.
    static LineTable reused;
    reused.assign(bytes);
    check_same(fresh, reused);
    check(everything_shown(fresh) == everything_shown(reused), "reload: listings differ");

    // A rewrite with a record, and the reload a save makes after it.
    const RecipeFields f{QStringLiteral("試作"), QStringLiteral("和食"), QStringLiteral("肉料理"),
                         QStringLiteral("煮る"), QStringLiteral("350"),  QStringLiteral("分量\r\n材料")};
    const QByteArray record = *encode_record(f);
    const QByteArray rewritten = compose_file(fresh, record);
    check(rewritten == plain::compose_file(fresh, record), "compose_file differs from its plain twin");
    LineTable after;
    after.assign(rewritten);
    qsizetype j = 0;
    bool any_old = false;
    for (qsizetype k = 0; k < fresh.line_count(); ++k) {
        if (fresh.rec_lines(k) == u"EOF")
            continue;
        check(after.raw_line(j) == fresh.raw_line(k), "rewrite: an old line changed");
        any_old = true;
        ++j;
    }
    if (!any_old)
        check(after.raw_line(j++).isEmpty(), "rewrite: no empty header line");
    check(rewritten.endsWith(record + "EOF\r\n"), "rewrite: record and EOF not last");
    check(after.line_count() == j + record.count("\r\n") + 1, "rewrite: extra lines");
    check(after.rec_lines(after.line_count() - 1) == u"EOF", "rewrite: no EOF");

    reused.assign(rewritten);
    check_same(after, reused);
    check(everything_shown(after) == everything_shown(reused), "rewrite reload: listings differ");
    return 0;
}
