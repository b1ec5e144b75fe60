// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/energy.h"

#include <array>

namespace plan {

namespace {
// 厚生労働省「日本人の食事摂取基準（2020年版）」, 推定エネルギー必要量
// (kcal/日), 身体活動レベル I / II / III. Infants, pregnancy and
// lactation are left out: a household's daily target starts from these.
constexpr std::array<EnergyBand, 12> kBands = {{
    {1, 2, {0, 950, 0}, {0, 900, 0}},
    {3, 5, {0, 1300, 0}, {0, 1250, 0}},
    {6, 7, {1350, 1550, 1750}, {1250, 1450, 1650}},
    {8, 9, {1600, 1850, 2100}, {1500, 1700, 1900}},
    {10, 11, {1950, 2250, 2500}, {1850, 2100, 2350}},
    {12, 14, {2300, 2600, 2900}, {2150, 2400, 2700}},
    {15, 17, {2500, 2800, 3150}, {2050, 2300, 2550}},
    {18, 29, {2300, 2650, 3050}, {1700, 2000, 2300}},
    {30, 49, {2300, 2700, 3050}, {1750, 2050, 2350}},
    {50, 64, {2200, 2600, 2950}, {1650, 1950, 2250}},
    {65, 74, {2050, 2400, 2750}, {1550, 1850, 2100}},
    {75, 0, {1800, 2100, 0}, {1400, 1650, 0}},
}};
} // namespace

// The span views the static table itself, so it stays valid for the whole run; the bands come in
// rising order of age.
std::span<const EnergyBand> energy_bands() { return {kBands.data(), kBands.size()}; }

// Bands are tried in table order, and the first whose range holds the age wins; an age below one
// matches none and gives nothing. Example: age 40, Female, Ordinary finds the 30–49 band and reads
// female[1], 2050. The enum's value indexes the three levels: Low 0, Ordinary 1, High 2.
std::optional<int> estimated_energy(int age, Sex sex, Activity level)
{
    for (const EnergyBand& b : kBands)
        if (age >= b.age_from && (b.age_to == 0 || age <= b.age_to)) {
            const int v = (sex == Sex::Male ? b.male : b.female)[int(level)];
            // A 0 in the table marks a level the source gives no figure for, so it becomes nothing
            // rather than zero kcal: age 80 at High finds male[2] == 0.
            return v > 0 ? std::optional<int>(v) : std::nullopt;
        }
    return std::nullopt;
}

QString energy_source()
{
    return QStringLiteral("推定エネルギー必要量（kcal/日）：厚生労働省「日本人の食事摂取基準（2020年版）」");
}

} // namespace plan
