#pragma once

#include "tests/keybag/support/KeybagHarness.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// What the keybag process suites start from: a restored device whose lockvaultd has run its
// early-boot pass and serves. Suites that prepare the device first (device information, boot
// arguments, the service manager) do that in their own SetUp, then call serve().
class LockvaultdProcessFixture : public ::testing::Test {
protected:
    void SetUp() override { serve(); }

    // The early-boot pass to its end, then the daemon with `env` ("NAME=value") on top of the
    // device's environment.
    void serve(const std::vector<std::string>& env = {}) {
        ASSERT_EQ(device_.runLockvaultd().exitCode, 0) << device_.logs();
        ASSERT_TRUE(device_.startDaemon({}, env)) << device_.logs();
    }

    KeybagDevice device_;
};

} // namespace lockvaultd::testing
