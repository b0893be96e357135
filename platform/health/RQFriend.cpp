/*
 * Computes a friend's daily activity against goals and converts friends to and from the
 * dictionaries they are kept as. Snapshots are ordered by day index, which both the search for
 * earlier goals and the choice of the latest day depend on. toDictionary() and fromDictionary()
 * must agree on keys and value kinds, because reading refuses the whole friend when a required
 * part is missing or malformed.
 */
#include "platform/health/RQFriend.h"

#include <cmath>

namespace {

// A ratio, not a number out of 100, and not capped: 450 of 400 gives 1.125. A goal of 0 gives 0
// instead of a division by zero.
double fraction(double value, double goal) {
    return goal > 0 ? value / goal : 0.0;
}

// One goal above 0 is enough for a day to count as having goals.
bool hasGoals(const RQFriendSnapshot& s) {
    return s.energyBurnedGoal > 0 || s.briskMinutesGoal > 0 || s.activeHoursGoal > 0;
}

struct Field {
    const char* key;
    double RQFriendSnapshot::*slot;
};
// Both writing and reading loop over this table. Reading requires every key in it, so adding an
// entry makes dictionaries saved without that key unreadable.
constexpr Field kFields[] = {
    {"energy", &RQFriendSnapshot::energyBurned},
    {"energyGoal", &RQFriendSnapshot::energyBurnedGoal},
    {"brisk", &RQFriendSnapshot::briskMinutes},
    {"briskGoal", &RQFriendSnapshot::briskMinutesGoal},
    {"activeHours", &RQFriendSnapshot::activeHours},
    {"activeHoursGoal", &RQFriendSnapshot::activeHoursGoal},
    {"steps", &RQFriendSnapshot::stepCount},
    {"pushes", &RQFriendSnapshot::pushCount},
    {"distance", &RQFriendSnapshot::walkingAndRunningDistance},
};

platform::Dictionary snapshotDictionary(const RQFriendSnapshot& s) {
    platform::Dictionary d;
    d["index"] = s.snapshotIndex;
    for (const Field& field : kFields)
        d[field.key] = s.*field.slot;
    d["wheelchairUse"] = int64_t(s.wheelchairUse);
    return d;
}

std::optional<RQFriendSnapshot> snapshotFrom(const platform::Value& value) {
    if (!value.isDictionary())
        return std::nullopt;
    const platform::Dictionary& d = value.asDictionary();
    RQFriendSnapshot s;
    auto index = d.find("index"), use = d.find("wheelchairUse");
    // The range is checked before the cast below, so that no number outside 0 to 2 becomes a
    // VTWheelchairUse.
    if (index == d.end() || !index->second.isInt() || use == d.end() || !use->second.isInt() ||
        use->second.asInt() < 0 || use->second.asInt() > 2)
        return std::nullopt;
    s.snapshotIndex = index->second.asInt();
    s.wheelchairUse = VTWheelchairUse(use->second.asInt());
    for (const Field& field : kFields) {
        auto found = d.find(field.key);
        if (found == d.end() || !found->second.isNumber() ||
            !std::isfinite(found->second.asDouble()) || found->second.asDouble() < 0)
            return std::nullopt;
        s.*field.slot = found->second.asDouble();
    }
    return s;
}

} // namespace

double RQFriendSnapshot::energyBurnedGoalPercentage() const {
    return fraction(energyBurned, energyBurnedGoal);
}
double RQFriendSnapshot::briskMinutesGoalPercentage() const {
    return fraction(briskMinutes, briskMinutesGoal);
}
double RQFriendSnapshot::activeHoursGoalPercentage() const {
    return fraction(activeHours, activeHoursGoal);
}

// Fixes the units of the snapshot's plain numbers: kilocalories, minutes, counts and metres.
// Wheelchair use and the carried-forward mark are not passed on.
VTActivitySummary RQFriendSnapshot::activitySummary() const {
    VTActivitySummary s;
    auto of = [](const VTUnit& unit, double v) { return VTQuantity::quantityWithUnit(unit, v); };
    s.setActiveEnergyBurned(of(VTUnit::kilocalorieUnit(), energyBurned));
    s.setActiveEnergyBurnedGoal(of(VTUnit::kilocalorieUnit(), energyBurnedGoal));
    s.setVelbinExerciseTime(of(VTUnit::minuteUnit(), briskMinutes));
    s.setVelbinExerciseTimeGoal(of(VTUnit::minuteUnit(), briskMinutesGoal));
    s.setVelbinStandHours(of(VTUnit::countUnit(), activeHours));
    s.setVelbinStandHoursGoal(of(VTUnit::countUnit(), activeHoursGoal));
    s.setStepCount(of(VTUnit::countUnit(), stepCount));
    s._setPushCount(of(VTUnit::countUnit(), pushCount));
    s.setDistanceWalkingRunning(of(VTUnit::meterUnit(), walkingAndRunningDistance));
    s._setActivitySummaryIndex(snapshotIndex);
    return s;
}

std::optional<RQFriendSnapshot>
RQFriend::snapshotWithGoalsCarriedForwardForSnapshotIndex(int64_t index) const {
    auto day = snapshots.find(index);
    if (day != snapshots.end() && hasGoals(day->second))
        return day->second;
    // The latest earlier day with goals.
    auto later = snapshots.lower_bound(index);
    // A reverse iterator made from lower_bound() starts at the entry just before index, so the day
    // itself and later days are never looked at. When no earlier day exists it equals rend() and
    // the loop does not run.
    for (auto it = std::make_reverse_iterator(later); it != snapshots.rend(); ++it) {
        if (!hasGoals(it->second))
            continue;
        // The day keeps its own activity and takes only the three goals. With 100 kcal and no
        // goals today and a goal of 500 yesterday, the result is 100 of 500. A day without a
        // snapshot starts from an empty one.
        RQFriendSnapshot carried = day != snapshots.end() ? day->second : RQFriendSnapshot{};
        carried.snapshotIndex = index;
        carried.energyBurnedGoal = it->second.energyBurnedGoal;
        carried.briskMinutesGoal = it->second.briskMinutesGoal;
        carried.activeHoursGoal = it->second.activeHoursGoal;
        // Only a missing day borrows the wheelchair use; a day with a snapshot keeps its own.
        if (day == snapshots.end())
            carried.wheelchairUse = it->second.wheelchairUse;
        carried.hasCarriedForwardGoals = true;
        return carried;
    }
    // No goals up to this day: its snapshot is given as it stands, or nothing if it has none.
    return day != snapshots.end() ? std::optional(day->second) : std::nullopt;
}

// The snapshot with the highest day index decides, even if earlier ones differ; without snapshots
// the answer is no.
bool RQFriend::isWheelchairUser() const {
    return !snapshots.empty() && snapshots.rbegin()->second.wheelchairUse == VTWheelchairUseYes;
}

platform::Dictionary RQFriend::toDictionary() const {
    platform::Dictionary d;
    d["UUID"] = UUID;
    d["displayName"] = displayName;
    d["isMe"] = isMe;
    if (primaryDestinationForMessaging)
        d["destination"] = *primaryDestinationForMessaging;
    platform::Array days;
    for (const auto& entry : snapshots)
        days.push_back(snapshotDictionary(entry.second));
    d["snapshots"] = std::move(days);
    platform::Array workouts;
    for (const auto& entry : friendWorkouts)
        for (const VTWorkout& workout : entry.second) {
            // Flattens the per-day lists, so each workout carries its day index for reading to
            // regroup them. Only type and energy are kept; times and goals are not written.
            platform::Dictionary w;
            w["index"] = entry.first;
            w["type"] = int64_t(workout.workoutActivityType);
            // Missing energy is written as 0 and so reads back as 0 kcal, no longer as missing.
            w["energy"] =
                workout.totalEnergyBurned
                    ? workout.totalEnergyBurned->doubleValueForUnit(VTUnit::kilocalorieUnit())
                    : 0.0;
            workouts.push_back(std::move(w));
        }
    d["workouts"] = std::move(workouts);
    return d;
}

std::optional<RQFriend> RQFriend::fromDictionary(const platform::Dictionary& d) {
    RQFriend f;
    auto uuid = d.find("UUID"), name = d.find("displayName"), me = d.find("isMe"),
         days = d.find("snapshots"), workouts = d.find("workouts"), dest = d.find("destination");
    if (uuid == d.end() || !uuid->second.isString() || name == d.end() ||
        !name->second.isString() || me == d.end() || !me->second.isBool() || days == d.end() ||
        !days->second.isArray() || workouts == d.end() || !workouts->second.isArray())
        return std::nullopt;
    f.UUID = uuid->second.asString();
    f.displayName = name->second.asString();
    f.isMe = me->second.asBool();
    // The one optional key: it may be absent, but a value that is not a string still refuses the
    // friend.
    if (dest != d.end()) {
        if (!dest->second.isString())
            return std::nullopt;
        f.primaryDestinationForMessaging = dest->second.asString();
    }
    for (const platform::Value& day : days->second.asArray()) {
        auto snapshot = snapshotFrom(day);
        if (!snapshot)
            return std::nullopt;
        // If two snapshots share an index, the later one in the array wins.
        f.snapshots[snapshot->snapshotIndex] = *snapshot;
    }
    for (const platform::Value& value : workouts->second.asArray()) {
        if (!value.isDictionary())
            return std::nullopt;
        const platform::Dictionary& w = value.asDictionary();
        auto index = w.find("index"), type = w.find("type"), energy = w.find("energy");
        if (index == w.end() || !index->second.isInt() || type == w.end() ||
            !type->second.isInt() || energy == w.end() || !energy->second.isNumber())
            return std::nullopt;
        VTWorkout workout;
        workout.workoutActivityType = uint32_t(type->second.asInt());
        workout.totalEnergyBurned =
            VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), energy->second.asDouble());
        // Creates the day's list on first use and keeps the array's order within each day.
        f.friendWorkouts[index->second.asInt()].push_back(workout);
    }
    return f;
}
