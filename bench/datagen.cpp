// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/datagen.h"

#include "store/cp932.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <utility>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

// A small fixed generator, so every run writes the same file.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) { }
    std::uint32_t next()
    {
        // The state wraps modulo 2^64 as unsigned arithmetic does, and only its upper bits are
        // returned, so next() gives values below 2^31.
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(s_ >> 33);
    }
    template <typename T, std::size_t N> const T& pick(const T (&l)[N]) { return l[next() % std::uint32_t(N)]; }
    // Inclusive at both ends, with lo ≤ hi: range(3, 8) takes next() % 6 and yields 3 to 8.
    int range(int lo, int hi) { return lo + int(next() % std::uint32_t(hi - lo + 1)); }

private:
    std::uint64_t s_;
};

struct Dish {
    const char* name;
    const char* genre;
    const char* kind;
    const char* method;
};

// Dish names repeat across draws, so make_bench_file appends the record's number to each one to
// keep it unique.
const Dish kDishes[] = {
    {"肉じゃが", "和食", "肉料理", "煮る"},         {"ぶりの照り焼き", "和食", "魚貝料理", "焼く"},
    {"筑前煮", "和食", "野菜料理", "煮る"},         {"親子丼", "和食", "ご飯類", "煮る"},
    {"茶碗蒸し", "和食", "たまご料理", "蒸す"},     {"ざるそば", "和食", "めん類", "茹でる"},
    {"豚汁", "和食", "スープ類", "煮る"},           {"鶏の唐揚げ", "和食", "肉料理", "揚げる"},
    {"さばの味噌煮", "和食", "魚貝料理", "煮る"},   {"ほうれん草のおひたし", "和食", "野菜料理", "茹でる"},
    {"だし巻き卵", "和食", "たまご料理", "焼く"},   {"冷やし茶碗蒸し", "和食", "たまご料理", "冷製"},
    {"ハンバーグ", "洋食", "肉料理", "焼く"},       {"クリームシチュー", "洋食", "スープ類", "煮る"},
    {"オムライス", "洋食", "ご飯類", "炒める"},     {"ナポリタン", "洋食", "めん類", "炒める"},
    {"えびフライ", "洋食", "魚貝料理", "揚げる"},   {"ポテトサラダ", "洋食", "野菜料理", "茹でる"},
    {"ビシソワーズ", "洋食", "スープ類", "冷製"},   {"プリン", "洋食", "デザート", "蒸す"},
    {"麻婆豆腐", "中華", "肉料理", "炒める"},       {"青椒肉絲", "中華", "肉料理", "炒める"},
    {"炒飯", "中華", "ご飯類", "炒める"},           {"焼き餃子", "中華", "肉料理", "焼く"},
    {"春巻き", "中華", "その他", "揚げる"},         {"かに玉", "中華", "たまご料理", "焼く"},
    {"酸辣湯", "中華", "スープ類", "煮る"},         {"冷やし中華", "中華", "めん類", "冷製"},
    {"杏仁豆腐", "中華", "デザート", "冷製"},       {"小籠包", "中華", "その他", "蒸す"},
    {"ビビンバ", "その他", "ご飯類", "炒める"},     {"トムヤムクン", "その他", "スープ類", "煮る"},
    {"ガパオライス", "その他", "ご飯類", "炒める"}, {"フォー", "その他", "めん類", "茹でる"},
    {"チヂミ", "その他", "野菜料理", "焼く"},       {"タンドリーチキン", "その他", "肉料理", "焼く"},
};

// Every text in these tables must encode in code page 932, or encode() below throws and no file is
// written.
const char* const kIngredients[] = {
    "豚こま切れ肉　２００ｇ",
    "鶏もも肉　１枚（約３００ｇ）",
    "牛薄切り肉　１５０ｇ",
    "じゃがいも　３個",
    "玉ねぎ　１個",
    "にんじん　１／２本",
    "長ねぎ　１本",
    "しょうが　１かけ",
    "にんにく　１片",
    "卵　２個",
    "豆腐　１丁",
    "ごはん　茶碗２杯分",
    "しょうゆ　大さじ２",
    "みりん　大さじ２",
    "酒　大さじ１",
    "砂糖　小さじ２",
    "塩　少々",
    "こしょう　少々",
    "ごま油　小さじ１",
    "サラダ油　大さじ１",
    "だし汁　４００ｍｌ",
    "味噌　大さじ２",
    "片栗粉　大さじ１",
    "小麦粉　５０ｇ",
    "牛乳　２００ｍｌ",
    "バター　１０ｇ",
    "ケチャップ　大さじ３",
    "ぶり　２切れ",
    "さば　半身",
    "むきえび　１２尾",
    "ほうれん草　１束",
    "ピーマン　３個",
};

const char* const kSteps[] = {
    "材料を食べやすい大きさに切る。",
    "鍋に油を熱し、肉を色が変わるまで炒める。",
    "野菜を加えて全体に油が回るまで炒める。",
    "だし汁と調味料を加え、落としぶたをして弱火で１５分煮る。",
    "フライパンを中火で熱し、両面をこんがりと焼く。",
    "たれを回し入れ、照りが出るまで煮からめる。",
    "１７０℃の油できつね色になるまで揚げる。",
    "たっぷりの湯で表示時間どおりに茹で、冷水にとる。",
    "蒸気の上がった蒸し器で１２分ほど蒸す。",
    "器に盛り、好みで青ねぎを散らす。",
    "冷蔵庫で１時間以上冷やす。",
    "塩、こしょうで味をととのえる。",
};

const char* const kMemos[] = {
    "前日に作ると味がしみておいしい。",
    "お弁当のおかずにも向く。",
    "子どもにも人気の一品。",
    "残りは冷凍で２週間もつ。",
    "",
};

const char* const kCautions[] = {
    "焦げやすいので火加減に気をつける。",
    "揚げ油の温度が下がらないよう、少しずつ揚げる。",
    "卵アレルギーの人に注意。",
    "",
};

QString u(const char* s) { return QString::fromUtf8(s); }

} // namespace

BenchFile make_bench_file(const QString& dir, qsizetype min_lines)
{
    QDir().mkpath(dir);
    BenchFile result;
    result.path = QDir(dir).filePath(QStringLiteral("kukudat2.txt"));

    Rng rng(20261212);
    const QString crlf = QStringLiteral("\r\n");
    QByteArray out;
    out.reserve(min_lines * 28);
    qsizetype lines = 0;
    // Each record is encoded as soon as it is built, so text outside code page 932 stops the run
    // before the file is opened.
    auto encode = [&](const QString& text) {
        const Cp932Encoded e = cp932_encode(text);
        if (!e.ok())
            throw std::runtime_error("datagen: text outside code page 932");
        out.append(e.bytes);
    };

    encode(QStringLiteral("ククリナ　レシピデータ") + crlf);
    ++lines;
    // The "+ 1" keeps room for the closing "EOF". Records are added whole, each of 27 to 36 lines,
    // so the total can pass min_lines. For min_lines 40 the header gives 1, a 30-line record gives
    // 31, and since 32 < 40 a second record is added. If min_lines is 2 or less, no record is
    // written and last_dish stays empty.
    for (int n = 1; lines + 1 < min_lines; ++n) {
        const Dish& dish = rng.pick(kDishes);
        const QString name = u(dish.name) + QString::number(n);
        QStringList record = {
            u("料理名"),
            name,
            u("ジャンル"),
            u(dish.genre),
            u("種別"),
            u(dish.kind),
            u("調理法"),
            u(dish.method),
            u("カロリー"),
            (n % 7 == 0 ? u("約") : QString()) + QString::number(rng.range(8, 90) * 10)
                + (n % 3 == 0 ? u("kcal") : QString()),
            u("分量"),
            u("＜%1人分＞").arg(rng.range(1, 4)),
            QString(),
            u("材料"),
        };
        const int ingredients = rng.range(3, 8);
        for (int i = 0; i < ingredients; ++i)
            record << u(rng.pick(kIngredients));
        record << QString() << u("作り方");
        const int steps = rng.range(2, 6);
        for (int i = 0; i < steps; ++i)
            record << QString::number(i + 1) + u("．") + u(rng.pick(kSteps));
        record << QString() << u("メモ") << u(rng.pick(kMemos)) << QString() << u("注意") << u(rng.pick(kCautions));
        // The trailing CR LF ends the last line of the record too, so records join with no blank
        // line between them.
        encode(record.join(crlf) + crlf);
        // Each list element is exactly one line because no element holds a line break, so the list
        // size is the record's line count.
        lines += record.size();
        result.last_dish = name;
    }
    out.append("EOF\r\n");
    ++lines;
    result.lines = lines;

    QFile file(result.path);
    // A short write counts as a failure, the same as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        throw std::runtime_error("datagen: cannot write " + result.path.toStdString());
    return result;
}

const BenchFile& cached_bench_file(const QString& prefix, qsizetype min_lines)
{
    // The folder is removed when this static is destroyed at program exit, so the files last for
    // one run.
    static QTemporaryDir root;
    static std::map<std::pair<QString, qsizetype>, BenchFile> files;
    const auto key = std::pair(prefix, min_lines);
    auto it = files.find(key);
    if (it == files.end())
        it = files.emplace(key, make_bench_file(root.filePath(prefix + QString::number(min_lines)), min_lines)).first;
    return it->second;
}
