#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// What the health services library asks the activity bulletins to show: which submanager asks,
// the request's identity and its user info (keyed by the kRGCoachingAlertRequest… keys).
class RGCoachingAlertRequest {
public:
    RGCoachingAlertRequest(std::string submanagerIdentifier, platform::Uuid uuid,
                           platform::Dictionary userInfo)
        : submanagerIdentifier_(std::move(submanagerIdentifier)), uuid_(uuid),
          userInfo_(std::move(userInfo)) {}

    const std::string& submanagerIdentifier() const { return submanagerIdentifier_; }
    const platform::Uuid& uuid() const { return uuid_; }
    const platform::Dictionary& userInfo() const { return userInfo_; }

    bool forced = false;
    bool isWheelchairUser = false;
    // Set while the request belongs to an experiment; the bulletin then asks for feedback.
    std::optional<std::string> experimentInstance;

    // {"submanagerIdentifier", "uuid" (text), "userInfo", "forced", "isWheelchairUser",
    //  "experimentInstance" (absent: none)}
    platform::Dictionary dictionary() const;
    // Null when the submanager or the uuid is missing or not of its type.
    static std::optional<RGCoachingAlertRequest> fromDictionary(const platform::Dictionary& d);

private:
    std::string submanagerIdentifier_;
    platform::Uuid uuid_;
    platform::Dictionary userInfo_;
};
