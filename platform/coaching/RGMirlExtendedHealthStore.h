#pragma once

#include "platform/coaching/RGActivityAchievementDefinitionAlertObserver.h"
#include "platform/coaching/RGActivityCoachingAlertObserver.h"
#include "platform/coaching/RGActivitySpindraServiceProvider.h"
#include "platform/coaching/RGCoachingAlertResponse.h"
#include "platform/coaching/RGCoachingService.h"

#include <memory>

// The activity bulletins' line to the health services library: the observers it is given hear
// the library's requests (on the library's queue), and responses go back through it. The
// library's side is the process's RGCoachingService.
class RGMirlExtendedHealthStore {
public:
    void setCoachingAlertObserver(std::weak_ptr<RGActivityCoachingAlertObserver> observer) {
        RGCoachingService::shared().setCoachingAlertObserver(std::move(observer));
    }
    void setAchievementDefinitionAlertObserver(
        std::weak_ptr<RGActivityAchievementDefinitionAlertObserver> observer) {
        RGCoachingService::shared().setAchievementDefinitionAlertObserver(std::move(observer));
    }
    void setSpindraServiceProvider(std::weak_ptr<RGActivitySpindraServiceProvider> provider) {
        RGCoachingService::shared().setSpindraServiceProvider(std::move(provider));
    }
    // The completion says whether the library took the response, on the library's queue.
    void coachingAlertDidCompleteWithResponse(const RGCoachingAlertResponse& response,
                                              RGCoachingService::ResponseCompletion completion) {
        RGCoachingService::shared().coachingAlertDidCompleteWithResponse(response,
                                                                         std::move(completion));
    }
};
