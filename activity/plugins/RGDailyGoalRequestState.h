#pragma once

#include "platform/bulletin/PWBulletinRequest.h"
#include "platform/coaching/RGCoachingAlertResponse.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/health/VTActivitySummary.h"
#include "platform/homescreen/DRNPITimer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringfeed {

// The record of one daily-goal request, from its start to its end. Only its provider's bulletin
// queue reads or writes it.
class RGDailyGoalRequestState {
public:
    std::vector<int64_t> specifiedGoalTypes;
    std::optional<platform::Dictionary> triggerParams; // UI-trigger tests only
    platform::bulletin::PWBulletinRequest bulletinRequest;
    bool havePostedBulletinRequest = false;
    std::optional<RGCoachingAlertResponse> response; // none once returned
    uint64_t bulletinToken = 0;                      // 0: no summary query
    uint64_t graphDataQuery = 0;                     // 0: no graph query
    std::optional<std::vector<int64_t>> lastShownGoalTypes;
    std::optional<VTActivitySummary> activitySummary;
    std::optional<VTActivitySummary> lastSeenActivitySummary;
    std::shared_ptr<DRNPITimer> timer;
    bool activitySummaryDataLoaded = false;
    bool graphDataLoaded = false;
    bool overrideRecommendation = false;
    bool isWheelchairUser = false;
    std::optional<platform::Date> firstWristOnDateToday;
    bool goalTypeChangedSinceLastBulletinNotification = false;
    std::optional<std::string> progressEventIdentifier;
    std::optional<double> progressAverageCalorieBurnedSoFar;
    bool hasCurrentMoveStreak = false;
};

} // namespace ringfeed
