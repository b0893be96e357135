#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/foundation/Uuid.h"
#include "platform/vitalhost/RGAchievementManagerV2.h"
#include "platform/vitalhost/RGActionConditionMonitor.h"
#include "platform/vitalhost/RGAlertSuppressionManager.h"
#include "platform/vitalhost/RGCalmtideCoachingSubmanager.h"
#include "platform/vitalhost/RGCalmtideSessionServer.h"
#include "platform/vitalhost/RGCalmtideWeeklySummarySubmanager.h"
#include "platform/vitalhost/RGCoachingAlertNotifier.h"
#include "platform/vitalhost/RGCoachingManager.h"
#include "platform/vitalhost/RGDailyGoalCompletionManager.h"
#include "platform/vitalhost/RGDailyGoalProgressManager.h"
#include "platform/vitalhost/RGDailyHeartRateManager.h"
#include "platform/vitalhost/RGDataLogger.h"
#include "platform/vitalhost/RGFirstPeekcardManager.h"
#include "platform/vitalhost/RGHIDHandler.h"
#include "platform/vitalhost/RGHeartRateNotificationManager.h"
#include "platform/vitalhost/RGMirlAchievementDefinitionAlertNotifier.h"
#include "platform/vitalhost/RGMirlAchievementDefinitionAlertSuppressor.h"
#include "platform/vitalhost/RGMockTrestaSettings.h"
#include "platform/vitalhost/RGPulsewellServer.h"
#include "platform/vitalhost/RGSedentaryTimer.h"
#include "platform/vitalhost/RGSedentaryTimerAlertDelegate.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/RGVitalminiDataCollector.h"
#include "platform/vitalhost/RGWorkoutAutopauseManager.h"
#include "platform/vitalhost/RGWristelWristEventsManager.h"
#include "platform/vitalhost/VQActivityCacheManager.h"
#include "platform/vitalhost/VQHealthExtensionsPlugin.h"
#include "platform/vitalhost/VQMirlAchievementDefinitionAlertManager.h"
#include "platform/vitalhost/VTQueryClass.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pulsewell {

// The health daemon's activity plug-in: builds the daemon's activity managers in a fixed order,
// wires them to each other and to the daemon, and forwards the daemon's calls to them. Its own
// decisions are the stand-reminder gate, the query server choice, the date override's order
// and the internal-install test hooks.
class RGPulsewellPlugin : public VQHealthExtensionsPlugin,
                          public RGSedentaryTimerAlertDelegate,
                          public std::enable_shared_from_this<RGPulsewellPlugin> {
public:
    // Null when the daemon declines the base; otherwise built, wired and registered for daemon
    // ready.
    static std::shared_ptr<RGPulsewellPlugin> initWithVitalhost(VQVitalhost& vitalhost);
    explicit RGPulsewellPlugin(VQVitalhost& vitalhost);

    std::string pluginIdentifier() override;
    std::shared_ptr<RGPulsewellServer> serverWithClient(std::shared_ptr<VQRecordedObject> client);
    void registerServer(std::shared_ptr<VQRecordedObject> server, int64_t notificationTypes);
    void unregisterServerForNotifications(std::shared_ptr<VQRecordedObject> server);
    bool daemonDidReceiveNotification(const std::string& name) override;
    std::vector<std::shared_ptr<VQRecordedObject>> dataCollectors() override;
    void setCurrentActivityCacheOverrideDate(std::optional<platform::Date> date,
                                             std::shared_ptr<const platform::JXTimeZone> zone,
                                             std::function<void()> completion) override;
    void daemonReady(VQVitalhost& daemon) override;
    // Null for every query class but the activity cache query itself.
    std::shared_ptr<VQRecordedObject>
    queryServerForUUID(const platform::Uuid& uuid, std::shared_ptr<VQRecordedObject> dataObject,
                       const VTQueryClass& queryClass,
                       std::shared_ptr<VQRecordedObject> clientProxy,
                       std::shared_ptr<VQRecordedObject> client, std::shared_ptr<VQProfile> profile,
                       std::shared_ptr<VQRecordedObject> queryDelegate);
    std::shared_ptr<RGCalmtideSessionServer>
    calmtideServerForClient(std::shared_ptr<VQRecordedObject> client,
                            std::shared_ptr<VQRecordedObject> configuration, VQVitalhost& daemon,
                            std::shared_ptr<VQRecordedObject> delegate);

    void wristStateChangedToOnWrist();
    void wristStateChangedToOffWrist();
    void wristStateDetectionDisabled();

    void showSedentaryAlertOfType(int64_t alertType, platform::Date timeoutDate,
                                  int64_t activeHourCount, int64_t totalCount, bool wheelchairUser,
                                  std::optional<std::string> experimentInstance) override;
    void hideSedentaryActivityAlert() override;

    // Internal installs only.
    void _setPluginHeartRateEnable(int64_t value);
    void _setPluginDataFeeder(std::shared_ptr<VQRecordedObject> feeder);

    bool _isActivityAppSetupComplete() const;

    const std::shared_ptr<RGCoachingManager>& coachingManager() const { return coachingManager_; }
    const std::shared_ptr<VQActivityCacheManager>& activityCacheManager() const {
        return activityCacheManager_;
    }
    const std::shared_ptr<RGHIDHandler>& hidHandler() const { return hidHandler_; }
    const std::shared_ptr<RGWorkoutAutopauseManager>& workoutAutopauseManager() const {
        return workoutAutopauseManager_;
    }

private:
    void buildSettingsAndCollectors();
    void buildAlertsAndWrist();
    void buildCoaching();
    void registerWithDaemon();
    std::shared_ptr<RGAlertSuppressionManager> suppressionService() const;

    std::shared_ptr<RGCoachingManager> coachingManager_;
    std::shared_ptr<RGActionConditionMonitor> actionConditionMonitor_;
    std::shared_ptr<RGAchievementManagerV2> achievementManager_;
    std::shared_ptr<VQMirlAchievementDefinitionAlertManager> achievementDefinitionAlertManager_;
    std::shared_ptr<RGMirlAchievementDefinitionAlertSuppressor>
        achievementDefinitionAlertSuppressor_;
    std::shared_ptr<RGMirlAchievementDefinitionAlertNotifier> achievementDefinitionAlertNotifier_;
    std::shared_ptr<RGDailyGoalProgressManager> dailyGoalProgressManager_;
    std::shared_ptr<RGDailyGoalCompletionManager> dailyGoalCompletionManager_;
    std::shared_ptr<RGCalmtideCoachingSubmanager> calmtideCoachingSubmanager_;
    std::shared_ptr<RGWristelWristEventsManager> wristelWristEventManager_;
    std::shared_ptr<RGSedentaryTimer> sedentaryTimer_;
    std::shared_ptr<RGVitalminiDataCollector> vitalminiDataCollector_;
    std::shared_ptr<RGDailyHeartRateManager> dailyHeartRateManager_;
    std::shared_ptr<VQActivityCacheManager> activityCacheManager_;
    std::shared_ptr<RGTrestaSettings> trestaSettings_;
    std::shared_ptr<RGFirstPeekcardManager> firstPeekcardManager_;
    std::shared_ptr<RGCalmtideWeeklySummarySubmanager> calmtideWeeklySummarySubmanager_;
    std::shared_ptr<RGCoachingAlertNotifier> coachingAlertNotifier_;
    std::shared_ptr<RGDataLogger> dataLogger_;
    std::shared_ptr<RGAlertSuppressionManager> alertSuppressionManager_;
    std::shared_ptr<RGHIDHandler> hidHandler_;
    std::shared_ptr<RGWorkoutAutopauseManager> workoutAutopauseManager_;
    std::shared_ptr<RGHeartRateNotificationManager> heartRateNotificationManager_;
    std::shared_ptr<RGMockTrestaSettings> mockTrestaSettings_;
};

} // namespace pulsewell
