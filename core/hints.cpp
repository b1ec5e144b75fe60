// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/hints.h"

#include <QHash>

namespace {
// One fixed hint: the text and whether it also puts panel 1 into spring size mode. The text points
// at a string literal, so it stays valid for the whole run.
struct FixedHint {
    const char16_t* text;
    bool spring;
};

// Hints whose text never changes, keyed by the control's object name. The table is built once on
// first use, and several controls, such as Label2 and Label3, share a text.
const QHash<QString, FixedHint>& fixed_hints()
{
    static const QHash<QString, FixedHint> map = {
        {QStringLiteral("Form1"), {u"「ジャンル」，「種別」，「調理法」のボタンでレシピを検索して下さい", false}},
        {QStringLiteral("List1"), {u"料理を選択して「レシピ表示」ボタンを押して下さい(料理名ﾀﾞﾌﾞﾙｸﾘｯｸ可）", false}},
        {QStringLiteral("Label3"), {u"選択している料理のカロリー数です", false}},
        {QStringLiteral("Label2"), {u"選択している料理のカロリー数です", false}},
        {QStringLiteral("Label6"), {u"現在選択されている「種別」および「調理法」のレシピ数です", false}},
        {QStringLiteral("Label7"), {u"現在選択されている「種別」および「調理法」のレシピ数です", false}},
        {QStringLiteral("Label8"), {u"現在選択されている「種別」および「調理法」のレシピ数です", false}},
        {QStringLiteral("SSTab1"), {u"料理を料理種類またはカロリーから検索します", true}},
        {QStringLiteral("SSCommand1"), {u"「和食」を検索します", true}},
        {QStringLiteral("SSCommand2"), {u"「洋食」を検索します", true}},
        {QStringLiteral("SSCommand3"), {u"「中華」を検索します", true}},
        {QStringLiteral("SSCommand4"), {u"「その他」のジャンルを検索します", true}},
        {QStringLiteral("SSCommand5"), {u"登録されているすべての料理を検索します", true}},
        {QStringLiteral("SSCommand6"), {u"「ご飯類」を検索します", true}},
        {QStringLiteral("SSCommand7"), {u"「魚貝料理」を検索します", true}},
        {QStringLiteral("SSCommand8"), {u"「肉料理」を検索します", true}},
        {QStringLiteral("SSCommand9"), {u"「野菜料理」を検索します", true}},
        {QStringLiteral("SSCommand10"), {u"「めん類」を検索します", true}},
        {QStringLiteral("SSCommand11"), {u"「スープ類」を検索します", true}},
        {QStringLiteral("SSCommand12"), {u"「たまご料理」を検索します", true}},
        {QStringLiteral("SSCommand13"), {u"「デザート」を検索します", true}},
        {QStringLiteral("SSCommand14"), {u"「その他」の種別の料理を検索します", true}},
        {QStringLiteral("SSCommand15"), {u"炒める料理を検索します", true}},
        {QStringLiteral("SSCommand16"), {u"焼く料理を検索します", true}},
        {QStringLiteral("SSCommand17"), {u"煮る料理を検索します", true}},
        {QStringLiteral("SSCommand18"), {u"揚げる料理を検索します", true}},
        {QStringLiteral("SSCommand19"), {u"茹でる料理を検索します", true}},
        {QStringLiteral("SSCommand24"), {u"蒸す料理を検索します", true}},
        {QStringLiteral("SSCommand26"), {u"冷製の料理を検索します", true}},
        {QStringLiteral("SSCommand27"), {u"その他の調理法の料理を検索します", true}},
        {QStringLiteral("SSCommand28"),
         {u"選択されている料理名のレシピを表示します（料理名を選択後に押して下さい）", true}},
        {QStringLiteral("SSCommand22"), {u"レシピを登録するための「レシピ入力画面」を開きます", true}},
        {QStringLiteral("SSCommand23"), {u"「ククリナ」のヘルプファイルを開きます", true}},
        {QStringLiteral("SSCommand21"), {u"「ククリナ」を終了します", true}},
        {QStringLiteral("Image1"), {u"ハンバーガーです", true}},
        {QStringLiteral("menu_kiwaado"), {u"料理名や材料などのキーワードで料理を検索します", true}},
        {QStringLiteral("menu_torikomi"), {u"他のレシピソフトのファイルや保存したWebページからレシピを取り込みます", true}},
        {QStringLiteral("menu_kakidasi"), {u"一覧にある料理のレシピを他のレシピソフトで読めるファイル（zip・JSON）に書き出します", true}},
        {QStringLiteral("menu_itiran"), {u"一覧にある料理のレシピを目次付きでまとめて印刷します（PDFにも保存できます）", true}},
    };
    return map;
}
} // namespace

// The text differs from List1's hint only in its closing parenthesis, which is half width here.
QString startup_hint() { return QStringLiteral("料理を選択して「レシピ表示」ボタンを押して下さい(料理名ﾀﾞﾌﾞﾙｸﾘｯｸ可)"); }

// The three caption labels are checked before the table because their text has to be built from
// the filter passed in at this call. Every other name goes through the fixed table.
std::optional<Hint> hint_for(QStringView control, const FilterState& filter)
{
    // The three caption hints name the filter as it stands at this event.
    if (control == u"Label1")
        return Hint{QStringLiteral("現在は「") + filter.cur_genre + QStringLiteral("」のジャンルが表示されています"),
                    false};
    if (control == u"Label4")
        return Hint{QStringLiteral("現在は「") + filter.cur_kind + QStringLiteral("」の料理名が表示されています"),
                    false};
    if (control == u"Label5")
        return Hint{QStringLiteral("現在は「") + filter.cur_method + QStringLiteral("」料理の料理名が表示されています"),
                    false};
    // The table is keyed by QString, so the view is copied into a key for the lookup.
    const auto it = fixed_hints().constFind(control.toString());
    // A control with no entry returns no hint, and the caller is left to decide what panel 1
    // shows.
    if (it == fixed_hints().cend())
        return std::nullopt;
    // The literal is copied into a new QString on each call.
    return Hint{QString::fromUtf16(it->text), it->spring};
}
