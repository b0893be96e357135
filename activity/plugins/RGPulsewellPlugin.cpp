#include "activity/plugins/RGPulsewellPlugin.h"

#include "platform/coaching/VTBehavior.h"
#include "platform/coaching/VTLogging.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNSOnWristMonitor.h"
#include "platform/vitalhost/VQActivityDemoDataStore.h"
#include "platform/vitalhost/VQCurrentActivityCacheDemoQueryServer.h"
#include "platform/vitalhost/VQCurrentActivityCacheQueryServer.h"
#include "platform/vitalhost/VTCurrentActivityCacheQuery.h"

namespace pulsewell {

namespace {

constexpr const char* kClassName = "RGPulsewellPlugin";
constexpr const char* kVTPrivacyPreferencesKeyEnableHeartRate = "VTPrivacyEnableHeartRate";
constexpr const char* kShowSedentary = "showSedentaryAlertOfType:withTimeoutDate:"
                                       "withActiveHourCount:withTotalCount:wheelchairUser:"
                                       "experimentInstance:";

} // namespace

std::shared_ptr<RGPulsewellPlugin> RGPulsewellPlugin::initWithVitalhost(VQVitalhost& vitalhost) {
    if (!canInitWithVitalhost(vitalhost))
        return nullptr;
    auto plugin = std::make_shared<RGPulsewellPlugin>(vitalhost);
    plugin->registerWithDaemon();
    return plugin;
}

RGPulsewellPlugin::RGPulsewellPlugin(VQVitalhost& vitalhost) : VQHealthExtensionsPlugin(vitalhost) {
    buildSettingsAndCollectors();
    buildAlertsAndWrist();
    buildCoaching();
}

void RGPulsewellPlugin::buildSettingsAndCollectors() {
    auto profile = vitalhost().primaryProfile();
    trestaSettings_ = std::make_shared<RGTrestaSettings>(vitalhost());
    vitalminiDataCollector_ = std::make_shared<RGVitalminiDataCollector>(profile, trestaSettings_);
    activityCacheManager_ = std::make_shared<VQActivityCacheManager>(profile);
    dailyHeartRateManager_ =
        std::make_shared<RGDailyHeartRateManager>(profile, activityCacheManager_);
}

void RGPulsewellPlugin::buildAlertsAndWrist() {
    auto profile = vitalhost().primaryProfile();
    auto scheduler = vitalhost().backgroundTaskScheduler();
    coachingAlertNotifier_ = std::make_shared<RGCoachingAlertNotifier>();
    alertSuppressionManager_ = std::make_shared<RGAlertSuppressionManager>();
    dataLogger_ = std::make_shared<RGDataLogger>(profile, coachingAlertNotifier_, trestaSettings_);
    // Handed to the wrist events manager only: the plug-in does not keep it.
    DRNSOnWristMonitor onWristMonitor;
    wristelWristEventManager_ =
        std::make_shared<RGWristelWristEventsManager>(profile, scheduler, onWristMonitor);
    wristelWristEventManager_->addWristEventObserver(this);
    sedentaryTimer_ = std::make_shared<RGSedentaryTimer>(profile, trestaSettings_,
                                                         wristelWristEventManager_, dataLogger_);
    sedentaryTimer_->setDelegate(this);
}

void RGPulsewellPlugin::buildCoaching() {
    auto profile = vitalhost().primaryProfile();
    auto scheduler = vitalhost().backgroundTaskScheduler();
    auto helper = profile->currentActivitySummaryHelper();
    actionConditionMonitor_ = std::make_shared<RGActionConditionMonitor>();
    firstPeekcardManager_ = std::make_shared<RGFirstPeekcardManager>(profile, trestaSettings_);
    calmtideWeeklySummarySubmanager_ =
        std::make_shared<RGCalmtideWeeklySummarySubmanager>(profile, trestaSettings_);
    dailyGoalCompletionManager_ =
        std::make_shared<RGDailyGoalCompletionManager>(profile, trestaSettings_);
    achievementManager_ = std::make_shared<RGAchievementManagerV2>(
        profile, dailyGoalCompletionManager_, trestaSettings_);
    dailyGoalProgressManager_ =
        std::make_shared<RGDailyGoalProgressManager>(profile, trestaSettings_, dataLogger_);
    achievementDefinitionAlertSuppressor_ =
        std::make_shared<RGMirlAchievementDefinitionAlertSuppressor>(
            helper, wristelWristEventManager_, scheduler, trestaSettings_);
    achievementDefinitionAlertNotifier_ =
        std::make_shared<RGMirlAchievementDefinitionAlertNotifier>(coachingAlertNotifier_);
    achievementDefinitionAlertManager_ = std::make_shared<VQMirlAchievementDefinitionAlertManager>(
        profile, scheduler, achievementDefinitionAlertSuppressor_,
        achievementDefinitionAlertNotifier_);
    calmtideCoachingSubmanager_ =
        std::make_shared<RGCalmtideCoachingSubmanager>(vitalhost(), trestaSettings_);
    // The coaching manager runs its submanagers in this order.
    std::vector<std::shared_ptr<VQRecordedObject>> submanagers{
        firstPeekcardManager_, dailyGoalProgressManager_,   dailyGoalCompletionManager_,
        achievementManager_,   calmtideCoachingSubmanager_, calmtideWeeklySummarySubmanager_};
    coachingManager_ = std::make_shared<RGCoachingManager>(
        std::move(submanagers), profile, coachingAlertNotifier_, helper, scheduler,
        wristelWristEventManager_,
        achievementManager_ ? achievementManager_->achievementStore() : nullptr, trestaSettings_,
        dataLogger_);
    heartRateNotificationManager_ = std::make_shared<RGHeartRateNotificationManager>(profile);
}

// Daemon ready is asked for last, once everything it may reach is in place.
void RGPulsewellPlugin::registerWithDaemon() {
    vitalhost().setAlertSuppressionService(alertSuppressionManager_);
    vitalhost().setAchievementDefinitionAlertManager(achievementDefinitionAlertManager_);
    vitalhost().registerForDaemonReady(weak_from_this());
}

std::string RGPulsewellPlugin::pluginIdentifier() {
    return "com.velbin.PulsewellPlugin";
}

std::shared_ptr<RGPulsewellServer>
RGPulsewellPlugin::serverWithClient(std::shared_ptr<VQRecordedObject> client) {
    VTLogLegacy().debug("Connection requested. %@ in %@.", "serverWithClient:error:", kClassName);
    return RGPulsewellServer::serverWithClient(std::move(client));
}

void RGPulsewellPlugin::registerServer(std::shared_ptr<VQRecordedObject> server,
                                       int64_t notificationTypes) {
    VTLogLegacy().debug("%@ in %@", "registerServer:notificationTypes:", kClassName);
    coachingAlertNotifier_->registerForActivityAlerts(std::move(server), notificationTypes);
}

void RGPulsewellPlugin::unregisterServerForNotifications(std::shared_ptr<VQRecordedObject> server) {
    VTLogLegacy().debug("%@ in %@", "unregisterServerForNotifications:", kClassName);
    coachingAlertNotifier_->unregisterForActivityAlerts(std::move(server));
}

bool RGPulsewellPlugin::daemonDidReceiveNotification(const std::string& name) {
    // All three hear it, whoever takes it.
    const bool wrist = wristelWristEventManager_->daemonDidReceiveNotification(name);
    const bool sedentary = sedentaryTimer_->daemonDidReceiveNotification(name);
    const bool settings = trestaSettings_->daemonDidReceiveNotification(name);
    return wrist || sedentary || settings;
}

std::vector<std::shared_ptr<VQRecordedObject>> RGPulsewellPlugin::dataCollectors() {
    std::vector<std::shared_ptr<VQRecordedObject>> collectors;
    for (const char* collectorClass :
         {"RGCalorimetryDataCollector", "RGOdometerDataCollector",
          "RGVelbinExerciseTimeDataCollector", "RGSwimmingDataCollector"}) {
        auto made = vitalhost().createCollectorsForCurrentHardware(collectorClass);
        collectors.insert(collectors.end(), made.begin(), made.end());
    }
    return collectors;
}

void RGPulsewellPlugin::setCurrentActivityCacheOverrideDate(
    std::optional<platform::Date> date, std::shared_ptr<const platform::JXTimeZone> zone,
    std::function<void()> completion) {
    coachingManager_->setCurrentDateOverride(date);
    auto calendar =
        platform::JXCalendar::calendarWithIdentifier(platform::JXCalendarIdentifierGregorian);
    if (zone)
        calendar->setTimeZone(zone);
    coachingManager_->setCurrentCalendar(calendar);
    auto helper = vitalhost().primaryProfile()->currentActivitySummaryHelper();
    helper->setDateOverride(date);
    helper->setTimezoneOverride(zone);
    activityCacheManager_->setCurrentActivityCacheOverrideDate(
        date, zone, [completion = std::move(completion)] {
            if (completion)
                completion();
        });
}

void RGPulsewellPlugin::daemonReady(VQVitalhost& daemon) {
    if (!hidHandler_)
        hidHandler_ = std::make_shared<RGHIDHandler>();
    if (!workoutAutopauseManager_)
        workoutAutopauseManager_ = std::make_shared<RGWorkoutAutopauseManager>(daemon, hidHandler_);
}

std::shared_ptr<VQRecordedObject> RGPulsewellPlugin::queryServerForUUID(
    const platform::Uuid& uuid, std::shared_ptr<VQRecordedObject> dataObject,
    const VTQueryClass& queryClass, std::shared_ptr<VQRecordedObject> clientProxy,
    std::shared_ptr<VQRecordedObject> client, std::shared_ptr<VQProfile> profile,
    std::shared_ptr<VQRecordedObject> queryDelegate) {
    // The class itself: a subclass is some other query's.
    if (&queryClass != &VTCurrentActivityCacheQuery::queryClass())
        return nullptr;
    if (VQActivityDemoDataStore::shouldShowActivityDemoData())
        return std::make_shared<VQCurrentActivityCacheDemoQueryServer>(
            uuid, std::move(dataObject), std::move(clientProxy), std::move(client),
            std::move(queryDelegate), std::move(profile));
    return std::make_shared<VQCurrentActivityCacheQueryServer>(
        uuid, std::move(dataObject), std::move(clientProxy), std::move(client),
        std::move(queryDelegate), std::move(profile), activityCacheManager_);
}

std::shared_ptr<RGCalmtideSessionServer> RGPulsewellPlugin::calmtideServerForClient(
    std::shared_ptr<VQRecordedObject> client, std::shared_ptr<VQRecordedObject> configuration,
    VQVitalhost& daemon, std::shared_ptr<VQRecordedObject> delegate) {
    return std::make_shared<RGCalmtideSessionServer>(std::move(client), std::move(configuration),
                                                     daemon, std::move(delegate));
}

void RGPulsewellPlugin::wristStateChangedToOnWrist() {
    sedentaryTimer_->startSedentaryTimerIfPossible();
}

void RGPulsewellPlugin::wristStateChangedToOffWrist() {
    sedentaryTimer_->stopSedentaryTimer();
}

void RGPulsewellPlugin::wristStateDetectionDisabled() {
    sedentaryTimer_->stopSedentaryTimer();
}

bool RGPulsewellPlugin::_isActivityAppSetupComplete() const {
    auto summary =
        vitalhost().primaryProfile()->currentActivitySummaryHelper()->todayActivitySummary();
    // No summary at all falls through both tests: set-up counts as done.
    if (summary && summary->_isDataLoading()) {
        VTLogCoaching().notice("Activity app setup value unknown.");
        return false;
    }
    if (summary && summary->activeEnergyBurnedGoal()._isZero()) {
        VTLogCoaching().notice("Activity app not setup.");
        return false;
    }
    return true;
}

std::shared_ptr<RGAlertSuppressionManager> RGPulsewellPlugin::suppressionService() const {
    auto service =
        std::dynamic_pointer_cast<RGAlertSuppressionManager>(vitalhost().alertSuppressionService());
    return service ? service : alertSuppressionManager_;
}

void RGPulsewellPlugin::showSedentaryAlertOfType(int64_t alertType, platform::Date timeoutDate,
                                                 int64_t activeHourCount, int64_t totalCount,
                                                 bool wheelchairUser,
                                                 std::optional<std::string> experimentInstance) {
    if (!_isActivityAppSetupComplete()) {
        VTLogLegacy().debug("[SEDT] Not firing the alert as setup is NOT complete. %@ in %@ with "
                            "alertType: %ld and timeout: %@",
                            kShowSedentary, kClassName, alertType, timeoutDate);
        return;
    }
    auto self = shared_from_this();
    suppressionService()->fetchActivityAlertSuppressionStateWithCompletion(
        [self, alertType, timeoutDate, activeHourCount, totalCount, wheelchairUser,
         experimentInstance](bool suppressed) {
            if (suppressed) {
                VTLogLegacy().debug("[SEDT] Not firing the alert as Activity alerts are "
                                    "SUPPRESSED. %@ in %@ with alertType: %ld and timeout: %@",
                                    kShowSedentary, kClassName, alertType, timeoutDate);
                return;
            }
            VTLogLegacy().debug("[SEDT] %@ in %@ with alertType: %ld and timeout: %@",
                                kShowSedentary, kClassName, alertType, timeoutDate);
            self->coachingAlertNotifier_->showSedentaryAlertOfType(
                alertType, timeoutDate, activeHourCount, totalCount, wheelchairUser,
                experimentInstance);
        });
}

void RGPulsewellPlugin::hideSedentaryActivityAlert() {
    VTLogLegacy().debug("[SEDT] %@ in %@", "hideSedentaryActivityAlert", kClassName);
    coachingAlertNotifier_->hideSedentaryActivityAlert();
}

void RGPulsewellPlugin::_setPluginHeartRateEnable(int64_t value) {
    if (!_VTBehavior::isVelbinInternalInstall())
        return;
    if (!mockTrestaSettings_) {
        mockTrestaSettings_ = std::make_shared<RGMockTrestaSettings>();
        vitalminiDataCollector_->_setTrestaSettings(mockTrestaSettings_);
    }
    mockTrestaSettings_->setPrivacySettingValue(platform::Value(value),
                                                kVTPrivacyPreferencesKeyEnableHeartRate);
}

void RGPulsewellPlugin::_setPluginDataFeeder(std::shared_ptr<VQRecordedObject> feeder) {
    if (!_VTBehavior::isVelbinInternalInstall())
        return;
    vitalminiDataCollector_->_setDataFeeder(std::move(feeder));
}

} // namespace pulsewell
