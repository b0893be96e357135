#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace dispatchtest {

// A wait on real time with a generous bound: a lost wake-up fails the test instead of
// hanging it. Not for use under a manual clock.
inline bool waitReal(platform::dispatch::Semaphore& semaphore,
                     std::chrono::seconds limit = std::chrono::seconds(10)) {
    return semaphore.waitUntil(std::chrono::steady_clock::now() + limit);
}

// Time stands still unless the test advances it.
class ManualClockTest : public ::testing::Test {
protected:
    void TearDown() override { platform::Clock::setScaleForTesting(1.0); }

    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
};

} // namespace dispatchtest
