#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepOperations.h"
#include "tests/keybag/runekeep/RunekeepTest.h"

#include <gtest/gtest.h>
#include <string>

namespace lockvaultd::testing {
namespace {

using platform::Dictionary;
using platform::Value;

const std::string kOld = "1234";
const std::string kNew = "5678";

Value failure(uint32_t status) {
    return Value(Dictionary{{"Status", Value(int64_t(status))}});
}

class RunekeepPasscodeChangeTest : public RunekeepTest {
protected:
    void SetUp() override {
        RunekeepTest::SetUp();
        if (HasFatalFailure())
            return;
        runekeep_enroll(0, kOld.data(), kOld.size());
        ASSERT_TRUE(keyStore_.bound());
    }
    int change(const std::string& old = kOld) {
        return LVChangeSystemSeSecret(0, old.data(), int32_t(old.size()), kNew.data(),
                                      int32_t(kNew.size()));
    }
};

TEST_F(RunekeepPasscodeChangeTest, MovesTheBagToANewSlot) {
    platform::Data oldSecret = keyStore_.seSecret;
    EXPECT_EQ(change(), 0);
    EXPECT_EQ(keyStore_.passcode, kNew);
    EXPECT_EQ(keyStore_.slot, 1);
    EXPECT_NE(keyStore_.seSecret, oldSecret);
    platform::Data data = elementData();
    EXPECT_EQ(data[0], 0xEE); // the old slot is gone
    EXPECT_NE(data[1], 0xEE);
    EXPECT_TRUE(keyStore_.unbinds.empty());
    EXPECT_FALSE(RunekeepPowerAssertionHeld());
}

TEST_F(RunekeepPasscodeChangeTest, WrongOldPasscodeChangesNothing) {
    int64_t allocations = elementCalls("allocateSlot");
    EXPECT_EQ(change("0000"), -1);
    EXPECT_TRUE(logged("cant verify old passcode"));
    EXPECT_EQ(keyStore_.passcode, kOld);
    EXPECT_EQ(keyStore_.slot, 0);
    EXPECT_EQ(elementCalls("allocateSlot"), allocations);
}

TEST_F(RunekeepPasscodeChangeTest, ElementFailuresFallBackToSoftRecovery) {
    struct Case {
        const char* name;
        Dictionary element;
        uint8_t step;
        const std::string& unboundWith;
    };
    platform::Data pending(11, 0xEE);
    pending[0] = 1;
    pending[10] = 0;
    const Case cases[] = {
        {"no session", {{"Sessions", Value("refuse")}}, 2, kOld},
        {"derive fails", {{"Failures", Value(Dictionary{{"derive", failure(0x6A80)}})}}, 7, kOld},
        {"re-authorisation fails",
         {{"Data", Value(pending)},
          {"Failures", Value(Dictionary{{"authorizeUpdate", failure(0x6982)}})}},
         10,
         kNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyStore_.passcode = kOld;
        keyStore_.lockState = 0x2000;
        keyStore_.unbinds.clear();
        setElement(c.element);
        EXPECT_EQ(change(), 0);
        ASSERT_EQ(keyStore_.unbinds.size(), 1u);
        EXPECT_EQ(keyStore_.unbinds[0], c.unboundWith);
        EXPECT_FALSE(keyStore_.bound());
        EXPECT_EQ(keyStore_.passcode, kNew);
        auto all = tallies();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().first, kRunekeepTallyRecoveryRequired);
        EXPECT_EQ((uint64_t(all.back().second) >> 40) & 0xff, c.step);
        EXPECT_EQ(uint64_t(all.back().second) & 0xffff, 0x0103u);
        setElement({{"Sessions", Value()}, {"Failures", Value()}});
    }
}

} // namespace
} // namespace lockvaultd::testing
