#pragma once

#include "platform/svcmgr/Activity.h"

#include <functional>
#include <memory>

namespace chorewheel {

inline constexpr const char* kChoreWheelActivity = "com.velbin.chore_wheel";

// Checks the activity in on the main queue. Its handler collects and sends in the run state
// only, then calls `stop`; any other state waits for the next call.
std::shared_ptr<platform::svcmgr::Activity> registerChoreWheelActivity(std::function<void()> stop);

} // namespace chorewheel
