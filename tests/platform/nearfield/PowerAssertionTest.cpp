#include "platform/nearfield/PowerAssertion.h"

#include <gtest/gtest.h>

namespace platform::nearfield {
namespace {

class PowerAssertionTest : public ::testing::Test {
protected:
    void SetUp() override { resetPowerAssertionsForTesting(); }
    void TearDown() override { resetPowerAssertionsForTesting(); }
};

TEST_F(PowerAssertionTest, HeldFromCreateToRelease) {
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(createPowerAssertion("PreventUserIdleSystemSleep", 255, "a", &first));
    ASSERT_TRUE(createPowerAssertion("PreventUserIdleSystemSleep", 255, "b", &second));
    EXPECT_NE(first, second);
    ASSERT_TRUE(releasePowerAssertion(first));
    auto held = heldPowerAssertions();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, "b");
    EXPECT_FALSE(releasePowerAssertion(first)); // released once only
    EXPECT_EQ(createdPowerAssertionCount(), 2u);
}

TEST_F(PowerAssertionTest, InjectedFailuresChangeNothing) {
    uint32_t id = 0;
    setPowerAssertionFailuresForTesting(true, false);
    EXPECT_FALSE(createPowerAssertion("t", 1, "n", &id));
    EXPECT_TRUE(heldPowerAssertions().empty());
    setPowerAssertionFailuresForTesting(false, true);
    ASSERT_TRUE(createPowerAssertion("t", 1, "n", &id));
    EXPECT_FALSE(releasePowerAssertion(id));
    EXPECT_EQ(heldPowerAssertions().size(), 1u);
}

} // namespace
} // namespace platform::nearfield
