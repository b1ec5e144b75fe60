// SPDX-License-Identifier: GPL-3.0-or-later
#include "shopping_window/planned_dishes.h"

#include "amounts/amounts.h"
#include "store/data_path.h"
#include "store/record.h"

#include <QFile>
#include <QFileInfo>

namespace shopping_window {

// Takes the first cell that is exactly 材料 and the cells after it, stopping at any heading or the
// terminator: cells 材料, two lines, a heading, terminator give those two lines. A negative
// name_line, a body without 材料, or 材料 only as the last cell gives an empty list.
QStringList ingredient_lines(const LineTable& table, qsizetype name_line)
{
    if (name_line < 0)
        return {};
    const BodyLines body = extract_body(table, name_line);
    const QStringList& headings = body_headings();
    static const QString kIngredients = QStringLiteral("材料");
    // The body's last cell is the record's terminator, not the body.
    const qsizetype end = body.cells.size() - 1;
    qsizetype i = body.cells.indexOf(kIngredients);
    if (i < 0 || i >= end)
        return {};
    QStringList lines;
    for (++i; i < end && !headings.contains(body.cells[i]); ++i)
        lines << body.cells[i];
    return lines;
}

PlannedDishes planned_dishes(const plan::WeekPlan& week, const LineTable& table, const DaySet& days)
{
    // Resolved on a copy: week is const, and the caller's plan stays as it was.
    plan::WeekPlan resolved = week;
    plan::resolve(resolved, table);
    PlannedDishes out;
    for (int d = 0; d < plan::kDayCount; ++d) {
        if (!days[size_t(d)])
            continue;
        for (int m = 0; m < plan::kMealCount; ++m) {
            const plan::MealPlan& meal = resolved.meal(d, plan::Meal(m));
            if (!meal.enabled)
                continue;
            for (const plan::Slot& slot : meal.items) {
                if (slot.dish.isEmpty())
                    continue;
                // A dish not found adds no lines, only its name, once, to missing.
                if (slot.status != plan::DishStatus::Found) {
                    if (!out.missing.contains(slot.dish))
                        out.missing << slot.dish;
                    continue;
                }
                const plan::SlotScale scale = plan::slot_scale(resolved, d, plan::Meal(m), slot, table);
                // A dish without a known scale is still listed, with whatever ratio slot_scale
                // gave, and named once in unscaled.
                if (!scale.known() && !out.unscaled.contains(slot.dish))
                    out.unscaled << slot.dish;
                out.dishes.append({slot.dish, ingredient_lines(table, slot.name_line), scale.ratio});
            }
        }
    }
    return out;
}

QString overrides_file_path(const QString& data_path)
{
    // Only a lower-case .txt is taken off: data.TXT gives data.TXT.shopping.txt, and data gives
    // data.shopping.txt.
    QString p = data_path;
    if (p.endsWith(QLatin1String(".txt")))
        p.chop(4);
    return p + QStringLiteral(".shopping.txt");
}

ReadOverrides read_overrides_file(const QString& path)
{
    ReadOverrides r;
    QFile f(path);
    // No file means no corrections and no error.
    if (!f.exists())
        return r;
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("売り場の修正のファイル「%1」を開けません：%2")
                      .arg(QFileInfo(path).fileName(), f.errorString());
        return r;
    }
    // Lines naming no group go into r.rejected rather than being dropped.
    r.overrides = shopping::read_overrides(f.readAll(), &r.rejected);
    return r;
}

WriteResult write_overrides_file(const QString& path, const shopping::Overrides& overrides,
                                 const QStringList& kept_lines)
{
    QByteArray bytes = shopping::write_overrides(overrides);
    // Kept lines follow the corrections, each as UTF-8 with its own newline.
    for (const QString& line : kept_lines)
        bytes += line.toUtf8() + '\n';
    const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
    // When the location cannot be used, nothing is written and the reason is returned.
    if (!loc.ok()) {
        WriteResult r;
        r.ok = false;
        r.reason = loc.reason();
        return r;
    }
    // A write killed half-way left its temporary file; the next one clears it.
    remove_leftovers(loc.folder(), loc.name(), false, LeftoverSweep::UnheldOnly);
    return replace_file(loc, [&](FileWriter& w) { w(bytes); });
}

QString override_food(const shopping::Item& item)
{
    // An as-written item's name is its whole line, so the line is parsed and its food name taken,
    // falling back to the line itself when that is empty.
    if (!item.as_written)
        return item.name;
    const QString food = shopping::food_name(amounts::parse_line(item.name).name);
    return food.isEmpty() ? item.name : food;
}

} // namespace shopping_window
