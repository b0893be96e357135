#include "platform/nearfield/SimulatedSecureElement.h"

#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

#include <future>
#include <gtest/gtest.h>

namespace platform::nearfield {
namespace {

class SimulatedSecureElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SimulatedSecureElement::install(dir_.path()));
        element_ = std::make_shared<SimulatedSecureElement>(dir_.path() + kSimulatedElementFile);
    }

    std::shared_ptr<KWRunekeepSession> open() {
        std::promise<std::shared_ptr<KWRunekeepSession>> got;
        element_->startRuneKeepSession(
            [&](std::shared_ptr<KWRunekeepSession> s, std::optional<std::string>) {
                got.set_value(std::move(s));
            });
        return got.get_future().get();
    }

    Data data() {
        Data out;
        EXPECT_TRUE(session_->getData(true, &out, nullptr, nullptr).ok());
        return out;
    }

    testsupport::TempDir dir_{"nearfield"};
    std::shared_ptr<SimulatedSecureElement> element_;
    std::shared_ptr<KWRunekeepSession> session_;
    const Data hash_ = Data(32, 0xA5);
};

TEST_F(SimulatedSecureElementTest, SlotLifecycle) {
    session_ = open();
    ASSERT_TRUE(session_);
    Data token, first, again;
    ASSERT_TRUE(session_->allocateSlot(2, kElementSlotFree, nullptr, &token, nullptr).ok());
    EXPECT_EQ(token.size(), 16u);
    EXPECT_NE(data()[2], kElementSlotFree);
    ASSERT_TRUE(session_->derive(2, hash_, &first, nullptr).ok());
    ASSERT_TRUE(session_->derive(2, hash_, &again, nullptr).ok());
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(session_->resetCounter(2, Data(16, 0), nullptr).status, 0x6982u);
    EXPECT_TRUE(session_->resetCounter(2, token, nullptr).ok());
    ASSERT_TRUE(session_->authorizeUpdate(true, 2, &token, nullptr).ok());
    EXPECT_EQ(data()[10], 2);
    ASSERT_TRUE(session_->deleteSlot(2, nullptr).ok());
    EXPECT_EQ(data(), Data(11, kElementSlotFree));
    EXPECT_EQ(session_->derive(2, hash_, &first, nullptr).status, 0x6985u);
}

TEST_F(SimulatedSecureElementTest, NewSlotNeedsTheAuthorisingSlotsToken) {
    session_ = open();
    Data token, next;
    ASSERT_TRUE(session_->allocateSlot(0, kElementSlotFree, nullptr, &token, nullptr).ok());
    Data wrong(16, 1);
    EXPECT_EQ(session_->allocateSlot(1, 0, &wrong, &next, nullptr).status, 0x6982u);
    EXPECT_EQ(data()[1], kElementSlotFree);
    EXPECT_TRUE(session_->allocateSlot(1, 0, &token, &next, nullptr).ok());
    EXPECT_NE(next, token);
}

TEST_F(SimulatedSecureElementTest, DeriveCounterRunsOutUntilReset) {
    session_ = open();
    Data token, out;
    ASSERT_TRUE(session_->allocateSlot(0, kElementSlotFree, nullptr, &token, nullptr).ok());
    for (int i = 0; i < kSimulatedDeriveLimit; ++i)
        ASSERT_TRUE(session_->derive(0, hash_, &out, nullptr).ok());
    EXPECT_EQ(session_->derive(0, hash_, &out, nullptr).status, 0x6983u);
    ASSERT_TRUE(session_->resetCounter(0, token, nullptr).ok());
    EXPECT_TRUE(session_->derive(0, hash_, &out, nullptr).ok());
}

TEST_F(SimulatedSecureElementTest, InjectedFailuresCountDown) {
    ASSERT_TRUE(SimulatedSecureElement::update(
        dir_.path(),
        {{"Failures",
          Value(Dictionary{{"getData", Value(Dictionary{{"Error", Value(7)},
                                                        {"Status", Value(0x6F00)},
                                                        {"Remaining", Value(2)}})}})}}));
    session_ = open();
    for (int i = 0; i < 2; ++i) {
        ElementResult r = session_->getData(true, nullptr, nullptr, nullptr);
        EXPECT_EQ(r.error, 7u);
        EXPECT_EQ(r.status, 0x6F00u);
    }
    EXPECT_TRUE(session_->getData(true, nullptr, nullptr, nullptr).ok());
    auto calls = SimulatedSecureElement::readState(dir_.path())["Calls"].asDictionary();
    EXPECT_EQ(calls["getData"].asInt(), 3);
}

TEST_F(SimulatedSecureElementTest, WritesAreCountedAgainstTheLimit) {
    ASSERT_TRUE(SimulatedSecureElement::update(dir_.path(), {{"WriteLimit", Value(20)}}));
    session_ = open();
    Data token;
    uint32_t count = 0, limit = 0;
    ASSERT_TRUE(session_->allocateSlot(0, kElementSlotFree, nullptr, &token, &count).ok());
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(session_->getData(true, nullptr, &limit, &count).ok());
    EXPECT_EQ(limit, 20u);
    EXPECT_EQ(count, 1u);
}

TEST_F(SimulatedSecureElementTest, SessionModes) {
    ASSERT_TRUE(SimulatedSecureElement::update(dir_.path(), {{"SessionFailures", Value(1)}}));
    EXPECT_FALSE(open());
    EXPECT_TRUE(open());
    ASSERT_TRUE(SimulatedSecureElement::update(dir_.path(), {{"Sessions", Value("refuse")}}));
    EXPECT_FALSE(open());
    ASSERT_TRUE(SimulatedSecureElement::update(dir_.path(), {{"Sessions", Value("hang")}}));
    bool called = false;
    auto started = element_->startRuneKeepSession(
        [&](std::shared_ptr<KWRunekeepSession>, std::optional<std::string>) { called = true; });
    ASSERT_TRUE(started);
    started->endSession();
    EXPECT_FALSE(called);
}

TEST(NearfieldLibrary, LoadsOnlyWhereTheElementIsInstalled) {
    testsupport::TempDir dir("nearfield");
    setDeviceRoot(dir.path());
    resetHardwareManagerForTesting();
    EXPECT_FALSE(sharedHardwareManager());
    ASSERT_TRUE(SimulatedSecureElement::install(dir.path()));
    EXPECT_FALSE(sharedHardwareManager()); // loaded once per process
    resetHardwareManagerForTesting();
    EXPECT_TRUE(sharedHardwareManager());
    resetHardwareManagerForTesting();
}

} // namespace
} // namespace platform::nearfield
