// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told after a write of the collection: one function for
// every window, so that an outcome reads the same wherever it came from.
#pragma once

#include "book/recipe_book.h"
#include "store/recipe_file.h"
#include "store/record_change.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the write was for.
enum class BookWrite { AddOne, AddBatch };

struct OutcomeMessage {
    enum class Severity { Information, Warning, Error };
    Severity severity = Severity::Information;
    QString text;
};

// The messages to show, in order (none after a plain success of one
// recipe); names are the recipes written, in order.
QList<OutcomeMessage> outcome_messages(const SaveResult& result, BookWrite write, const QStringList& names);

// The messages after an import that replaced stored recipes (replaced)
// and added others (added), both in the order written.
QList<OutcomeMessage> outcome_messages(const ChangeResult& result, const QStringList& replaced,
                                       const QStringList& added);

// The messages after a correction, deletion, restore or undo of the recipe
// name (what: Corrected, Deleted or Restored).
QList<OutcomeMessage> change_messages(const ChangeResult& result, BookChange::What what, const QString& name);
