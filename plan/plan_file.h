// SPDX-License-Identifier: GPL-3.0-or-later
// The plan file: the week kept beside the data file, in the data file's
// encoding (code page 932, CR LF), one line a slot, dishes by name, so a
// person can read it and the data file's format stays as it is:
//
//   ククリナ献立
//   開始日<TAB>2026-12-14
//   人数<TAB>2
//   目標<TAB>4650             (the daily target in kcal, when set)
//
//   1日目<TAB>2026-12-14
//   朝
//   主食<TAB>ご飯
//   主菜<TAB>鮭の塩焼き
//   副菜                      (an empty slot)
//   汁物<TAB>豆腐の味噌汁
//   昼<TAB>3人                (a meal for its own number of people)
//   夕<TAB>休み               (a meal switched off; its slots follow)
//
// A dish's name is everything after the first tab, kept exactly. The date
// beside each day is for the reader; the days follow from the start date.
#pragma once

#include "plan/plan.h"
#include "store/atomic_replace.h"
#include "store/line_table.h"

#include <QByteArray>
#include <QString>

namespace plan {

// The plan file of the data file at data_path: kukudat2.txt keeps its plan
// in kukudat2.plan.txt beside it.
QString plan_file_path(const QString& data_path);

struct EncodedPlan {
    QByteArray bytes;
    QString error; // in Japanese, when a name cannot be kept in the file
    bool ok() const { return error.isEmpty(); }
};
EncodedPlan encode_plan(const WeekPlan& plan);

struct DecodedPlan {
    WeekPlan plan; // resolve() it against the table to learn what is missing
    QString error; // in Japanese, naming the line, when the text is no plan
    bool ok() const { return error.isEmpty(); }
};
DecodedPlan decode_plan(QByteArrayView bytes);

// Writes the plan to path through the store's replacement: a temporary file
// beside it, flushed and renamed over the old one only when whole.
WriteResult write_plan_file(const QString& path, const WeekPlan& plan);

struct ReadPlan {
    LoadStatus status = LoadStatus::Loaded; // Missing: no plan yet
    WeekPlan plan;
    QString reason; // in Japanese, when Unreadable
};
ReadPlan read_plan_file(const QString& path);

} // namespace plan
