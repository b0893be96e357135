#pragma once

#include "platform/dispatch/Timer.h"
#include "platform/foundation/Date.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::hourkit {

using TMKClockTimerToken = uint64_t; // 0 is never a token

// One timer for the process that turns with the wall clock's minutes: each handler is called
// on the main queue with the new minute's date. After a jump of several minutes it is called
// once, with the minute the clock reached.
class TMKClockTimer {
public:
    using MinuteHandler = std::function<void(Date minute)>;

    static TMKClockTimer& sharedInstance();

    // `identificationLog` names the client in the timer's log lines.
    TMKClockTimerToken
    startMinuteUpdatesWithHandler(MinuteHandler handler,
                                  std::function<std::string()> identificationLog);
    // Once it returns, the handler is not called again from a later minute.
    void stopMinuteUpdatesForToken(TMKClockTimerToken token);

private:
    struct Client {
        MinuteHandler handler;
        std::function<std::string()> name;
    };

    TMKClockTimer() = default;
    void armLocked();
    void fire();

    std::mutex mutex_;
    TMKClockTimerToken nextToken_ = 1;
    std::map<TMKClockTimerToken, std::shared_ptr<Client>> clients_;
    std::shared_ptr<platform::dispatch::Timer> timer_;
    std::optional<double> lastMinute_;
};

} // namespace platform::hourkit
