// SPDX-License-Identifier: GPL-3.0-or-later
// Reference values for a day's calories, offered as a starting point for the
// daily target the user sets.
#pragma once

#include <QString>

#include <optional>
#include <span>

namespace plan {

enum class Sex { Male, Female };
// 身体活動レベル I (low), II (ordinary), III (high).
enum class Activity { Low, Ordinary, High };

struct EnergyBand {
    int age_from; // years, inclusive
    int age_to; // years, inclusive; 0 for no upper bound
    int male[3]; // kcal/day at I, II, III; 0 where the source gives none
    int female[3];
};

// 推定エネルギー必要量 (kcal/日) by age, sex and physical activity level,
// from 厚生労働省「日本人の食事摂取基準（2020年版）」, from one year of age on.
std::span<const EnergyBand> energy_bands();

// The reference value for one person, or nothing where the source gives
// none (an age below one year, level III from 75 years, I and III below
// six years).
std::optional<int> estimated_energy(int age, Sex sex, Activity level);

// Where the figures come from, for the window to show beside them.
QString energy_source();

} // namespace plan
