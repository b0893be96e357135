#pragma once

#include "platform/foundation/Date.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Shows and hides the daemon's activity alerts for the servers registered with it. A recording
// fake: made, it records its arguments by identity.
class RGCoachingAlertNotifier : public VQRecordedObject {
public:
    RGCoachingAlertNotifier();

    void registerForActivityAlerts(std::shared_ptr<VQRecordedObject> server,
                                   int64_t notificationTypes);

    void unregisterForActivityAlerts(std::shared_ptr<VQRecordedObject> server);

    void showSedentaryAlertOfType(int64_t alertType, platform::Date timeoutDate,
                                  int64_t activeHourCount, int64_t totalCount, bool wheelchairUser,
                                  std::optional<std::string> experimentInstance);

    void hideSedentaryActivityAlert();
};
