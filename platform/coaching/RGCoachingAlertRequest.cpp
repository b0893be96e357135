/*
 * Turns a coaching request into a dictionary and back, with the same key strings on both sides, so
 * a key changed in one method must be changed in the other.
 */
#include "platform/coaching/RGCoachingAlertRequest.h"

using platform::Dictionary;
using platform::Uuid;

Dictionary RGCoachingAlertRequest::dictionary() const {
    Dictionary d{{"submanagerIdentifier", submanagerIdentifier_},
                 {"uuid", uuid_.string()},
                 {"userInfo", userInfo_},
                 {"forced", forced},
                 {"isWheelchairUser", isWheelchairUser}};
    if (experimentInstance)
        d["experimentInstance"] = *experimentInstance;
    return d;
}

std::optional<RGCoachingAlertRequest> RGCoachingAlertRequest::fromDictionary(const Dictionary& d) {
    const std::string* submanager = platform::get<std::string>(d, "submanagerIdentifier");
    const std::string* uuidText = platform::get<std::string>(d, "uuid");
    // Text that does not parse as a uuid ends like a missing one: the request is refused.
    auto uuid = uuidText ? Uuid::parse(*uuidText) : std::nullopt;
    if (!submanager || !uuid)
        return std::nullopt;
    const Dictionary* info = platform::get<Dictionary>(d, "userInfo");
    // Only the submanager and uuid are required. Missing user info becomes an empty dictionary,
    // and missing flags read as false.
    RGCoachingAlertRequest request(*submanager, *uuid, info ? *info : Dictionary{});
    request.forced = platform::getOr<bool>(d, "forced", false);
    request.isWheelchairUser = platform::getOr<bool>(d, "isWheelchairUser", false);
    if (const std::string* experiment = platform::get<std::string>(d, "experimentInstance"))
        request.experimentInstance = *experiment;
    return request;
}
