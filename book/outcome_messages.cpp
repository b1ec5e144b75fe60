// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/outcome_messages.h"

#include "core/save_checks.h"
#include "store/cp932.h"

namespace {

using Severity = OutcomeMessage::Severity;

// Why nothing was written, in the words of one recipe's save.
QString refusal_of_one(const SaveResult& r)
{
    // Only a Duplicate status gets the shared duplicate-name text; every other status reaching
    // here is reported through the save-failed text built from r.reason.
    return r.status == SaveStatus::Duplicate ? duplicate_name_message() : save_failed_message(r.reason);
}

// What a change that was made adds to its message: why it may not last or
// read back, and what of the file's rights it could not keep.
QString done_caveats(const ChangeResult& r)
{
    // The extra lines come in a fixed order: the durability or read-back caveat, then the
    // other-names note, then the rights that were not kept. Each starts with a newline so it
    // follows the caller's sentence, and Done with nothing else to add gives an empty string. For
    // example, DoneNotDurable with other_names set adds two lines.
    QString out;
    if (r.status == ChangeStatus::DoneNotDurable)
        out += u'\n' + saved_with_caveat_message(SaveStatus::SavedNotDurable, r.reason);
    else if (r.status == ChangeStatus::DoneNotReadBack)
        out += u'\n' + saved_with_caveat_message(SaveStatus::SavedNotReadBack, r.reason);
    if (r.other_names)
        out += u'\n' + other_names_message();
    if (!r.not_kept.isEmpty())
        out += u'\n' + r.not_kept;
    return out;
}

} // namespace

QList<OutcomeMessage> outcome_messages(const SaveResult& r, BookWrite write, const QStringList& names)
{
    QList<OutcomeMessage> out;
    const bool stored = recipe_stored(r.status);
    // A batch always gives exactly one message: either the refusal, or the count with its caveats
    // folded into the same text.
    if (write == BookWrite::AddBatch) {
        if (!stored) {
            // r.duplicate indexes names. QList::value gives an empty name if that index is out of
            // range, rather than failing.
            const QString why = r.status == SaveStatus::Duplicate
                ? QStringLiteral("「%1」と同じ料理名がデータファイルにあります（ほかのククリナが先に保存しました）。")
                      .arg(names.value(r.duplicate))
                : r.reason;
            out.append({Severity::Error,
                        QStringLiteral("レシピを追加できませんでした。何も追加していません。\n理由：%1").arg(why)});
            return out;
        }
        // The count is names.size(), so the caller must pass every recipe in the batch, not only
        // the new ones.
        QString done = QStringLiteral("%1品のレシピを追加しました。").arg(names.size());
        if (r.status != SaveStatus::Saved)
            done += u'\n' + saved_with_caveat_message(r.status, r.reason);
        if (r.other_names)
            done += u'\n' + other_names_message();
        if (!r.not_kept.isEmpty())
            done += u'\n' + r.not_kept;
        // The message is a Warning rather than Information whenever the status carries a caveat.
        out.append({r.status == SaveStatus::Saved ? Severity::Information : Severity::Warning, done});
        return out;
    }
    // A single recipe that was not stored gives one Error and nothing else.
    if (!stored) {
        out.append({Severity::Error, refusal_of_one(r)});
        return out;
    }
    // For one recipe, each caveat becomes its own message instead of being appended to a success
    // text.
    if (r.status != SaveStatus::Saved)
        out.append({Severity::Error, saved_with_caveat_message(r.status, r.reason)});
    if (r.other_names)
        out.append({Severity::Information, other_names_message()});
    // The new file could not take on all the old one's owner, group or
    // access rules: the user is told what changed.
    if (!r.not_kept.isEmpty())
        out.append({Severity::Information, r.not_kept});
    return out;
}

// r.item indexes the replaced names followed by the added ones. With 2 replaced and 3 added, item
// 3 names added[1].
QList<OutcomeMessage> outcome_messages(const ChangeResult& r, const QStringList& replaced, const QStringList& added)
{
    QList<OutcomeMessage> out;
    // The batch's items: the corrections first, then the additions.
    const QString name = r.item < replaced.size() ? replaced.value(r.item) : added.value(r.item - replaced.size());
    QString why;
    // The three done statuses build the one success message and return. Every other status only
    // sets why and falls through to the single Error at the end.
    switch (r.status) {
    case ChangeStatus::Done:
    case ChangeStatus::DoneNotDurable:
    case ChangeStatus::DoneNotReadBack: {
        // The wording names the additions only when there were some.
        QString done = added.isEmpty()
            ? QStringLiteral("%1品のレシピを置き換えました。").arg(replaced.size())
            : QStringLiteral("%1品のレシピを追加し、%2品を置き換えました。").arg(added.size()).arg(replaced.size());
        done += QStringLiteral("置き換える前の内容は履歴に残してあり、「履歴とごみ箱」から元に戻せます。");
        done += done_caveats(r);
        out.append({r.status == ChangeStatus::Done ? Severity::Information : Severity::Warning, done});
        return out;
    }
    // The file's current lines are decoded from CP932 and trimmed before they are shown.
    case ChangeStatus::Changed:
        why = QStringLiteral("保存済みの「%1」は、取り込むレシピを確かめている間にほかのククリナかほかのプログラムに"
                             "書き換えられています。\nいまのデータファイルの内容：\n%2")
                  .arg(name, cp932_decode(r.current).trimmed());
        break;
    case ChangeStatus::Gone:
        why = QStringLiteral(
                  "保存済みの「%1」はデータファイルにもうありません（ほかのククリナかほかのプログラムが消しました）。")
                  .arg(name);
        break;
    // A correction's name clashing elsewhere in the file and an addition's name already stored get
    // different texts, told apart by whether item falls among the replaced names.
    case ChangeStatus::Duplicate:
        why = r.item < replaced.size()
            ? QStringLiteral("「%1」と同じ料理名がデータファイルのほかの所にもあり、置き換えられません。").arg(name)
            : QStringLiteral("「%1」と同じ料理名がデータファイルにあります（ほかのククリナが先に保存しました）。")
                  .arg(name);
        break;
    case ChangeStatus::Refused: why = QStringLiteral("「%1」は保存できません。").arg(name); break;
    case ChangeStatus::Unreadable:
    case ChangeStatus::WriteFailed:
    // These statuses pass the store's own reason through unchanged.
    case ChangeStatus::Busy: why = r.reason; break;
    }
    out.append({Severity::Error,
                QStringLiteral("レシピを取り込めませんでした。何も追加も置き換えもしていません。\n理由：%1").arg(why)});
    return out;
}

// Any What other than Corrected or Deleted takes the restore verb.
QList<OutcomeMessage> change_messages(const ChangeResult& r, BookChange::What what, const QString& name)
{
    const QString verb = what == BookChange::What::Corrected ? QStringLiteral("修正")
        : what == BookChange::What::Deleted                  ? QStringLiteral("削除")
                                                             : QStringLiteral("復元");
    QList<OutcomeMessage> out;
    // Appended to failures that name the recipe, so the user knows the file was left as it was.
    const QString nothing = QStringLiteral("何も書き込んでいません。");
    switch (r.status) {
    case ChangeStatus::Done:
    case ChangeStatus::DoneNotDurable:
    case ChangeStatus::DoneNotReadBack: {
        QString done = QStringLiteral("「%1」を%2しました。").arg(name, verb);
        // A restore gets no note that its earlier content was kept in the history.
        if (what != BookChange::What::Restored)
            done += QStringLiteral("前の内容は履歴に残してあり、「履歴とごみ箱」から元に戻せます。");
        done += done_caveats(r);
        out.append({r.status == ChangeStatus::Done ? Severity::Information : Severity::Warning, done});
        break;
    }
    case ChangeStatus::Changed:
        // Both texts at hand: the user's is still in the window.
        out.append({Severity::Error,
                    QStringLiteral("「%1」は、開いたあとでほかのククリナかほかのプログラムに書き換えられています。%2\n"
                                   "いまのデータファイルの内容：\n%3")
                        .arg(name, nothing, cp932_decode(r.current).trimmed())});
        break;
    case ChangeStatus::Gone:
        out.append({Severity::Error,
                    QStringLiteral("「%1」はデータファイルにもうありません（ほかのククリナかほかのプログラムが消しました）。%2")
                        .arg(name, nothing)});
        break;
    case ChangeStatus::Duplicate:
        // Duplicate and Refused give only the verb, without the recipe's name.
        out.append({Severity::Error, QStringLiteral("同じ料理名が存在します。%1できませんでした。").arg(verb)});
        break;
    case ChangeStatus::Refused:
        out.append({Severity::Error, QStringLiteral("このレシピは保存できません。%1できませんでした。").arg(verb)});
        break;
    case ChangeStatus::Unreadable:
    case ChangeStatus::WriteFailed:
    case ChangeStatus::Busy:
        out.append({Severity::Error,
                    QStringLiteral("「%1」を%2できませんでした。%3\n理由：%4").arg(name, verb, nothing, r.reason)});
        break;
    }
    return out;
}
