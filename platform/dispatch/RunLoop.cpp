#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/MainQueue.h"

#include <cstdlib>

namespace platform::dispatch {

void runMain() {
    MainQueue::shared()->run(nullptr, Clock::kForever);
    std::abort(); // a run without a deadline or predicate does not return
}

bool runMainUntil(const std::function<bool()>& pred, Clock::TimePoint deadline) {
    return MainQueue::shared()->run(pred, deadline);
}

void runMainUntil(Clock::TimePoint deadline) {
    MainQueue::shared()->run(nullptr, deadline);
}

void runMainFor(Clock::Duration d) {
    runMainUntil(Clock::deadline(d));
}

} // namespace platform::dispatch
