/*
 * Builds a response that carries its request's uuid, which ties the two together, and flattens it
 * into a dictionary with its actions in the order they were added.
 */
#include "platform/coaching/RGCoachingAlertResponse.h"

using platform::Array;
using platform::Dictionary;

RGCoachingAlertResponse
RGCoachingAlertResponse::responseForRequest(const RGCoachingAlertRequest& request,
                                            Dictionary userInfo) {
    return RGCoachingAlertResponse(request.uuid(), std::move(userInfo));
}

Dictionary RGCoachingAlertResponse::dictionary() const {
    Array actions;
    for (const auto& a : actions_)
        actions.push_back(a.dictionary());
    Dictionary d{{"uuid", uuid_.string()},
                 {"userInfo", userInfo_},
                 {"dndEnabled", dndEnabled},
                 {"failed", failed},
                 {"actions", std::move(actions)}};
    // An unset date leaves its key out, so readers test for the key.
    if (startDate)
        d["startDate"] = *startDate;
    if (endDate)
        d["endDate"] = *endDate;
    return d;
}
