#pragma once

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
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

    // Device information of a multi-user watch with 12,000 MB for data; `extra` adds answers.
    void answerMultiUser(const platform::Dictionary& extra = {}) {
        constexpr int64_t kMB = 1048576;
        constexpr int64_t kData = 12000 * kMB;
        platform::Dictionary answers{
            {platform::devinfo::kDevinfoRoleMultiUserCapable, true},
            {"DiskUsage", platform::Dictionary{{"DiskBytes", kData + 4096 * kMB},
                                               {"SystemBytes", 4096 * kMB},
                                               {"DataBytes", kData}}}};
        for (const auto& [key, value] : extra)
            answers[key] = value;
        ASSERT_TRUE(platform::devinfo::writeAnswers(device_.root(), answers).ok());
    }

    // A dictionary as the clients' --dict-xml argument carries it.
    static std::string xml(const platform::Dictionary& dict) {
        auto data = platform::writeXmlPropertyList(platform::Value(dict));
        return data.ok() ? std::string(data->begin(), data->end()) : std::string();
    }

    KeybagDevice device_;
};

} // namespace lockvaultd::testing
