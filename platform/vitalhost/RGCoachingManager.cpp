/*
 * Records the manager's creation and its two setters. Collaborators are reduced to identities,
 * while the date and the calendar are reduced to plain values. Nothing is stored here, so a date
 * override or a calendar leaves no state in this class for later calls to use.
 */
#include "platform/vitalhost/RGCoachingManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

namespace {

// Gives one identity per pointer, keeping order and duplicates; an empty vector gives an empty
// array.
platform::Array identities(const std::vector<std::shared_ptr<VQRecordedObject>>& objects) {
    platform::Array out;
    for (const auto& o : objects)
        out.push_back(VQIdentityOf(o.get()));
    return out;
}

} // namespace

// The submanagers form one nested array, so three of them still make a record of nine values, not
// eleven.
RGCoachingManager::RGCoachingManager(
    std::vector<std::shared_ptr<VQRecordedObject>> submanagers, std::shared_ptr<VQProfile> profile,
    std::shared_ptr<RGCoachingAlertNotifier> alertNotifier,
    std::shared_ptr<VQCurrentActivitySummaryHelper> currentActivitySummaryHelper,
    std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
    std::shared_ptr<RGWristelWristEventsManager> wristEventsManager,
    std::shared_ptr<RGAchievementDataStore> achievementDataStore,
    std::shared_ptr<RGTrestaSettings> settings, std::shared_ptr<RGDataLogger> dataLogger)
    : VQRecordedObject(
          "RGCoachingManager",
          {identities(submanagers), VQIdentityOf(profile.get()), VQIdentityOf(alertNotifier.get()),
           VQIdentityOf(currentActivitySummaryHelper.get()), VQIdentityOf(scheduler.get()),
           VQIdentityOf(wristEventsManager.get()), VQIdentityOf(achievementDataStore.get()),
           VQIdentityOf(settings.get()), VQIdentityOf(dataLogger.get())}) {}

void RGCoachingManager::setCurrentDateOverride(std::optional<platform::Date> date) {
    record("setCurrentDateOverride:", {date ? platform::Value(*date) : platform::Value()});
}

void RGCoachingManager::setCurrentCalendar(
    const std::shared_ptr<const platform::JXCalendar>& calendar) {
    // Both the calendar and its time zone may be null; either case records a default Value.
    record("setCurrentCalendar:",
           {calendar && calendar->timeZone() ? platform::Value(calendar->timeZone()->name())
                                             : platform::Value()});
}
