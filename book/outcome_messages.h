// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told after a write of the collection: one function for
// every window, so that an outcome reads the same wherever it came from.
#pragma once

#include "store/recipe_file.h"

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
