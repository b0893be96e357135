#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>

namespace platform::dispatch {

// The main run loop: drains the main queue on the calling thread. A daemon's main() ends in
// runMain(); tests and short-lived tools run it until something happens.
[[noreturn]] void runMain();

// Until pred() holds (true) or the clock reaches `deadline` (false). pred is read after each
// main-queue block and every few milliseconds, so it may watch state other queues change.
bool runMainUntil(const std::function<bool()>& pred, Clock::TimePoint deadline = Clock::kForever);
void runMainUntil(Clock::TimePoint deadline);
// For `d`, scaled.
void runMainFor(Clock::Duration d);

} // namespace platform::dispatch
