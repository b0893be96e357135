#pragma once

#include "platform/homescreen/DRNSUIProvider.h"

#include <string>

namespace ringfeed {

inline constexpr const char* RGSpindraUITriggerNameFriendWorkout =
    "com.velbin.Ringlore.Friend.Workout";
inline constexpr const char* RGSpindraUITriggerNameFriendAchievement =
    "com.velbin.Ringlore.Friend.Achievement";
inline constexpr const char* RGSpindraUITriggerNameFriendGoalCompletion =
    "com.velbin.Ringlore.Friend.GoalCompletion";
inline constexpr const char* RGSpindraUITriggerNameFriendBatch = "com.velbin.Ringlore.Friend.Batch";

// A test aid: the home screen's UI triggers post process-wide notifications whose listeners
// live outside this bundle. Registered for its whole life, on every install, so that the
// triggers are there whenever a tester reaches for them.
class RGSpindraUITriggerDataProvider : public DRNSUIProvider {
public:
    RGSpindraUITriggerDataProvider();
    ~RGSpindraUITriggerDataProvider() override;
    RGSpindraUITriggerDataProvider(const RGSpindraUITriggerDataProvider&) = delete;
    RGSpindraUITriggerDataProvider& operator=(const RGSpindraUITriggerDataProvider&) = delete;

    // Any name completes with true: one that matches no trigger posts nothing.
    void requestUITriggerWithRegistration(DRNSUITriggerRegistration& registration,
                                          const std::string& triggerName,
                                          const platform::Dictionary& parameters,
                                          const std::string& reason,
                                          Completion completion) override;

private:
    static void postNotification(const char* name);
};

} // namespace ringfeed
