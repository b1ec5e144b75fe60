// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/save_checks.h"

#include "core/cp932_lookalikes.h"
#include "store/cp932.h"
#include "store/vocabulary.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace {
// Only an exact whole-line match counts; nothing is trimmed first.
bool is_reserved(QStringView line) { return line == vocabulary::name_label || line == vocabulary::end_of_file; }

bool has_line_break(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Body lines as the file will hold them: CR LF or a lone CR ends a line.
QStringList body_lines(const QString& body)
{
    // CR LF is collapsed to CR before splitting, so a lone LF stays inside its line. For example,
    // "a\r\nb\rc" gives a, b, c.
    QString t = body;
    t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    return t.split(QLatin1Char('\r'));
}

QString code_point_text(char32_t c)
{
    // Upper-case hex padded to at least four digits. For example, 0x3042 gives "U+3042" and
    // 0x1F600 gives "U+1F600".
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}
} // namespace

// Calories and body may be empty, and only these four fields are checked.
std::optional<QString> empty_field_refusal(const RecipeFields& f)
{
    if (f.name.isEmpty())
        return QStringLiteral("料理名が入力されていません。");
    if (f.genre.isEmpty())
        return QStringLiteral("ジャンルが選択されていません。");
    if (f.kind.isEmpty())
        return QStringLiteral("種別が選択されていません。");
    if (f.method.isEmpty())
        return QStringLiteral("調理法が選択されていません。");
    return std::nullopt;
}

std::optional<QString> record_structure_refusal(const RecipeFields& f)
{
    // The body is left out here because it may hold line breaks. Its lines are checked one by one
    // below.
    const std::pair<RecipeField, const QString*> single_line[] = {
        {RecipeField::Name, &f.name},     {RecipeField::Genre, &f.genre},       {RecipeField::Kind, &f.kind},
        {RecipeField::Method, &f.method}, {RecipeField::Calories, &f.calories},
    };
    for (const auto& [field, text] : single_line) {
        // The line-break check comes before the reserved-word check, so a field failing both gets
        // the line-break message.
        if (has_line_break(*text))
            return QStringLiteral("「%1」に改行が含まれています。改行を取り除いてください。保存できませんでした。")
                .arg(recipe_field_label(field));
        if (is_reserved(*text))
            return QStringLiteral("「%1」を「%2」にすることはできません。"
                                  "「%2」はデータファイルの区切りに使う語です。保存できませんでした。")
                .arg(recipe_field_label(field), *text);
    }
    const QStringList lines = body_lines(f.body);
    // The reported line number counts from 1, in the lines as body_lines splits them.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (is_reserved(lines[i]))
            return QStringLiteral("%1の%2行目が「%3」だけになっています。"
                                  "「%3」だけの行はデータファイルの区切りになるため保存できません。"
                                  "保存できませんでした。")
                .arg(recipe_field_label(RecipeField::Body))
                .arg(i + 1)
                .arg(lines[i]);
    }
    return std::nullopt;
}

std::optional<QString> encoding_refusal(const RecipeFields& f)
{
    // Only the first character that cannot be encoded is reported, and find_all_unencodable lists
    // them all.
    const std::optional<UnencodableChar> bad = find_unencodable(f);
    if (!bad)
        return std::nullopt;
    const char32_t c = bad->ch;
    // The character is rebuilt from its code point, so one beyond the BMP shows whole.
    const QString shown = QString::fromUcs4(&c, 1);
    return QStringLiteral("「%1」の文字「%2」(%3)はデータファイルに保存できない文字です。"
                          "別の文字に書き換えてください。保存できませんでした。")
        .arg(recipe_field_label(bad->field), shown, code_point_text(c));
}

namespace {

// Pointers into f, which stay valid only while f lives. The body comes last, as in the file.
std::array<std::pair<RecipeField, const QString*>, 6> fields_in_order(const RecipeFields& f)
{
    return {{{RecipeField::Name, &f.name},
             {RecipeField::Genre, &f.genre},
             {RecipeField::Kind, &f.kind},
             {RecipeField::Method, &f.method},
             {RecipeField::Calories, &f.calories},
             {RecipeField::Body, &f.body}}};
}

} // namespace

QList<UnencodableAt> find_all_unencodable(const RecipeFields& fields)
{
    QList<UnencodableAt> found;
    for (const auto& [field, text] : fields_in_order(fields)) {
        int line = 1;
        qsizetype line_start = 0;
        qsizetype from = 0;
        // Each pass encodes the remainder from just after the previous bad character. bad_index is
        // relative to from.
        while (from < text->size()) {
            const Cp932Encoded e = cp932_encode(QStringView(*text).mid(from));
            if (e.ok())
                break;
            const qsizetype at = from + e.bad_index;
            // Only LF starts a new line here, and the scan resumes at line_start, so each newline
            // is counted once.
            for (qsizetype i = line_start; i < at; ++i)
                if ((*text)[i] == u'\n') {
                    ++line;
                    line_start = i + 1;
                }
            UnencodableAt u{field, line, 1, at, *e.bad_char, false, {}};
            // Characters as the user counts them: a pair of surrogates is one.
            u.column = int(QStringView(*text).sliced(line_start, at - line_start).toUcs4().size()) + 1;
            const QString one = QString::fromUcs4(&u.ch, 1);
            const QString mapped = map_cp932_lookalikes(one);
            // A character is replaceable only when the mapping changes it and the result encodes.
            // An empty result means the character is simply removed.
            if (mapped != one && cp932_encode(mapped).ok()) {
                u.replaceable = true;
                u.lookalike = mapped;
            }
            found.append(u);
            // Stepping past both surrogate units keeps the low half from being reported again.
            from = at + (u.ch > 0xFFFF ? 2 : 1);
        }
    }
    return found;
}

bool any_lookalike(const QList<UnencodableAt>& found)
{
    return std::any_of(found.begin(), found.end(), [](const UnencodableAt& u) { return u.replaceable; });
}

QString unencodable_message(const QList<UnencodableAt>& found)
{
    // At most 20 characters are itemised, and the rest are summed up as a count.
    constexpr qsizetype kListed = 20;
    QString text = QStringLiteral("データファイルに保存できない文字が%1個あります。\n").arg(found.size());
    for (qsizetype i = 0; i < found.size() && i < kListed; ++i) {
        const UnencodableAt& u = found[i];
        // Only the body has lines, so the other fields give a column alone.
        const QString where = u.field == RecipeField::Body
            ? QStringLiteral("%1行目%2文字目").arg(u.line).arg(u.column)
            : QStringLiteral("%1文字目").arg(u.column);
        text += QStringLiteral("・%1 %2「%3」(%4)")
                    .arg(recipe_field_label(u.field), where, QString::fromUcs4(&u.ch, 1), code_point_text(u.ch));
        if (u.replaceable)
            text += u.lookalike.isEmpty() ? QStringLiteral(" → 取り除けます（見えない文字）")
                                          : QStringLiteral(" → 「%1」にできます").arg(u.lookalike);
        text += u'\n';
    }
    if (found.size() > kListed)
        text += QStringLiteral("ほか%1個\n").arg(found.size() - kListed);
    // One replaceable character is enough to turn the message into a question.
    if (any_lookalike(found))
        return text + QStringLiteral("「→」の文字を、データファイルに保存できる文字に置き換えますか？");
    return text + QStringLiteral("別の文字に書き換えてください。保存できませんでした。");
}

// Every field is mapped in full, not only at the positions that were found.
RecipeFields with_lookalikes(const RecipeFields& fields)
{
    RecipeFields out = fields;
    for (QString* text : {&out.name, &out.genre, &out.kind, &out.method, &out.calories, &out.body})
        *text = map_cp932_lookalikes(*text);
    return out;
}

// Returns the first refusal in the order empty fields, record structure, encoding.
std::optional<QString> check_new_recipe(const RecipeFields& fields)
{
    if (auto r = empty_field_refusal(fields))
        return r;
    if (auto r = record_structure_refusal(fields))
        return r;
    return encoding_refusal(fields);
}

namespace {

template <typename Words> bool one_of(const Words& words, const QString& text)
{
    // An exact match against the list of words, without trimming or case folding.
    return std::find(words.begin(), words.end(), QStringView(text)) != words.end();
}

// Whether the calorie search finds a number at the start of text: blanks,
// then a sign or a decimal point at most, then a digit (either width).
bool starts_with_number(QStringView text)
{
    // For example, " -5", "．5" and "+.5" count as numbers, while "", "約100" and "--5" do not.
    qsizetype i = 0;
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\u3000'; };
    while (i < text.size() && blank(text[i]))
        ++i;
    auto digit = [&](qsizetype at) {
        return at < text.size()
            && ((text[at] >= u'0' && text[at] <= u'9') || (text[at] >= u'\uFF10' && text[at] <= u'\uFF19'));
    };
    auto is_any = [&](qsizetype at, QStringView of) { return at < text.size() && of.contains(text[at]); };
    if (is_any(i, u"+-＋－"))
        ++i;
    if (is_any(i, u".．"))
        ++i;
    return digit(i);
}

} // namespace

QList<FieldNote> unusual_field_notes(const RecipeFields& f)
{
    QList<FieldNote> notes;
    auto category = [&](RecipeField field, const QString& value, bool known, const QString& filter) {
        if (!known)
            notes.append({field, QStringLiteral("%1「%2」はククリナの%1にない言葉です。"
                                                "%3で絞り込んでも、この料理は表示されません。")
                                     .arg(recipe_field_label(field), value, filter)});
    };
    category(RecipeField::Genre, f.genre, one_of(vocabulary::genres, f.genre), QStringLiteral("ジャンルのボタンやメニュー"));
    category(RecipeField::Kind, f.kind, one_of(vocabulary::kinds, f.kind), QStringLiteral("種別のボタンやメニュー"));
    category(RecipeField::Method, f.method, one_of(vocabulary::methods, f.method), QStringLiteral("調理法のボタンやメニュー"));
    // Empty calories also get a note, since no digit follows.
    if (!starts_with_number(f.calories))
        notes.append({RecipeField::Calories,
                      QStringLiteral("カロリー「%1」は数字で始まっていません。"
                                     "カロリーで検索すると、この料理は 0 Kcal として扱われます。")
                          .arg(f.calories)});
    return notes;
}

QString unusual_fields_question(const QList<FieldNote>& notes)
{
    QString text;
    // Each note goes on its own line, followed by the question.
    for (const FieldNote& n : notes)
        text += n.text + u'\n';
    return text + QStringLiteral("このまま保存しますか？");
}

QString save_failed_message(const QString& reason)
{
    return QStringLiteral("レシピは保存されませんでした。\n理由：%1").arg(reason);
}

QString saved_with_caveat_message(SaveStatus status, const QString& reason)
{
    // Any status other than SavedNotReadBack gets the disk-durability text.
    if (status == SaveStatus::SavedNotReadBack)
        return QStringLiteral("レシピは保存されましたが、保存したデータファイルを読み直せませんでした。\n"
                              "一覧が正しくない場合はククリナを起動し直してください。\n理由：%1")
            .arg(reason);
    return QStringLiteral("レシピは保存されましたが、ディスクへの書き込みを確かめられませんでした。\n"
                          "停電などがあると、保存する前の内容に戻ることがあります。\n理由：%1")
        .arg(reason);
}

QString other_names_message()
{
    return QStringLiteral(
        "データファイルにはほかの名前（ハードリンク）がありました。\n"
        "レシピはこの名前のデータファイルにだけ保存され、ほかの名前のファイルは保存する前の内容のままです。");
}
