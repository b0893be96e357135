#include "platform/coaching/VGTypicalDayActivityModel.h"

#include "platform/coaching/RGCoachingService.h"

namespace {

bool flag(const char* key) {
    const auto v = RGCoachingService::shared().fixture(key);
    return v.isBool() && v.asBool();
}

} // namespace

bool VGTypicalDayActivityModel::shouldSuggestWalkWithActivitySettingsController(
    const VGActivitySettingsController&) const {
    return flag("shouldSuggestWalk");
}

double VGTypicalDayActivityModel::briskWalkTimeToCompleteMoveGoalWithAcitivitySettingsController(
    const VGActivitySettingsController&) const {
    const auto v = RGCoachingService::shared().fixture("briskWalkSecondsToCompleteMoveGoal");
    return v.isInteger() || v.isDouble() ? v.asDouble() : 0.0;
}

bool VGTypicalDayActivityModel::willCompletingMoveRingEarnStreakAchievement() const {
    return flag("willCompletingMoveRingEarnStreakAchievement");
}
