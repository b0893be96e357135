// The power assertion is held exactly while its object lives.
#include "appinstall/FRYPowerAssertion.h"
#include "platform/nearfield/PowerAssertion.h"
#include "tests/installhelper/ZELogCapture.h"

#include <gtest/gtest.h>

namespace {

namespace nf = platform::nearfield;

class FRYPowerAssertionTest : public ::testing::Test {
protected:
    void SetUp() override { nf::resetPowerAssertionsForTesting(); }
    void TearDown() override { nf::resetPowerAssertionsForTesting(); }
};

TEST_F(FRYPowerAssertionTest, HeldWhileTheObjectLivesAndReleasedWithIt) {
    {
        auto assertion = appinstall::FRYPowerAssertion::initWithName("transfer", "app", 0);
        ASSERT_TRUE(assertion);
        auto held = nf::heldPowerAssertions();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].id, assertion->assertion());
        EXPECT_EQ(held[0].type, "PreventUserIdleSystemSleep");
        EXPECT_EQ(held[0].name, "transfer");
    }
    EXPECT_TRUE(nf::heldPowerAssertions().empty());
}

TEST_F(FRYPowerAssertionTest, ARefusedCreateGivesNullAndALine) {
    installhelpertest::ZELogCapture log;
    nf::setPowerAssertionFailuresForTesting(true, false);
    EXPECT_FALSE(appinstall::FRYPowerAssertion::initWithName("transfer", "app", 30));
    EXPECT_TRUE(log.has("DKPMAssertionCreateWithDescription returned 1", 3));
}

TEST_F(FRYPowerAssertionTest, AFailedReleaseIsLogged) {
    installhelpertest::ZELogCapture log;
    auto assertion = appinstall::FRYPowerAssertion::initWithName("transfer", "app", 30);
    ASSERT_TRUE(assertion);
    nf::setPowerAssertionFailuresForTesting(false, true);
    assertion.reset();
    EXPECT_TRUE(log.has("DKPMAssertionRelease returned 1", 3));
}

} // namespace
