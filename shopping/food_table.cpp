// SPDX-License-Identifier: GPL-3.0-or-later
#include "shopping/food_table.h"

#include "store/search_fold.h"

#include <algorithm>

namespace shopping {

namespace {

// The common foods: a group, a tab, then its foods, separated by spaces.
// 「たまねぎ=玉ねぎ=玉葱」: the names after the first are other spellings of
// the first, and are merged with it. A food may be written in kana or kanji
// as shops label it; katakana and hiragana need no second spelling. Short
// kana words that hide inside other words (たい, かき, しお) are left out
// or given in kanji only.
constexpr char16_t kCommonFoods[]
    = uR"(野菜・果物	たまねぎ=玉ねぎ=玉葱 新たまねぎ 紫たまねぎ にんじん=人参 じゃがいも=じゃが芋=馬鈴薯 新じゃが メークイン 男爵いも さつまいも=さつま芋=薩摩芋 さといも=里芋 長いも=長芋=ながいも 山いも=山芋=やまいも 大和いも いも=芋
野菜・果物	キャベツ 春キャベツ 紫キャベツ 白菜=はくさい レタス サニーレタス サンチュ ほうれんそう=ほうれん草 小松菜=こまつな 水菜=みずな チンゲン菜=青梗菜=チンゲンサイ 春菊=しゅんぎく 菜の花 空心菜 モロヘイヤ クレソン ルッコラ ベビーリーフ
野菜・果物	ねぎ=葱 長ねぎ 白ねぎ 青ねぎ 小ねぎ 万能ねぎ 九条ねぎ わけぎ 細ねぎ あさつき にら=韮=ニラ もやし 豆もやし 豆苗 かいわれ大根=貝割れ大根=かいわれ スプラウト
野菜・果物	ピーマン パプリカ ししとう=ししとうがらし なす=茄子 トマト ミニトマト プチトマト きゅうり=胡瓜 ズッキーニ ゴーヤ=にがうり オクラ かぼちゃ=南瓜 冬瓜=とうがん とうもろこし=玉蜀黍 ヤングコーン
野菜・果物	大根=だいこん かぶ=蕪 ごぼう=牛蒡 れんこん=蓮根 たけのこ=筍 ゆり根 くわい ビーツ ラディッシュ
野菜・果物	ブロッコリー カリフラワー アスパラガス=アスパラ セロリ=セロリー アーティチョーク キャベツ芯 芽キャベツ
野菜・果物	さやいんげん=いんげん いんげん豆 さやえんどう=絹さや スナップえんどう スナップエンドウ グリーンピース 枝豆=えだまめ そら豆=空豆
野菜・果物	しょうが=生姜=新生姜 にんにく=大蒜 みょうが=茗荷 しそ=紫蘇=大葉 青じそ みつば=三つ葉 パセリ イタリアンパセリ バジル 香菜=パクチー ミント ディル ローズマリー タイム せり=芹 ふき=蕗 わらび ぜんまい 山菜 うど
野菜・果物	しいたけ=椎茸 生しいたけ しめじ ぶなしめじ えのき=えのきだけ=えのき茸 まいたけ=舞茸 エリンギ マッシュルーム なめこ ひらたけ きくらげ=木耳 きのこ=茸 まつたけ=松茸
野菜・果物	レモン ゆず=柚子 すだち かぼす ライム りんご=林檎 バナナ いちご=苺 みかん オレンジ グレープフルーツ キウイ キウイフルーツ 桃 白桃 パイナップル メロン すいか=西瓜 ぶどう=葡萄 梨 洋梨 柿 さくらんぼ ブルーベリー アボカド マンゴー 栗 いちじく=無花果 プルーン
野菜・果物	野菜 カット野菜 果物 フルーツ
肉	肉 鶏肉=とり肉=鳥肉=とりにく 鶏もも肉 鶏もも 鶏むね肉 鶏むね もも肉 むね肉=胸肉 ささみ=ササミ 手羽先 手羽元 手羽中 手羽 砂肝 鶏レバー 鶏皮 鶏ひき肉 鶏ガラ=鶏がら 鶏
肉	豚肉 豚バラ肉=豚ばら肉 豚バラ 豚ロース 豚肩ロース 豚もも 豚こま 豚こま切れ肉 豚こま肉 豚ヒレ 豚ひき肉 スペアリブ 豚レバー 豚
肉	牛肉 牛バラ肉 牛もも 牛ロース 牛こま 牛こま切れ肉 牛すじ 牛ひき肉 牛タン 牛
肉	ひき肉=挽き肉=挽肉 合いびき肉=合いびき=合挽き肉=合い挽き肉=合挽肉 こま切れ肉=切り落とし バラ肉 ロース ヒレ 肩ロース レバー ラム マトン 鴨 ジンギスカン
肉	ベーコン ハム 生ハム ロースハム ソーセージ ウインナー ウィンナー サラミ チャーシュー=焼き豚 ランチョンミート コンビーフ
魚介	魚 白身魚 切り身 刺身 さけ=鮭=サーモン 塩さけ=塩鮭 生さけ=生鮭 さば=鯖 あじ=鯵 いわし=鰯 さんま=秋刀魚 ぶり=鰤 たら=鱈 生たら 甘塩たら まぐろ=鮪 ねぎとろ かつお=鰹 鯛 真鯛 かれい=鰈 ひらめ=鮃 ほっけ かじき めかじき すずき=鱸 きんめだい 太刀魚 ししゃも うなぎ=鰻 あなご=穴子 わかさぎ
魚介	えび=海老 むきえび ブラックタイガー 甘えび 車えび いか=烏賊 するめいか やりいか たこ=蛸 ゆでだこ あさり=浅蜊 しじみ=蜆 はまぐり=蛤 ほたて=帆立 ほたて貝柱 牡蠣 かに=蟹 かにかま=カニカマ ムール貝 貝
魚介	しらす しらす干し ちりめんじゃこ=じゃこ たらこ 明太子=辛子明太子 いくら 数の子 うに ちくわ=竹輪 かまぼこ=蒲鉾 はんぺん さつま揚げ なると 魚肉ソーセージ つみれ
卵・乳製品	たまご=卵=玉子 卵黄 卵白 溶きたまご=溶き卵 ゆでたまご=ゆで卵 うずらのたまご=うずらの卵 うずら
卵・乳製品	牛乳 低脂肪乳 生クリーム ホイップクリーム バター 無塩バター 有塩バター マーガリン チーズ ピザ用チーズ とろけるチーズ スライスチーズ 粉チーズ パルメザンチーズ クリームチーズ カッテージチーズ モッツァレラ モッツァレラチーズ ヨーグルト プレーンヨーグルト 練乳 スキムミルク サワークリーム
豆腐・大豆製品	豆腐=とうふ 木綿豆腐 絹ごし豆腐 充填豆腐 焼き豆腐 油揚げ=油あげ=あぶらあげ 厚揚げ=生揚げ がんもどき=がんも 納豆 ひきわり納豆 豆乳 おから 大豆 大豆水煮 蒸し大豆 湯葉=ゆば こんにゃく=蒟蒻 板こんにゃく 玉こんにゃく しらたき=糸こんにゃく
調味料	塩 あら塩 食塩 砂糖=さとう 上白糖 三温糖 グラニュー糖 きび砂糖 黒砂糖 粉砂糖 てんさい糖 しょうゆ=醤油=しょう油 濃口しょうゆ 薄口しょうゆ=淡口しょうゆ たまりしょうゆ みりん=味醂 みりん風調味料 酒 料理酒 日本酒 酒かす=酒粕 紹興酒 白ワイン 赤ワイン ワイン ブランデー ラム酒
調味料	酢 米酢 穀物酢 黒酢 りんご酢 すし酢 ワインビネガー バルサミコ酢 ポン酢=ぽん酢 みそ=味噌 白みそ 赤みそ 合わせみそ 麦みそ 塩麹=塩こうじ
調味料	こしょう=胡椒=コショウ 黒こしょう 白こしょう 粗びき黒こしょう 塩こしょう ゆずこしょう 一味唐辛子=一味 七味唐辛子=七味 赤唐辛子=鷹の爪=たかのつめ 唐辛子=とうがらし 粉山椒 山椒 ナツメグ シナモン クミン ターメリック パプリカパウダー チリパウダー ガラムマサラ オレガノ ローリエ ハーブ カレー粉 ガーリックパウダー
調味料	油 サラダ油 ごま油 太白ごま油 オリーブ油=オリーブオイル エキストラバージンオリーブオイル 米油 菜種油 植物油 ラード ラー油
調味料	マヨネーズ ケチャップ=トマトケチャップ ソース ウスターソース 中濃ソース とんかつソース お好み焼きソース オイスターソース=かき油 ナンプラー 豆板醤 甜麺醤 コチュジャン XO醤 練りからし=からし 和がらし 練りわさび=わさび マスタード 粒マスタード
調味料	だし=出汁 だし汁 和風だし 顆粒だし 和風顆粒だし だしの素 かつおだし 昆布だし 白だし めんつゆ 鶏がらスープの素=鶏ガラスープの素 中華だし 中華スープの素 ウェイパー コンソメ 固形コンソメ 顆粒コンソメ ブイヨン スープの素 昆布茶
調味料	はちみつ=蜂蜜 メープルシロップ ジャム 水あめ=水飴 レモン汁 焼肉のたれ すき焼きのたれ カレールウ=カレールー シチューのルウ=シチュールウ ハヤシライスのルウ 練りごま=ねりごま ごまだれ ドレッシング 味の素 うま味調味料
乾物・粉	粉 小麦粉 薄力粉 強力粉 中力粉 全粒粉 片栗粉=かたくり粉 コーンスターチ パン粉 天ぷら粉 から揚げ粉 お好み焼き粉 ホットケーキミックス ベーキングパウダー 重曹 ドライイースト 米粉 上新粉 白玉粉 きな粉=きなこ そば粉
乾物・粉	ごま=胡麻 いりごま 白ごま 黒ごま すりごま 切りごま かつお節=鰹節=削り節=おかか 昆布=こんぶ だし昆布 塩昆布 とろろ昆布 わかめ=若布 乾燥わかめ カットわかめ 塩蔵わかめ ひじき=鹿尾菜 芽ひじき のり=海苔 焼きのり 味付けのり 刻みのり 青のり もずく 寒天 ゼラチン 粉ゼラチン
乾物・粉	切り干し大根 干ししいたけ=干し椎茸 乾燥しいたけ 春雨=はるさめ 麩 車麩 高野豆腐 桜えび 干しえび 煮干し 干し貝柱 するめ 干しぶどう=レーズン ドライフルーツ くるみ=胡桃 アーモンド ピーナッツ=落花生 カシューナッツ 松の実 ナッツ 小豆=あずき 黒豆 金時豆 ひよこ豆 レンズ豆 乾燥大豆 くず粉
乾物・粉	米 もち米 玄米 雑穀 押し麦 パスタ スパゲッティ=スパゲティ マカロニ ペンネ そうめん=素麺 ひやむぎ うどん 乾麺 そば=蕎麦 中華麺 ラーメン 焼きそば めん=麺 ビーフン フォー オートミール コーンフレーク
その他	水 湯 熱湯 氷 ご飯=ごはん=白飯=白ごはん パン 食パン バゲット ロールパン もち=餅 切りもち ぎょうざの皮=餃子の皮 ワンタンの皮 春巻きの皮 シュウマイの皮 ピザ生地 パイシート 冷凍パイシート
その他	トマト缶 トマト水煮 カットトマト ホールトマト トマトピューレ トマトペースト ツナ ツナ缶 コーン缶 ホールコーン クリームコーン 缶詰 サバ缶 さば水煮缶 ココナッツミルク 梅干し キムチ ザーサイ 漬物 らっきょう 紅しょうが 福神漬け メンマ
その他	チョコレート ココア 抹茶 緑茶 紅茶 コーヒー 天かす=揚げ玉 あられ クラッカー ビスケット 春巻き 冷凍ご飯 冷凍うどん
)";

const QString& group_name(Group group)
{
    // Indexed by the Group's integer value, in enum order, so the group must be one of the
    // kGroupCount enumerators.
    static const QString names[kGroupCount] = {
        QStringLiteral("野菜・果物"),     QStringLiteral("肉"),
        QStringLiteral("魚介"),           QStringLiteral("卵・乳製品"),
        QStringLiteral("豆腐・大豆製品"), QStringLiteral("調味料"),
        QStringLiteral("乾物・粉"),       QStringLiteral("その他"),
    };
    return names[int(group)];
}

} // namespace

QString group_title(Group group) { return group_name(group); }

// The title must match exactly, with no trimming; read_overrides trims before calling. An unknown
// title gives nullopt.
std::optional<Group> group_from_title(QStringView title)
{
    for (int g = 0; g < kGroupCount; ++g)
        if (group_name(Group(g)) == title)
            return Group(g);
    return std::nullopt;
}

const FoodTable& FoodTable::common()
{
    // Built once, on the first call. Each line of kCommonFoods is split at its tab into a group
    // title and space-separated entries. Each entry is split at '=' into spellings. Every
    // spelling, folded by fold_for_search, is paired with the folded first spelling. The folded
    // first spelling is also recorded as a food of that group.
    static const FoodTable table = [] {
        FoodTable t;
        QList<std::pair<QString, QString>> spellings; // folded: other spelling, first spelling
        QList<std::pair<QString, Group>> foods;
        for (const QStringView line : QStringView(kCommonFoods).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(u'\t');
            // A line whose title names no group still counts, as Other.
            const Group group = group_from_title(line.first(tab)).value_or(Group::Other);
            for (const QStringView entry : line.sliced(tab + 1).split(u' ', Qt::SkipEmptyParts)) {
                const QList<QStringView> names = entry.split(u'=');
                // For たまねぎ=玉ねぎ=玉葱 this gives the pairs 玉ねぎ→たまねぎ, 玉葱→たまねぎ and たまねぎ→たまねぎ, all in
                // folded form.
                const QString first = fold_for_search(names.first());
                for (qsizetype k = 1; k < names.size(); ++k)
                    spellings.append({fold_for_search(names[k]), first});
                // A food is its own spelling too, so that the longest wins:
                // 一味唐辛子 is not read as 一味 and then more.
                spellings.append({first, first});
                foods.append({first, group});
            }
        }
        // Longest first, so that 玉葱 is taken whole before 葱 alone.
        std::stable_sort(spellings.begin(), spellings.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        // Spellings are bucketed by their first character, so fold() only tries those that can
        // start at a given position. Each bucket keeps the longest-first order.
        for (const auto& s : spellings)
            t.spellings_[s.first.front()].append(s);
        // Foods are stored in the form fold() gives, so 卵黄 meets たまご黄.
        for (const auto& [food, group] : foods)
            t.add(food, group);
        return t;
    }();
    return table;
}

void FoodTable::add(QStringView food, Group group)
{
    // The food is stored under its fully folded key, and longest_ grows to the longest key, which
    // bounds group_of's search. A name that folds to nothing is ignored. Adding a key that is
    // already present replaces its group.
    const QString key = fold(food);
    if (key.isEmpty())
        return;
    groups_.insert(key, group);
    longest_ = std::max(longest_, key.size());
}

FoodTable FoodTable::with_overrides(const Overrides& overrides) const
{
    // The overrides are added after the common foods. An override whose folded key equals a common
    // food's therefore replaces that food's group. Overrides add or replace foods only; spellings_
    // is shared as copied.
    FoodTable t = *this;
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        t.add(it.key().trimmed(), it.value());
    return t;
}

QString FoodTable::fold(QStringView name) const
{
    // The scan is greedy, left to right. At each position, the bucket for the current character is
    // tried longest first. The first spelling that matches there is replaced by its first
    // spelling, and the scan jumps past it; otherwise the character is copied. Output is never
    // rescanned. Example: 玉葱スープ gives the folded たまねぎ followed by the folded スープ.
    const QString folded = fold_for_search(name);
    QString out;
    out.reserve(folded.size() + 4);
    for (qsizetype i = 0; i < folded.size();) {
        const auto it = spellings_.constFind(folded[i]);
        bool replaced = false;
        if (it != spellings_.cend()) {
            for (const auto& [other, first] : *it) {
                if (QStringView(folded).sliced(i).startsWith(other)) {
                    out += first;
                    i += other.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += folded[i++];
    }
    return out;
}

Group FoodTable::group_of(QStringView name) const
{
    // Every substring of the folded name is looked up: longest first, and for each length from the
    // right end leftward. The first hit wins. Lengths start at longest_, since no key is longer.
    // Example: 鶏ひき肉 is itself a food, so it matches at full length before ひき肉 or 肉 are tried.
    const QString folded = fold(name);
    // Longest first; among equals the rightmost.
    for (qsizetype len = std::min(longest_, folded.size()); len > 0; --len)
        for (qsizetype at = folded.size() - len; at >= 0; --at) {
            const auto it = groups_.constFind(QStringView(folded).sliced(at, len).toString());
            if (it != groups_.cend())
                return *it;
        }
    return Group::Other;
}

Overrides read_overrides(QByteArrayView utf8, QStringList* rejected)
{
    Overrides out;
    // A leading byte-order mark is dropped, and CRLF line endings are accepted. A kept line needs
    // a tab, a non-empty trimmed food before it, and an exact group title (trimmed) after it.
    // Other lines go to rejected, when it is given, without their \r. A # counts only in the very
    // first column. A repeated food keeps its last group.
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        const QStringView food = tab < 0 ? QStringView() : line.first(tab).trimmed();
        const std::optional<Group> group = tab < 0 ? std::nullopt : group_from_title(line.sliced(tab + 1).trimmed());
        if (food.isEmpty() || !group) {
            if (rejected)
                rejected->append(line.toString());
            continue;
        }
        out.insert(food.toString(), *group);
    }
    return out;
}

QByteArray write_overrides(const Overrides& overrides)
{
    // Writes one 「food<TAB>title」 line per override, in the map's key order, in the form
    // read_overrides reads back. Keys that are empty after trimming are skipped.
    QString text;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // A tab or line break inside a food would split the line: spaces.
        QString food = it.key().trimmed();
        food.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        if (!food.isEmpty())
            text += food + u'\t' + group_title(it.value()) + u'\n';
    }
    return text.toUtf8();
}

} // namespace shopping
