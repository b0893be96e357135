/*
 * Records which alert notifier it was given; creating it neither registers with that notifier nor
 * shows an alert.
 */
#include "platform/vitalhost/RGMirlAchievementDefinitionAlertNotifier.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGMirlAchievementDefinitionAlertNotifier::RGMirlAchievementDefinitionAlertNotifier(
    std::shared_ptr<RGCoachingAlertNotifier> alertNotifier)
    : VQRecordedObject("RGMirlAchievementDefinitionAlertNotifier",
                       {VQIdentityOf(alertNotifier.get())}) {}
