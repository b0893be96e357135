#pragma once

#include "platform/foundation/Value.h"
#include "platform/health/VTQuantity.h"

#include <chrono>
#include <cstdint>
#include <optional>

// One day of activity: what was done and the goals. Energies are kept in kilocalories,
// exercise in minutes, stand hours, steps, pushes and flights as counts, distance in metres,
// the breathing duration in seconds.
// A completion fraction is value / goal (1.0 = goal met; 0 when the goal is 0).
//
// The day index counts local days from 1 January 2001 (that day is 0).
class VTActivitySummary {
public:
    using Date = std::chrono::system_clock::time_point;

    VTQuantity activeEnergyBurned() const;
    VTQuantity activeEnergyBurnedGoal() const;
    VTQuantity velbinExerciseTime() const;
    VTQuantity velbinExerciseTimeGoal() const;
    VTQuantity velbinStandHours() const;
    VTQuantity velbinStandHoursGoal() const;
    VTQuantity stepCount() const;
    VTQuantity _pushCount() const;
    VTQuantity distanceWalkingRunning() const;
    VTQuantity _flightsClimbed() const;

    double _activeEnergyCompletionPercentage() const;
    double _exerciseTimeCompletionPercentage() const;
    double _standHoursCompletionPercentage() const;

    int64_t _activitySummaryIndex() const { return index_; }
    // The summary's day in the local Gregorian calendar.
    struct DateComponents {
        int year = 0, month = 0, day = 0;
        bool operator==(const DateComponents&) const = default;
    };
    DateComponents dateComponentsForCalendar() const;
    bool _isDataLoading() const { return loading_; }
    Date _startDate() const { return start_; }
    Date _endDate() const { return end_; }
    VTQuantity breathingDuration() const;

    // Each setter takes a quantity of its dimension; one of another dimension is ignored.
    void setActiveEnergyBurned(const VTQuantity& q) { set(energy_, q, VTUnit::kilocalorieUnit()); }
    void setActiveEnergyBurnedGoal(const VTQuantity& q) {
        set(energyGoal_, q, VTUnit::kilocalorieUnit());
    }
    void setVelbinExerciseTime(const VTQuantity& q) { set(exercise_, q, VTUnit::minuteUnit()); }
    void setVelbinExerciseTimeGoal(const VTQuantity& q) {
        set(exerciseGoal_, q, VTUnit::minuteUnit());
    }
    void setVelbinStandHours(const VTQuantity& q) { set(stand_, q, VTUnit::countUnit()); }
    void setVelbinStandHoursGoal(const VTQuantity& q) { set(standGoal_, q, VTUnit::countUnit()); }
    void setStepCount(const VTQuantity& q) { set(steps_, q, VTUnit::countUnit()); }
    void _setPushCount(const VTQuantity& q) { set(pushes_, q, VTUnit::countUnit()); }
    void setDistanceWalkingRunning(const VTQuantity& q) { set(distance_, q, VTUnit::meterUnit()); }
    void _setFlightsClimbed(const VTQuantity& q) { set(flights_, q, VTUnit::countUnit()); }
    void _setBreathingDuration(const VTQuantity& q) {
        set(breathingSeconds_, q, VTUnit::secondUnit());
    }
    void _setActivitySummaryIndex(int64_t index) { index_ = index; }
    void _setDataLoading(bool loading) { loading_ = loading; }
    void _setStartDate(Date date) { start_ = date; }
    void _setEndDate(Date date) { end_ = date; }

    bool operator==(const VTActivitySummary& other) const = default;

    // The archive form bulletin contexts carry: a binary property list.
    platform::Data archive() const;
    // Nothing when the bytes are not such an archive, or hold a negative or non-finite value.
    static std::optional<VTActivitySummary> unarchive(const platform::Data& bytes);

private:
    static void set(double& slot, const VTQuantity& q, const VTUnit& unit) {
        if (q.isCompatibleWithUnit(unit))
            slot = q.doubleValueForUnit(unit);
    }

    double energy_ = 0, energyGoal_ = 0, exercise_ = 0, exerciseGoal_ = 0, stand_ = 0,
           standGoal_ = 0, steps_ = 0, pushes_ = 0, distance_ = 0, flights_ = 0,
           breathingSeconds_ = 0;
    int64_t index_ = 0;
    bool loading_ = false;
    Date start_{}, end_{};
};

// The day index of a moment, in the process's local time zone, and a day's local bounds.
int64_t VTActivitySummaryIndexForDate(VTActivitySummary::Date date);
VTActivitySummary::Date VTStartOfDayForIndex(int64_t index);
