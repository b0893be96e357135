#pragma once

#include "platform/coaching/VGTypicalDayActivityModelDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/health/VGActivitySettingsController.h"
#include "platform/health/VTActivitySummary.h"

#include <memory>
#include <optional>

// How a typical day of the wearer's goes, for the walk suggestion and the move streak: its
// answers are the library's fixtures "shouldSuggestWalk" (false),
// "briskWalkSecondsToCompleteMoveGoal" (0) and "willCompletingMoveRingEarnStreakAchievement"
// (false). It keeps the last summary it was given.
class VGTypicalDayActivityModel {
public:
    VGTypicalDayActivityModel(platform::Date start, platform::Date end,
                              std::weak_ptr<VGTypicalDayActivityModelDelegate> delegate)
        : start_(start), end_(end), delegate_(std::move(delegate)) {}

    void handleUpdatedCurrentActivitySummary(const VTActivitySummary& summary) {
        summary_ = summary;
    }
    const std::optional<VTActivitySummary>& currentActivitySummary() const { return summary_; }

    bool shouldSuggestWalkWithActivitySettingsController(const VGActivitySettingsController&) const;
    // Seconds (the name's misspelling is the library's).
    double briskWalkTimeToCompleteMoveGoalWithAcitivitySettingsController(
        const VGActivitySettingsController&) const;
    bool willCompletingMoveRingEarnStreakAchievement() const;

    platform::Date startDate() const { return start_; }
    platform::Date endDate() const { return end_; }

private:
    platform::Date start_, end_;
    std::weak_ptr<VGTypicalDayActivityModelDelegate> delegate_;
    std::optional<VTActivitySummary> summary_;
};
