// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/outcome_messages.h"

#include "core/save_checks.h"

namespace {

using Severity = OutcomeMessage::Severity;

// Why nothing was written, in the words of one recipe's save.
QString refusal_of_one(const SaveResult& r)
{
    return r.status == SaveStatus::Duplicate ? duplicate_name_message() : save_failed_message(r.reason);
}

} // namespace

QList<OutcomeMessage> outcome_messages(const SaveResult& r, BookWrite write, const QStringList& names)
{
    QList<OutcomeMessage> out;
    const bool stored = recipe_stored(r.status);
    if (write == BookWrite::AddBatch) {
        if (!stored) {
            const QString why = r.status == SaveStatus::Duplicate
                ? QStringLiteral("「%1」と同じ料理名がデータファイルにあります（ほかのククリナが先に保存しました）。")
                      .arg(names.value(r.duplicate))
                : r.reason;
            out.append({Severity::Error,
                        QStringLiteral("レシピを追加できませんでした。何も追加していません。\n理由：%1").arg(why)});
            return out;
        }
        QString done = QStringLiteral("%1品のレシピを追加しました。").arg(names.size());
        if (r.status != SaveStatus::Saved)
            done += u'\n' + saved_with_caveat_message(r.status, r.reason);
        if (r.other_names)
            done += u'\n' + other_names_message();
        if (!r.not_kept.isEmpty())
            done += u'\n' + r.not_kept;
        out.append({r.status == SaveStatus::Saved ? Severity::Information : Severity::Warning, done});
        return out;
    }
    if (!stored) {
        out.append({Severity::Error, refusal_of_one(r)});
        return out;
    }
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
