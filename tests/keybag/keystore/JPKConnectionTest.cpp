/*
 * Checks that a failed lookup of the key store is not remembered: the service is withdrawn, a call
 * fails and leaves no connection, and once the service is back the same call connects by itself.
 */
#include <gtest/gtest.h>

#include "keybag/keystore/JPKClient.h"
#include "platform/dispatch/Clock.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/support/KeybagKernelTest.h"

namespace lockvaultd {
namespace {

class JPKConnectionTest : public testing::KeybagKernelTest {
protected:
    void SetUp() override {
        KeybagKernelTest::SetUp();
        platform::Clock::setScaleForTesting(0.001); // the 30-second wait takes 30 ms
    }
    void TearDown() override {
        // The scale is set by a static call, so it would carry over into later tests in the
        // process.
        platform::Clock::setScaleForTesting(1.0);
        KeybagKernelTest::TearDown();
    }
};

TEST_F(JPKConnectionTest, AKeyStoreNotYetPublishedIsTriedAgainOnTheNextCall) {
    ASSERT_TRUE(platform::simkernel::setServicePublished(kJPKServiceName, false).ok());
    int32_t handle = 0;
    EXPECT_EQ(jpk_get_bag_handle(0, &handle), 0xE00002BCu); // kJPKNoConnection
    EXPECT_EQ(jpk_client_connection(), 0u);

    ASSERT_TRUE(platform::simkernel::setServicePublished(kJPKServiceName, true).ok());
    EXPECT_EQ(jpk_get_bag_handle(0, &handle), 0xE00002F0u)
        << "connected: no system bag yet"; // kJPKNotFound
    installSystemBag();
    EXPECT_EQ(jpk_get_bag_handle(0, &handle), 0u);
}

} // namespace
} // namespace lockvaultd
