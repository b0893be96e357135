#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/statecapture/StateRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::statecapture {

// Posted through the notification hub to ask every process with a handler for its state.
// The name's state, set before the post, carries the reason of the capture.
inline constexpr const char* kStateCaptureRequestNotification = "com.velbin.statecapture.request";
// Where the records go, one file a process ("<process>-<pid>.state"), replaced at each request.
inline constexpr const char* kStateCaptureDirectory = "/private/var/logs/statecapture";

// Why a capture was asked for.
enum class StateCaptureReason : uint64_t { Error = 1, Fault = 2, Request = 3 };

// What the facility tells a handler about the capture.
struct StateCaptureHints {
    uint64_t reason = 0; // a StateCaptureReason, or whatever the asker set
};

// A process's state handler. One a process: a second registration replaces the first.
class StateCapture {
public:
    using Handler = std::function<std::optional<StateRecord>()>;
    using HintsHandler = std::function<std::optional<StateRecord>(const StateCaptureHints&)>;

    // Runs `handler` on `queue` at each request and writes what it returns.
    static bool addStateHandler(std::shared_ptr<dispatch::Queue> queue, Handler handler);
    // The same with the capture's hints; while `owner` is gone the handler is not called and
    // nothing is written. Answers the registration's handle (never 0), 0 when it failed.
    static uint64_t addStateHandler(std::shared_ptr<dispatch::Queue> queue,
                                    std::weak_ptr<const void> owner, HintsHandler handler);
    // Asks this process's handler at once, on its queue, as a request would (tests).
    static void captureNow(StateCaptureHints hints = {});
    // Sets the reason into the request's state and posts it: what a capture tool does.
    static bool requestCapture(StateCaptureReason reason);
    // The file this process's records go to.
    static std::string recordPath();
};

} // namespace platform::statecapture
