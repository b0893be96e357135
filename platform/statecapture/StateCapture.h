#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/statecapture/StateRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::statecapture {

// Posted through the notification hub to ask every process with a handler for its state.
inline constexpr const char* kStateCaptureRequestNotification = "com.velbin.statecapture.request";
// Where the records go, one file a process ("<process>-<pid>.state"), replaced at each request.
inline constexpr const char* kStateCaptureDirectory = "/private/var/logs/statecapture";

// A process's state handler. One a process: a second registration replaces the first.
class StateCapture {
public:
    using Handler = std::function<std::optional<StateRecord>()>;

    // Runs `handler` on `queue` at each request and writes what it returns.
    static bool addStateHandler(std::shared_ptr<dispatch::Queue> queue, Handler handler);
    // Asks this process's handler at once, on its queue, as a request would (tests).
    static void captureNow();
    // The file this process's records go to.
    static std::string recordPath();
};

} // namespace platform::statecapture
