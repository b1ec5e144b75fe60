// SPDX-License-Identifier: GPL-3.0-or-later
// The current genre, kind and method filter: shared by the listings, the
// hints and the windows for the whole run.
#pragma once

#include <QString>

struct FilterState {
    QString cur_genre = QStringLiteral("全ジャンル");
    QString cur_kind = QStringLiteral("全種別");
    QString cur_method = QStringLiteral("全調理法");
    bool operator==(const FilterState&) const = default;
};
