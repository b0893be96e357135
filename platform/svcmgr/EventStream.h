#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::svcmgr {

// Keys of a launch event: the matched notification, the event's name in the service
// definition, and the user info the post carried, if any.
inline constexpr const char* kEventNotificationKey = "Notification";
inline constexpr const char* kEventNameKey = "Name";
inline constexpr const char* kEventUserInfoKey = "UserInfo";

using EventHandler = std::function<void(const Dictionary& event)>;

// Checks this daemon in for a launch-event stream of its service definition: the events svcmgr
// queued for it (such as the one it was started for) and every later one reach `handler` on
// `queue`, in order. A second call for the same stream replaces the handler.
void setEventStreamHandler(const std::string& stream, std::shared_ptr<dispatch::Queue> queue,
                           EventHandler handler);

} // namespace platform::svcmgr
