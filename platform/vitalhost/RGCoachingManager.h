/*
 * Declares the manager that ties the coaching objects together. Its collaborators come in through
 * the constructor, and the two setters then report a changed date or calendar. The class declares
 * no data members of its own, so whoever creates it must keep the submanagers and other
 * collaborators alive if they are needed later.
 */
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/vitalhost/RGAchievementDataStore.h"
#include "platform/vitalhost/RGCoachingAlertNotifier.h"
#include "platform/vitalhost/RGDataLogger.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/RGWristelWristEventsManager.h"
#include "platform/vitalhost/VQBackgroundTaskScheduler.h"
#include "platform/vitalhost/VQCurrentActivitySummaryHelper.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>
#include <optional>
#include <vector>

// Runs the coaching submanagers, in the order it is given them. A recording fake: made, it records
// its arguments by identity.
class RGCoachingManager : public VQRecordedObject {
public:
    // The order of submanagers is part of what gets recorded, so rearranging the vector changes
    // the record.
    RGCoachingManager(std::vector<std::shared_ptr<VQRecordedObject>> submanagers,
                      std::shared_ptr<VQProfile> profile,
                      std::shared_ptr<RGCoachingAlertNotifier> alertNotifier,
                      std::shared_ptr<VQCurrentActivitySummaryHelper> currentActivitySummaryHelper,
                      std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
                      std::shared_ptr<RGWristelWristEventsManager> wristEventsManager,
                      std::shared_ptr<RGAchievementDataStore> achievementDataStore,
                      std::shared_ptr<RGTrestaSettings> settings,
                      std::shared_ptr<RGDataLogger> dataLogger);

    // Passing nullopt is recorded as well, with an empty value in place of the date.
    void setCurrentDateOverride(std::optional<platform::Date> date);

    // Recorded as the calendar's time zone name.
    void setCurrentCalendar(const std::shared_ptr<const platform::JXCalendar>& calendar);
};
