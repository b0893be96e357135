// Notifications inside one process, with no hub in the device root.
#include "platform/dispatch/ManualClock.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/notify/PostWaiter.h"
#include "tests/platform/notify/NotifyTestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <thread>

using namespace platform;
using notifytest::Deliveries;

class NotifyLocalTest : public notifytest::HandlerFixture {
protected:
    NotifyLocalTest() : HandlerFixture("notify.test") {}

    notifytest::LongRoot root_;
};

TEST_F(NotifyLocalTest, PostReachesTheHandlerOnItsQueueAndOnlyForItsName) {
    auto& mine = deliveries();
    auto& other = deliveries();
    registerDispatch("com.velbin.test.mine", mine);
    registerDispatch("com.velbin.test.other", other);
    ASSERT_EQ(notify_post("com.velbin.test.mine"), 0u); // NOTIFY_STATUS_OK
    EXPECT_TRUE(mine.waitFor(1));
    drain();
    EXPECT_EQ(other.count(), 0u);
}

TEST_F(NotifyLocalTest, PostsWhileADeliveryWaitsMayCoalesceButALaterPostIsDeliveredAgain) {
    auto& seen = deliveries();
    registerDispatch("com.velbin.test.burst", seen);
    queue_->suspend();
    for (int i = 0; i < 5; ++i)
        notify_post("com.velbin.test.burst");
    queue_->resume();
    drain();
    size_t afterBurst = seen.count();
    EXPECT_GE(afterBurst, 1u);
    EXPECT_LE(afterBurst, 5u);
    notify_post("com.velbin.test.burst");
    EXPECT_TRUE(seen.waitFor(afterBurst + 1));
}

TEST_F(NotifyLocalTest, PayloadPostsAreEachDeliveredWithTheirDictionaryAndReachPlainTokens) {
    auto& payloads = deliveries();
    auto& plain = deliveries();
    int token = -1;
    ASSERT_EQ(notify::registerWithUserInfo(
                  "com.velbin.test.payload", queue_,
                  [&](const std::string& name, const Dictionary& info) {
                      EXPECT_EQ(name, "com.velbin.test.payload");
                      payloads.record(info);
                  },
                  &token),
              NOTIFY_STATUS_OK);
    tokens_.push_back(token);
    registerDispatch("com.velbin.test.payload", plain);
    queue_->suspend();
    for (int i = 0; i < 3; ++i)
        notify::postWithUserInfo("com.velbin.test.payload", {{"i", i}});
    notify_post("com.velbin.test.payload");
    queue_->resume();
    ASSERT_TRUE(payloads.waitFor(4));
    auto infos = payloads.infos();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(infos[size_t(i)].at("i").asInt(), i);
    EXPECT_TRUE(infos[3].empty());
    EXPECT_TRUE(plain.waitFor(1));
}

TEST_F(NotifyLocalTest, CheckTellsWhetherThereWasAPostSinceTheLastCheck) {
    int token = -1;
    ASSERT_EQ(notify_register_check("com.velbin.test.check", &token), 0u); // NOTIFY_STATUS_OK
    tokens_.push_back(token);
    struct Step {
        int posts;
        int expected;
    } steps[] = {{0, 0}, {1, 1}, {0, 0}, {2, 1}, {0, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.posts << " posts");
        for (int i = 0; i < s.posts; ++i)
            notify_post("com.velbin.test.check");
        int posted = -1;
        ASSERT_EQ(notify_check(token, &posted), 0u); // NOTIFY_STATUS_OK
        EXPECT_EQ(posted, s.expected);
    }
}

TEST_F(NotifyLocalTest, CancelStopsDeliveryEvenOfAPostAlreadyQueued) {
    auto& kept = deliveries();
    auto& cancelled = deliveries();
    registerDispatch("com.velbin.test.cancel", kept);
    int token = registerDispatch("com.velbin.test.cancel", cancelled);
    queue_->suspend();
    notify_post("com.velbin.test.cancel");
    ASSERT_EQ(notify_cancel(token), 0u); // NOTIFY_STATUS_OK
    queue_->resume();
    EXPECT_TRUE(kept.waitFor(1));
    drain();
    EXPECT_EQ(cancelled.count(), 0u);
    EXPECT_FALSE(notify_is_valid_token(token));
    EXPECT_EQ(notify_cancel(token), 2u); // NOTIFY_STATUS_INVALID_TOKEN
}

TEST_F(NotifyLocalTest, StateIsKeptPerNameAndReadThroughAnyTokenOfIt) {
    int a1 = -1, a2 = -1, b = -1;
    notify_register_check("com.velbin.test.state.a", &a1);
    notify_register_check("com.velbin.test.state.a", &a2);
    notify_register_check("com.velbin.test.state.b", &b);
    tokens_.insert(tokens_.end(), {a1, a2, b});
    ASSERT_EQ(notify_set_state(a1, UINT64_MAX), 0u); // NOTIFY_STATUS_OK
    uint64_t state = 7;
    ASSERT_EQ(notify_get_state(a2, &state), 0u); // NOTIFY_STATUS_OK
    EXPECT_EQ(state, UINT64_MAX);
    ASSERT_EQ(notify_get_state(b, &state), 0u); // NOTIFY_STATUS_OK
    EXPECT_EQ(state, 0u);
}

TEST_F(NotifyLocalTest, BadArgumentsGetTheirStatusAndChangeNothing) {
    int token = -1;
    uint64_t state = 0;
    int check = 0;
    std::string tooLong(notify::protocol::kMaxNameBytes + 1, 'n');
    auto handler = [](int) {};
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t expected;
    } cases[] = {
        {"post of no name", notify_post(nullptr), NOTIFY_STATUS_INVALID_NAME},
        {"post of an empty name", notify_post(""), NOTIFY_STATUS_INVALID_NAME},
        {"post of an oversized name", notify_post(tooLong.c_str()), NOTIFY_STATUS_INVALID_NAME},
        {"register of an empty name", notify_register_check("", &token),
         NOTIFY_STATUS_INVALID_NAME},
        {"register without a queue",
         notify_register_dispatch("com.velbin.test.bad", &token, nullptr, handler),
         NOTIFY_STATUS_INVALID_REQUEST},
        {"register without a handler",
         notify_register_dispatch("com.velbin.test.bad", &token, queue_, nullptr),
         NOTIFY_STATUS_INVALID_REQUEST},
        {"check of an unknown token", notify_check(987654, &check), NOTIFY_STATUS_INVALID_TOKEN},
        {"get of an unknown token", notify_get_state(987654, &state), NOTIFY_STATUS_INVALID_TOKEN},
        {"set of an unknown token", notify_set_state(987654, 1), NOTIFY_STATUS_INVALID_TOKEN},
        {"cancel of an unknown token", notify_cancel(987654), NOTIFY_STATUS_INVALID_TOKEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status, c.expected);
    }
    EXPECT_TRUE(notify::registeredNames().empty());
}

TEST_F(NotifyLocalTest, RegisteredNamesFollowRegistrationsAndCancels) {
    int a = -1, b = -1;
    notify_register_check("com.velbin.test.names.a", &a);
    notify_register_check("com.velbin.test.names.b", &b);
    EXPECT_EQ(notify::registeredNames(),
              (std::vector<std::string>{"com.velbin.test.names.a", "com.velbin.test.names.b"}));
    notify_cancel(a);
    notify_cancel(b);
    EXPECT_TRUE(notify::registeredNames().empty());
}

TEST_F(NotifyLocalTest, PostWaiterTakesPostsInOrderFromItsCreation) {
    notify_post("com.velbin.test.waiter"); // before the waiter: not its business
    notify::PostWaiter waiter("com.velbin.test.waiter");
    ASSERT_EQ(waiter.status(), 0u); // NOTIFY_STATUS_OK
    notify::postWithUserInfo("com.velbin.test.waiter", {{"n", 1}});
    notify::postWithUserInfo("com.velbin.test.waiter", {{"n", 2}});
    Dictionary info;
    ASSERT_TRUE(waiter.wait(std::chrono::seconds(10), &info));
    EXPECT_EQ(info.at("n").asInt(), 1);
    ASSERT_TRUE(waiter.wait(std::chrono::seconds(10), &info));
    EXPECT_EQ(info.at("n").asInt(), 2);
}

TEST_F(NotifyLocalTest, PostWaiterGivesUpWhenTheClockPassesItsTimeout) {
    auto clock = Clock::installManual();
    notify::PostWaiter waiter("com.velbin.test.never");
    std::atomic<int> result{-1};
    std::thread t([&] { result = waiter.wait(std::chrono::seconds(30)) ? 1 : 0; });
    clock->waitForTimedWaiters(1);
    clock->advance(std::chrono::seconds(29));
    EXPECT_EQ(result.load(), -1);
    clock->advance(std::chrono::seconds(1));
    t.join();
    EXPECT_EQ(result.load(), 0);
}
