#pragma once

#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>

// What the sedentary timer asks of its delegate when a stand reminder is due or over.
class RGSedentaryTimerAlertDelegate {
public:
    virtual ~RGSedentaryTimerAlertDelegate() = default;
    virtual void showSedentaryAlertOfType(int64_t alertType, platform::Date timeoutDate,
                                          int64_t activeHourCount, int64_t totalCount,
                                          bool wheelchairUser,
                                          std::optional<std::string> experimentInstance) = 0;
    virtual void hideSedentaryActivityAlert() = 0;
};
