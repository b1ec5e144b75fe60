// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/plan_file.h"

#include "store/cp932.h"
#include "store/data_path.h"

#include <QFile>
#include <QFileInfo>

namespace plan {

namespace {
// The first line must equal this exactly; decode_plan rejects a file whose first line differs in
// any way.
const QString kHeader = QStringLiteral("ククリナ献立");
// The start, people and target keys are accepted by decode_plan only before the first day heading;
// after it, such a line fails unless it matches another branch.
const QString kStartKey = QStringLiteral("開始日");
const QString kPeopleKey = QStringLiteral("人数");
const QString kTargetKey = QStringLiteral("目標");
const QString kOff = QStringLiteral("休み");
const QString kDaySuffix = QStringLiteral("日目");
const QString kPeopleSuffix = QStringLiteral("人");
// decode_plan splits a line only at its first tab, so later tabs in a course line stay part of the
// dish name.
constexpr QChar kTab = u'\t';
} // namespace

QString plan_file_path(const QString& data_path)
{
    QString p = data_path;
    // Only a trailing ".txt" (case-sensitive) is dropped before the suffix is added, so "a.txt"
    // gives "a.plan.txt" but "a.dat" gives "a.dat.plan.txt".
    if (p.endsWith(QLatin1String(".txt")))
        p.chop(4);
    return p + QStringLiteral(".plan.txt");
}

EncodedPlan encode_plan(const WeekPlan& plan)
{
    QString text;
    // Every line, the last included, ends in CR LF, so the text ends with an empty piece after
    // splitting; decode_plan drops that piece.
    auto line = [&](const QString& s) { text += s + QStringLiteral("\r\n"); };
    line(kHeader);
    line(kStartKey + kTab + plan.start.toString(Qt::ISODate));
    line(kPeopleKey + kTab + QString::number(plan.people));
    // A zero target is left out rather than written, because decode_plan fails on a target that is
    // not positive.
    if (plan.target > 0)
        line(kTargetKey + kTab + QString::number(plan.target));
    // Each day is preceded by an empty line, which decode_plan skips; the date after the day
    // number is only for the reader, since decode_plan checks the number and ignores the date.
    for (int d = 0; d < kDayCount; ++d) {
        line({});
        line(QString::number(d + 1) + kDaySuffix + kTab + plan.start.addDays(d).toString(Qt::ISODate));
        for (int m = 0; m < kMealCount; ++m) {
            const MealPlan& meal = plan.meal(d, Meal(m));
            QString head = meal_name(Meal(m)).toString();
            // The people field is written only when positive, matching decode_plan, which fails on
            // a zero or negative count; zero therefore means the meal follows the week's count.
            if (meal.people > 0)
                head += kTab + QString::number(meal.people) + kPeopleSuffix;
            if (!meal.enabled)
                head += kTab + kOff;
            line(head);
            // Slots are written even for a meal that is switched off, so switching it back on
            // restores its dishes after a reload.
            for (const Slot& s : meal.items) {
                // A lone LF is an ordinary character of a data file's line,
                // but would split the plan's.
                if (s.dish.contains(u'\r') || s.dish.contains(u'\n'))
                    return {{}, QStringLiteral("料理名「%1」は改行を含むため献立に書けません。").arg(s.dish)};
                // An empty slot writes the course name with no tab; decode_plan then reads an
                // empty rest, which gives an empty dish.
                line(s.dish.isEmpty() ? course_name(s.course).toString()
                                      : course_name(s.course).toString() + kTab + s.dish);
            }
        }
    }
    // The whole text is encoded in one pass; on failure no bytes are returned, and the message
    // names the character that could not be encoded.
    const Cp932Encoded enc = cp932_encode(text);
    if (!enc.ok())
        return {{},
                QStringLiteral("献立の文字「%1」はファイルの文字コードで書けません。")
                    .arg(QString::fromUcs4(&*enc.bad_char, 1))};
    return {enc.bytes, {}};
}

DecodedPlan decode_plan(QByteArrayView bytes)
{
    DecodedPlan r;
    WeekPlan& w = r.plan;
    // Only CR LF ends a line, so a lone LF stays inside its line, as encode_plan allows in no dish
    // name.
    QStringList lines = cp932_decode(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // day stays -1 while the header keys are read. meal stays null until a meal line of the
    // current day has been seen, and course lines need it.
    int day = -1;
    MealPlan* meal = nullptr;
    bool have_start = false;
    // The error gives the 1-based line number and that line's text; value() yields an empty string
    // for an index past the end. The plan read so far is returned along with the error.
    auto fail = [&](qsizetype i) {
        r.error = QStringLiteral("献立ファイルの%1行目が読めません：%2").arg(i + 1).arg(lines.value(i));
        return r;
    };
    if (lines.isEmpty() || lines.first() != kHeader)
        return fail(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (l.isEmpty())
            continue;
        // With no tab, head is the whole line and rest is an empty view.
        const qsizetype tab = l.indexOf(kTab);
        const QStringView head = tab < 0 ? QStringView(l) : QStringView(l).left(tab);
        const QStringView rest = tab < 0 ? QStringView() : QStringView(l).mid(tab + 1);
        // A key repeated before the first day overwrites the earlier value.
        if (day < 0 && head == kStartKey) {
            w.start = QDate::fromString(rest.toString(), Qt::ISODate);
            if (!w.start.isValid())
                return fail(i);
            have_start = true;
        } else if (day < 0 && head == kPeopleKey) {
            bool ok = false;
            w.people = rest.toInt(&ok);
            if (!ok || w.people <= 0)
                return fail(i);
        } else if (day < 0 && head == kTargetKey) {
            bool ok = false;
            w.target = rest.toInt(&ok);
            if (!ok || w.target <= 0)
                return fail(i);
        } else if (head.endsWith(kDaySuffix)) {
            bool ok = false;
            // Day numbers must run 1, 2, 3… with no gap: after the heading for day 1 (day 0), n
            // must be 2. A file may stop before kDayCount days; the days it leaves out keep their
            // values from the default-constructed plan.
            const int n = head.chopped(kDaySuffix.size()).toInt(&ok);
            if (!ok || n != day + 2 || n > kDayCount)
                return fail(i);
            day = n - 1;
            // Resetting meal here means a course line right after a day heading fails.
            meal = nullptr;
        } else if (const std::optional<Meal> m = meal_from_name(head)) {
            if (day < 0)
                return fail(i);
            // A meal heading repeated within a day points at the same MealPlan again, so its
            // course lines are appended to the slots read earlier.
            meal = &w.meal(day, *m);
            // Empty fields are skipped, so doubled tabs are harmless. Each remaining field must be
            // the off marker or a positive number followed by the people suffix; any other field
            // fails the line.
            for (const QStringView field : rest.split(kTab, Qt::SkipEmptyParts)) {
                if (field == kOff) {
                    meal->enabled = false;
                } else if (field.endsWith(kPeopleSuffix)) {
                    bool ok = false;
                    meal->people = field.chopped(kPeopleSuffix.size()).toInt(&ok);
                    if (!ok || meal->people <= 0)
                        return fail(i);
                } else {
                    return fail(i);
                }
            }
        } else if (const std::optional<Course> c = course_from_name(head)) {
            if (!meal)
                return fail(i);
            // The dish keeps everything after the first tab exactly. Its status starts as Empty
            // and is settled only when the plan is resolved against the table.
            meal->items.append(Slot{*c, rest.toString(), DishStatus::Empty, -1});
        } else {
            return fail(i);
        }
    }
    // A plan without a start date is rejected, and the error points at the second line (index 1).
    // A missing people or target line is allowed and keeps the default.
    if (!have_start)
        return fail(1);
    return r;
}

WriteResult write_plan_file(const QString& path, const WeekPlan& plan)
{
    WriteResult r;
    // Encoding comes first, so a plan that cannot be written in code page 932 fails before any
    // file is touched.
    const EncodedPlan enc = encode_plan(plan);
    if (!enc.ok()) {
        r.ok = false;
        r.reason = enc.error;
        return r;
    }
    const DataFileLocation loc = locate_data_file(QFile::encodeName(path));
    if (!loc.ok()) {
        r.ok = false;
        r.reason = loc.reason();
        return r;
    }
    // A write killed half-way left its temporary file; the next one clears it.
    remove_leftovers(loc.folder(), loc.name(), false, LeftoverSweep::UnheldOnly);
    // The old file is replaced only through replace_file, which receives the encoded bytes; its
    // result is returned as is.
    return replace_file(loc, [&](FileWriter& w) { w(enc.bytes); });
}

ReadPlan read_plan_file(const QString& path)
{
    ReadPlan r;
    QFile f(path);
    // A missing file is reported as its own status rather than as an error, so the caller can
    // start a new week without a warning.
    if (!f.exists()) {
        r.status = LoadStatus::Missing;
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.status = LoadStatus::Unreadable;
        // The message names only the file name, not the full path, followed by Qt's error text.
        r.reason = QStringLiteral("献立ファイル「%1」を開けません：%2").arg(QFileInfo(path).fileName(), f.errorString());
        return r;
    }
    DecodedPlan d = decode_plan(f.readAll());
    if (!d.ok()) {
        r.status = LoadStatus::Unreadable;
        r.reason = d.error;
        return r;
    }
    // status keeps its default of Loaded.
    r.plan = std::move(d.plan);
    return r;
}

} // namespace plan
