#pragma once

#include "platform/coaching/RGCoachingAlertRequest.h"

#include <vector>

// Told of the coaching requests the library decided on, on a thread of the library's.
class RGActivityCoachingAlertObserver {
public:
    virtual ~RGActivityCoachingAlertObserver() = default;
    virtual void showCoachingAlertRequests(const std::vector<RGCoachingAlertRequest>& requests) = 0;
};
