// The session table through the running daemon of a multi-user watch: many callers at once,
// the change notice of an added and a removed session, the internal test set-up.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace lockvaultd {
namespace {

using platform::Dictionary;
using platform::Value;
using testing::KeybagCaller;
using testing::KeybagReply;

constexpr int32_t kFirstUserUID = 503;

class SessionTableProcessTest : public testing::LockvaultdProcessFixture {
protected:
    // A multi-user watch with room for ten users, the login window made (not on the internal
    // build, whose test set-up must find no "/var/Users" yet). The daemon gets the
    // usual umask, which the internal test set-up must not let narrow "/var/Users".
    void SetUp() override {
        previousMask_ = ::umask(022);
        answerMultiUser({{"InternalBuild", internalBuild()}});
        serve();
        if (HasFatalFailure())
            return;
        if (!internalBuild()) {
            ASSERT_EQ(call("37", {"--int", "-1"}).error, 0) << device_.logs();
        }
    }

    void TearDown() override { ::umask(previousMask_); }
    virtual bool internalBuild() const { return false; }

    KeybagReply call(const std::string& operation, const std::vector<std::string>& args = {},
                     KeybagCaller caller = KeybagCaller::Sessions) {
        return testing::callKeybagService(device_.root(), caller, operation, args);
    }
    KeybagReply newUser() { return call("22", {"--dict-xml", xml({}), "--secret", "1234"}); }
    KeybagReply remove(int32_t uid) {
        return call("26", {"--dict-xml", xml({{kQLVUserSessionIDKey, int64_t(uid)}})});
    }

    mode_t previousMask_ = 0;
};

// Loads, removals and listings on the session queue while the lock-state queries read the
// foreground user from the passcode queue and the connections' own.
TEST_F(SessionTableProcessTest, ConcurrentCallersShareTheTableSafely) {
    constexpr int kRounds = 6;
    std::atomic<int> unanswered{0};
    auto answered = [&unanswered](const KeybagReply& reply) {
        if (!reply.answered)
            unanswered.fetch_add(1);
    };
    std::vector<std::thread> callers;
    callers.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            answered(newUser());
    });
    callers.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            answered(remove(kFirstUserUID + i));
    });
    for (int n = 0; n < 2; ++n)
        callers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                answered(call("27"));
        });
    for (int n = 0; n < 2; ++n) {
        callers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                answered(call("17", {"--int", "0"}, KeybagCaller::None));
        });
        callers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                answered(call("21", {"--int", "-1", "--bool", "0"}, KeybagCaller::None));
        });
    }
    for (auto& caller : callers)
        caller.join();

    EXPECT_EQ(unanswered.load(), 0) << device_.logs();
    EXPECT_TRUE(device_.daemonRunning()) << device_.logs();
    EXPECT_EQ(device_.daemonOutput().find("ThreadSanitizer"), std::string::npos)
        << device_.daemonOutput();
    KeybagReply list = call("27");
    ASSERT_EQ(list.error, 0) << list.output;
    ASSERT_FALSE(list.values.empty());
    EXPECT_TRUE(list.values[0].isArray()) << list.output;
}

TEST_F(SessionTableProcessTest, AddingAndRemovingASessionPostTheChange) {
    KeybagReply user = newUser();
    ASSERT_EQ(user.error, 0) << user.output << device_.logs();
    ASSERT_FALSE(user.values.empty());
    ASSERT_TRUE(user.values[0].isDictionary()) << user.output;
    int32_t uid = dict_get_int(user.values[0].asDictionary(), kQLVUserSessionIDKey);
    ASSERT_EQ(remove(uid).error, 0) << device_.logs();

    std::string log = device_.daemonLog();
    const std::string notice = std::string(" posting notification: ") +
                               kLockvaultUserChangedNotificationToken;
    EXPECT_NE(log.find("lockvaultd loadUserSession" + notice), std::string::npos) << log;
    EXPECT_NE(log.find("lockvaultd removeUserSessionInternal" + notice), std::string::npos)
        << log;
}

// The internal multi-user test runs on internal builds only.
class InternalBuildSessionTableProcessTest : public SessionTableProcessTest {
protected:
    bool internalBuild() const override { return true; }
};

TEST_F(InternalBuildSessionTableProcessTest, InternalTestSetUpOpensTheUsersDirectoryToAll) {
    struct stat st {};
    ASSERT_NE(::stat(device_.hostPath("/var/Users").c_str(), &st), 0);
    ASSERT_EQ(call("43", {"--bool", "1"}).error, 0) << device_.logs();
    ASSERT_EQ(::stat(device_.hostPath("/var/Users").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u) << std::oct << (st.st_mode & 07777);
}

} // namespace
} // namespace lockvaultd
