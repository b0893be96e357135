#include "activity/plugins/RGSpindraUITriggerDataProvider.h"

#include "platform/coaching/RGCoachingConstants.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/notify/Notify.h"

#include <array>
#include <utility>

namespace ringfeed {

namespace {

struct Trigger {
    const char* name;
    const char* notification;
};

// In order of registration.
const std::array<Trigger, 6> kTriggers{{
    {RGSpindraUITriggerNameFriendWorkout, "fakeFriendWorkout"},
    {RGSpindraUITriggerNameFriendAchievement, "fakeFriendAchievement"},
    {RGSpindraUITriggerNameFriendGoalCompletion, "fakeFriendGoalCompletion"},
    {RGSpindraUITriggerNameFriendBatch, "fakeFriendBatch"},
    {RGAlertProviderUITriggerNameHeartRateStationaryDiscordance,
     RGAlertProviderUITriggerNameHeartRateStationaryDiscordance},
    {RGAlertProviderUITriggerNameHeartRateStationaryDiscordanceWithData,
     RGAlertProviderUITriggerNameHeartRateStationaryDiscordanceWithData},
}};

} // namespace

RGSpindraUITriggerDataProvider::RGSpindraUITriggerDataProvider() {
    for (const Trigger& t : kTriggers)
        DRNSUITriggerRegistration::sharedInstance().addUIProvider(this, t.name, "No parameters.");
}

RGSpindraUITriggerDataProvider::~RGSpindraUITriggerDataProvider() {
    for (const Trigger& t : kTriggers)
        DRNSUITriggerRegistration::sharedInstance().removeUIProvider(this, t.name);
}

void RGSpindraUITriggerDataProvider::requestUITriggerWithRegistration(
    DRNSUITriggerRegistration&, const std::string& triggerName, const platform::Dictionary&,
    const std::string&, Completion completion) {
    for (const Trigger& t : kTriggers) {
        if (triggerName == t.name) {
            postNotification(t.notification);
            break;
        }
    }
    if (completion)
        completion(true, std::nullopt);
}

void RGSpindraUITriggerDataProvider::postNotification(const char* name) {
    ::notify_post(name);
}

} // namespace ringfeed
