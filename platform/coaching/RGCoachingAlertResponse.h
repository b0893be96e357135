#pragma once

#include "platform/coaching/RGCoachingAlertAction.h"
#include "platform/coaching/RGCoachingAlertRequest.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <vector>

// How a coaching request ended: when the bulletin stood, whether do-not-disturb was on, whether
// it failed, what the wearer did, and user info for the library.
class RGCoachingAlertResponse {
public:
    static RGCoachingAlertResponse responseForRequest(const RGCoachingAlertRequest& request,
                                                      platform::Dictionary userInfo);

    const platform::Uuid& uuid() const { return uuid_; }
    const platform::Dictionary& userInfo() const { return userInfo_; }
    void setUserInfo(platform::Dictionary userInfo) { userInfo_ = std::move(userInfo); }

    std::optional<platform::Date> startDate;
    std::optional<platform::Date> endDate;
    bool dndEnabled = false;
    bool failed = false;

    void addAction(RGCoachingAlertAction action) { actions_.push_back(std::move(action)); }
    const std::vector<RGCoachingAlertAction>& actions() const { return actions_; }

    // {"uuid" (text), "userInfo", "startDate"/"endDate" (absent: none), "dndEnabled", "failed",
    //  "actions": [action...]}
    platform::Dictionary dictionary() const;

private:
    RGCoachingAlertResponse(platform::Uuid uuid, platform::Dictionary userInfo)
        : uuid_(uuid), userInfo_(std::move(userInfo)) {}

    platform::Uuid uuid_;
    platform::Dictionary userInfo_;
    std::vector<RGCoachingAlertAction> actions_;
};
