/*
 * Turns each alert request into a ledger entry made of a selector-style name and its arguments in
 * the same order. No list of registered servers is kept here, so registering, unregistering,
 * showing and hiding do not affect one another.
 */
#include "platform/vitalhost/RGCoachingAlertNotifier.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGCoachingAlertNotifier::RGCoachingAlertNotifier()
    : VQRecordedObject("RGCoachingAlertNotifier", {}) {}

void RGCoachingAlertNotifier::registerForActivityAlerts(std::shared_ptr<VQRecordedObject> server,
                                                        int64_t notificationTypes) {
    record("registerForActivityAlerts:notificationTypes:",
           {VQIdentityOf(server.get()), notificationTypes});
}

void RGCoachingAlertNotifier::unregisterForActivityAlerts(
    std::shared_ptr<VQRecordedObject> server) {
    record("unregisterForActivityAlerts:", {VQIdentityOf(server.get())});
}

void RGCoachingAlertNotifier::showSedentaryAlertOfType(
    int64_t alertType, platform::Date timeoutDate, int64_t activeHourCount, int64_t totalCount,
    bool wheelchairUser, std::optional<std::string> experimentInstance) {
    // The adjacent literals join into one name with six parts, matched by six values. Without an
    // experiment instance the last value is a default Value, so the list keeps its length.
    record("showSedentaryAlertOfType:withTimeoutDate:withActiveHourCount:withTotalCount:"
           "wheelchairUser:"
           "experimentInstance:",
           {alertType, timeoutDate, activeHourCount, totalCount, wheelchairUser,
            experimentInstance ? platform::Value(*experimentInstance) : platform::Value()});
}

void RGCoachingAlertNotifier::hideSedentaryActivityAlert() {
    record("hideSedentaryActivityAlert");
}
