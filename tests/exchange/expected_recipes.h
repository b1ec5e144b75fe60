// SPDX-License-Identifier: GPL-3.0-or-later
// What the fixture pages become once imported, as the mapping and the
// window's end-to-end test both expect it.
#pragma once

#include <QStringList>

// The body lines of page_graph_utf8.html's recipe (鶏の照り焼き): yield,
// ingredients, steps under their sections, then a memo gathering the
// description, the time, the keywords and the source address.
inline QStringList graph_page_body()
{
    return {"分量",
            "＜２人分＞",
            "",
            "材料",
            "鶏もも肉　1枚",
            "しょうゆ　大さじ2",
            "みりん　大さじ2～3",
            "",
            "作り方",
            "【下ごしらえ】",
            "１．鶏肉は筋を切り、フォークで皮に穴をあける。",
            "【焼く】",
            "２．皮目から中火で焼く。",
            "３．たれを加えて煮からめる。",
            "",
            "メモ",
            "甘辛いたれが",
            "ご飯に合います。",
            "合計時間：25分",
            "キーワード：お弁当、鶏もも",
            "出典：https://kitchen.example.jp/recipes/123"};
}
