/*
 * Checks the calls that create and invalidate termination assertions on a device with a simulated
 * kernel. Refusals are provoked by arming a kernel fault just before a create call, so the fixture
 * must have the kernel running first. Each outcome is seen twice, in the returned pointer with its
 * error byte and in the recorded event list.
 */
#include "platform/termination/ApplicationTerminationAssertion.h"

#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/termination/TerminationAssertion.h"
#include "tests/support/Device.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <set>

namespace {

namespace term = platform::termination;

// Flattens each event to one line, so a single comparison covers both the contents and the order.
std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    for (const term::TerminationEvent& event : term::recordedTerminationEvents())
        lines.push_back(event.event + " " + event.bundleId + " " + event.reason);
    return lines;
}

class ApplicationTerminationAssertionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device_.startKernel().ok()); }

    testsupport::Device device_{{.withKernel = true}};
};

TEST_F(ApplicationTerminationAssertionTest, GrantedRefusedAndInvalidatedInOrder) {
    // Starts outside the codes 0 to 4, so the check after the create proves that success writes
    // the byte too.
    uint8_t error = 0xff;
    auto first =
        LYSApplicationTerminationAssertionCreateWithError(nullptr, "com.velbin.A", 1, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, kLYSTerminationAssertionErrorNone);

    // Nothing disarms a fault, yet the create for D succeeds further down: one create uses it up.
    ASSERT_TRUE(platform::simkernel::armFault(term::kRefusalFault, EBUSY).ok());
    EXPECT_EQ(LYSApplicationTerminationAssertionCreateWithError(nullptr, "com.velbin.B", 1, &error),
              nullptr);
    EXPECT_EQ(error, kLYSTerminationAssertionErrorDenied);

    // This failure leaves no event: C is absent from the list below, while the refusal of B is in
    // it.
    ASSERT_TRUE(platform::simkernel::armFault(term::kNoObjectFault, ENODEV).ok());
    EXPECT_EQ(LYSApplicationTerminationAssertionCreateWithError(nullptr, "com.velbin.C", 1, &error),
              nullptr);
    EXPECT_EQ(error, kLYSTerminationAssertionErrorUnavailable);

    // A caller that doesn't want the error may pass null for it.
    auto second =
        LYSApplicationTerminationAssertionCreateWithError(nullptr, "com.velbin.D", 1, nullptr);
    ASSERT_NE(second, nullptr);
    LYSApplicationTerminationAssertionInvalidate(first);
    LYSApplicationTerminationAssertionInvalidate(second);
    // Invalidating null is allowed and adds no event.
    LYSApplicationTerminationAssertionInvalidate(nullptr);

    EXPECT_EQ(recorded(), (std::vector<std::string>{
                              "acquired com.velbin.A cacheDeletion",
                              "refused com.velbin.B cacheDeletion",
                              "acquired com.velbin.D cacheDeletion",
                              "invalidated com.velbin.A cacheDeletion",
                              "invalidated com.velbin.D cacheDeletion",
                          }));
}

TEST_F(ApplicationTerminationAssertionTest, NoBundleIdentifierIsABadArgumentAndNotRecorded) {
    uint8_t error = 0;
    EXPECT_EQ(LYSApplicationTerminationAssertionCreateWithError(nullptr, "", 1, &error), nullptr);
    EXPECT_EQ(error, kLYSTerminationAssertionErrorBadArgument);
    EXPECT_EQ(LYSApplicationTerminationAssertionCreateWithError(nullptr, nullptr, 1, &error),
              nullptr);
    EXPECT_TRUE(recorded().empty());
}

TEST(ApplicationTerminationAssertionErrorTest, EveryCodeHasItsOwnText) {
    std::set<std::string> texts;
    // Two codes sharing a text would leave fewer than five entries in the set.
    for (uint8_t code = 0; code <= 4; ++code)
        texts.insert(LYSApplicationTerminationAssertionErrorString(code));
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_STREQ(LYSApplicationTerminationAssertionErrorString(200), "unknown error");
}

} // namespace
