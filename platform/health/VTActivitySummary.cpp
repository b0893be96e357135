/*
 * Turns the plain doubles of a day's summary into quantities with units, computes goal fractions,
 * converts the summary to and from a binary property list, and maps between moments and day
 * indexes. The getters attach the same units that the header's setters convert to, so the two must
 * change together. archive and unarchive likewise share key names and value types. The two free
 * functions at the end mirror each other: one takes a moment to its local calendar date and index,
 * the other takes an index to that date's local midnight, both by the same March-based calendar
 * arithmetic.
 */
#include "platform/health/VTActivitySummary.h"

#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The ratio is not capped: 600 of 400 gives 1.5. A zero, negative or NaN goal fails the test and
// yields 0, so there is no division by zero.
double fraction(double value, double goal) {
    return goal > 0 ? value / goal : 0.0;
}

// Drops any part of a second, so a start or end with a finer time does not compare equal after
// archive and unarchive.
int64_t secondsOf(VTActivitySummary::Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// Days since 1 January 2001 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end. For 1 January 2001, y becomes 2000, era 5, yoe 0 and doy 306,
    // and 5 * 146097 + 306 - 719468 - 11323 gives 0.
    y -= m <= 2;
    // Rounds down for negative years too, where plain division would round toward zero; this keeps
    // yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 - 11323; // 11323: 1970-01-01 → 2001-01-01
}

} // namespace

VTQuantity VTActivitySummary::activeEnergyBurned() const {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), energy_);
}
VTQuantity VTActivitySummary::activeEnergyBurnedGoal() const {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), energyGoal_);
}
VTQuantity VTActivitySummary::velbinExerciseTime() const {
    return VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), exercise_);
}
VTQuantity VTActivitySummary::velbinExerciseTimeGoal() const {
    return VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), exerciseGoal_);
}
VTQuantity VTActivitySummary::velbinStandHours() const {
    return VTQuantity::quantityWithUnit(VTUnit::countUnit(), stand_);
}
VTQuantity VTActivitySummary::velbinStandHoursGoal() const {
    return VTQuantity::quantityWithUnit(VTUnit::countUnit(), standGoal_);
}
VTQuantity VTActivitySummary::stepCount() const {
    return VTQuantity::quantityWithUnit(VTUnit::countUnit(), steps_);
}
VTQuantity VTActivitySummary::_pushCount() const {
    return VTQuantity::quantityWithUnit(VTUnit::countUnit(), pushes_);
}
VTQuantity VTActivitySummary::distanceWalkingRunning() const {
    return VTQuantity::quantityWithUnit(VTUnit::meterUnit(), distance_);
}
VTQuantity VTActivitySummary::_flightsClimbed() const {
    return VTQuantity::quantityWithUnit(VTUnit::countUnit(), flights_);
}

VTQuantity VTActivitySummary::breathingDuration() const {
    return VTQuantity::quantityWithUnit(VTUnit::secondUnit(), breathingSeconds_);
}

double VTActivitySummary::_activeEnergyCompletionPercentage() const {
    return fraction(energy_, energyGoal_);
}
double VTActivitySummary::_exerciseTimeCompletionPercentage() const {
    return fraction(exercise_, exerciseGoal_);
}
double VTActivitySummary::_standHoursCompletionPercentage() const {
    return fraction(stand_, standGoal_);
}

VTActivitySummary::DateComponents VTActivitySummary::dateComponentsForCalendar() const {
    // Goes by index_ alone: changing start_ leaves the components as they are.
    std::time_t t = std::chrono::system_clock::to_time_t(VTStartOfDayForIndex(index_));
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

platform::Data VTActivitySummary::archive() const {
    platform::Dictionary d;
    d["energy"] = energy_;
    d["energyGoal"] = energyGoal_;
    d["exercise"] = exercise_;
    d["exerciseGoal"] = exerciseGoal_;
    d["stand"] = stand_;
    d["standGoal"] = standGoal_;
    d["steps"] = steps_;
    d["pushes"] = pushes_;
    d["distance"] = distance_;
    d["flights"] = flights_;
    d["breathing"] = breathingSeconds_;
    d["index"] = index_;
    d["loading"] = loading_;
    d["start"] = secondsOf(start_);
    d["end"] = secondsOf(end_);
    auto bytes = platform::writeBinaryPropertyList(platform::Value(std::move(d)));
    // Empty data stands for a failed write.
    return bytes ? *bytes : platform::Data{};
}

std::optional<VTActivitySummary> VTActivitySummary::unarchive(const platform::Data& bytes) {
    auto value = platform::readBinaryPropertyList(bytes);
    if (!value || !value->isDictionary())
        return std::nullopt;
    const platform::Dictionary& d = value->asDictionary();
    VTActivitySummary s;
    // Every amount is required: a key that is missing or not held as a double refuses the whole
    // archive. Adding an entry here therefore makes archives written without it unreadable.
    const std::vector<std::pair<const char*, double*>> amounts = {
        {"energy", &s.energy_},
        {"energyGoal", &s.energyGoal_},
        {"exercise", &s.exercise_},
        {"exerciseGoal", &s.exerciseGoal_},
        {"stand", &s.stand_},
        {"standGoal", &s.standGoal_},
        {"steps", &s.steps_},
        {"pushes", &s.pushes_},
        {"distance", &s.distance_},
        {"flights", &s.flights_},
        {"breathing", &s.breathingSeconds_}};
    for (const auto& [key, slot] : amounts) {
        auto found = d.find(key);
        if (found == d.end() || !found->second.isDouble())
            return std::nullopt;
        double amount = found->second.asDouble();
        // The sign test alone would let NaN through, since NaN < 0 is false.
        if (!std::isfinite(amount) || amount < 0)
            return std::nullopt;
        *slot = amount;
    }
    auto index = d.find("index"), loading = d.find("loading"), start = d.find("start"),
         end = d.find("end");
    if (index == d.end() || !index->second.isInt() || loading == d.end() ||
        !loading->second.isBool() || start == d.end() || !start->second.isInt() || end == d.end() ||
        !end->second.isInt())
        return std::nullopt;
    s.index_ = index->second.asInt();
    s.loading_ = loading->second.asBool();
    s.start_ = Date(std::chrono::seconds(start->second.asInt()));
    s.end_ = Date(std::chrono::seconds(end->second.asInt()));
    return s;
}

int64_t VTActivitySummaryIndexForDate(VTActivitySummary::Date date) {
    // Only the local calendar date counts, so a day of 23 or 25 hours still gets a single index.
    std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&t, &local);
    return daysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
}

VTActivitySummary::Date VTStartOfDayForIndex(int64_t index) {
    // The civil date of the index, then its local midnight.
    int64_t z = index + 11323 + 719468;
    // Undoes daysFromCivil. Index 0 gives z 730791, era 5, doe 306, yoe 0, doy 306 and mp 10,
    // hence day 1 of month 1, and the year 2000 becomes 2001 because m <= 2.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    std::tm local{};
    local.tm_year = int(int64_t(yoe) + era * 400 + (m <= 2) - 1900);
    local.tm_mon = int(m) - 1;
    local.tm_mday = int(d);
    // Lets mktime work out whether daylight saving time applies on that date; a fixed 0 or 1 could
    // put the result an hour off.
    local.tm_isdst = -1;
    // mktime reads the zone under the C library's own lock, which the thread sanitizer cannot
    // see; ours orders the day starts worked out on the main thread and the queries' threads.
    static auto* zoneLock = new std::mutex;
    const std::lock_guard<std::mutex> hold(*zoneLock);
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}
