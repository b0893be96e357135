#pragma once

#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/JXLocale.h"
#include "platform/foundation/JXTimeZone.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A manual clock at a wall time of the test's choosing, and the zone and locale it names.
class HourkitFixture : public ::testing::Test {
protected:
    static constexpr double kNoonUTC = 1768478400; // 2026-01-15 12:00:00 UTC, a Thursday

    void use(const std::string& zone, const std::string& locale = "en_US") {
        platform::JXTimeZone::setSystemTimeZone(platform::JXTimeZone::timeZoneWithName(zone));
        platform::JXLocale::setCurrentLocaleIdentifier(locale);
    }
    void setWall(double unixSeconds) {
        clock_->setWallNow(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(unixSeconds))));
    }
    // Moves both clocks and runs what fell due on the main queue.
    void advance(platform::Clock::Duration d) {
        clock_->advance(d);
        platform::dispatch::runMainUntil([] { return false; }, platform::Clock::now());
    }
    void TearDown() override {
        platform::JXTimeZone::setSystemTimeZone(nullptr);
        platform::JXLocale::resetForTesting();
    }

    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
};
