// Preparing a switch, its last step, the login and logout stamps and the user limit.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/lifecycle/SessionLifecycleFixture.h"
#include "tests/keybag/support/KeybagEnvironment.h"

#include <vector>

namespace lockvaultd::testing {
namespace {

class SessionSwitch : public SessionLifecycleFixture {
protected:
    // The login window and user 503; `foreground` in front. Switches are caught before the
    // last step unless a test wants it.
    void SetUp() override {
        SessionLifecycleFixture::SetUp();
        ASSERT_EQ(newUser(), 503);
        setForeground(kLVLoginWindowUID);
        env_.switchToUser = [this](const LVSessionRecord& r) { handedOver_.push_back(r); };
    }

    static void setForeground(int32_t uid) {
        for (auto& r : lv_user_session_globals().userSessionTable)
            (*r)[kQLVUserSessionForegroundKey] =
                dict_get_int(*r, kQLVUserSessionIDKey) == uid;
        lv_note_foreground_change();
    }
    static platform::Dictionary request(int32_t uid) { return {{kQLVUserSessionIDKey, uid}}; }
    platform::Dictionary usbState() const {
        auto v = platform::readPropertyListFile(hostPath(kLVUSBControllerState));
        return v.ok() && v->isDictionary() ? v->asDictionary() : platform::Dictionary{};
    }

    std::vector<LVSessionRecord> handedOver_;
};

TEST_F(SessionSwitch, ASwitchCarriesItsOpaqueDataToTheServer) {
    ASSERT_TRUE(switchUserSession(env_.syncBubble, env_.switchToUser, request(503), platform::Data{9, 8, 7}));
    ASSERT_EQ(handedOver_.size(), 1u);
    EXPECT_EQ(dict_get_int(*handedOver_[0], kQLVUserSessionIDKey), 503);
    EXPECT_EQ(handedOver_[0]->at(kLVUserSwitchTaskOpqueDataKey),
              platform::Value(platform::Data{9, 8, 7}));

    ASSERT_TRUE(switchUserSession(env_.syncBubble, env_.switchToUser, request(503), std::nullopt));
    EXPECT_FALSE(findUsersessionByUID(503)->count(kLVUserSwitchTaskOpqueDataKey));
}

TEST_F(SessionSwitch, ASwitchToAnUnknownUserMakesItFirst) {
    ASSERT_TRUE(switchUserSession(env_.syncBubble, env_.switchToUser, {}, std::nullopt));
    ASSERT_EQ(handedOver_.size(), 1u);
    int32_t uid = dict_get_int(*handedOver_[0], kQLVUserSessionIDKey);
    EXPECT_EQ(uid, 504);
    EXPECT_EQ(findUsersessionByUID(uid), handedOver_[0]);
}

TEST_F(SessionSwitch, LogoutAndLoginStamps) {
    auto user = findUsersessionByUID(503);
    auto login = findUsersessionByUID(kLVLoginWindowUID);
    setForeground(503);
    (*user)[kQLVUserSessionLogoutEndTimeKey] = platform::Date(5);

    // A switch to the login window is the user's logout.
    ASSERT_TRUE(switchUserSession(env_.syncBubble, env_.switchToUser, request(kLVLoginWindowUID), std::nullopt));
    EXPECT_TRUE(user->count(kQLVUserSessionLogoutStartTimeKey));
    EXPECT_FALSE(user->count(kQLVUserSessionLogoutEndTimeKey));
    EXPECT_FALSE(login->count(kQLVUserSessionLogoutStartTimeKey));

    // Once the login window is up, its login ends the previous user's logout.
    setForeground(kLVLoginWindowUID);
    (*login)[kQLVUserSessionPreviousLoggedinIDKey] = 503;
    recordLoginCompleteTime();
    EXPECT_TRUE(user->count(kQLVUserSessionLogoutEndTimeKey));

    // A user's first login, then every later one.
    setForeground(503);
    recordLoginCompleteTime();
    ASSERT_TRUE(user->count(kQLVUserSessionFirstLoginEndTimeKey));
    EXPECT_FALSE(user->count(kQLVUserSessionCachedLoginEndTimeKey));
    recordLoginCompleteTime();
    EXPECT_TRUE(user->count(kQLVUserSessionCachedLoginEndTimeKey));
}

TEST_F(SessionSwitch, StampsReadThePlatformClock) {
    auto clock = platform::Clock::installManual();
    const auto logout = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    clock->setWallNow(logout);
    auto user = findUsersessionByUID(503);
    setForeground(503);
    recordLogoutStartTime();
    EXPECT_EQ(user->at(kQLVUserSessionLogoutStartTimeKey),
              platform::Value(platform::Date::fromSystemClock(logout)));

    const auto login = logout + std::chrono::seconds(90);
    clock->setWallNow(login);
    recordLoginCompleteTime();
    EXPECT_EQ(user->at(kQLVUserSessionFirstLoginEndTimeKey),
              platform::Value(platform::Date::fromSystemClock(login)));
}

TEST_F(SessionSwitch, TheSigninPaneSwitchHandsOverTheLoginWindow) {
    setForeground(503);
    EXPECT_EQ(userSessionSwitchToSigninPane(env_.switchToUser), 0);
    ASSERT_EQ(handedOver_.size(), 1u);
    EXPECT_EQ(dict_get_int(*handedOver_[0], kQLVUserSessionIDKey), kLVLoginWindowUID);
    // Unlike a switch by request, it stamps nothing.
    EXPECT_FALSE(findUsersessionByUID(503)->count(kQLVUserSessionLogoutStartTimeKey));
}

TEST_F(SessionSwitch, SwitchNowWritesTheNextSessionAndLeavesTheBus) {
    env_.switchToUser = switchNowDirectly();
    ASSERT_TRUE(switchUserSession(env_.syncBubble, env_.switchToUser, request(503), platform::Data{1, 2}));

    auto next = readNextSessionRecord();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nextUID, 503);
    EXPECT_EQ(next->foregroundUID, kLVLoginWindowUID);
    EXPECT_EQ(lv_session_lifecycle_state().nextSessionUID, 503);
    auto file = load_binary_dict(kLVNextSessionFile);
    ASSERT_TRUE(file);
    const platform::Data* blob = dict_get_data(*file, kLVBlobFileBlobKey);
    ASSERT_NE(blob, nullptr);
    EXPECT_LE(blob->size(), kLVNextSessionWrappedCapacity);
    EXPECT_EQ(dict_get_int(*file, kLVBlobFileLengthKey), int32_t(blob->size()));
    EXPECT_EQ(deCryptOpaqueStuff(kLVNextSessionOpaqueFile), (platform::Data{1, 2}));
    EXPECT_EQ(usbState()["ForceOffBus"], platform::Value(int64_t(1)));
    // No service manager runs here: the request is made and its failure logged.
    EXPECT_TRUE(logged("Starting USERSPACE REBOOT"));
    EXPECT_TRUE(logged("reboot2 returned"));
}

TEST_F(SessionSwitch, SwitchNowThatCannotWrapDoesNotReboot) {
    env_.switchToUser = switchNowDirectly();
    ASSERT_TRUE(platform::simkernel::failNextCall(10, kJPKBadArgument).ok());
    EXPECT_FALSE(USRSwitchNow(findUsersessionByUID(503), std::nullopt));
    EXPECT_FALSE(fileExists(kLVNextSessionFile));
    EXPECT_TRUE(usbState().empty());
    EXPECT_TRUE(logged("Save next switch session failed"));
    EXPECT_FALSE(logged("Starting USERSPACE REBOOT"));
}

TEST_F(SessionSwitch, UserLimit) {
    ASSERT_EQ(lv_user_session_globals().maxUsers, 10);
    struct Case {
        int32_t count;
        int32_t result;
        int32_t maxAfter;
    };
    // In order: each row starts where the one before left the maximum.
    const Case cases[] = {
        {-1, 10, 10}, {0, -1, 10}, {-5, -1, 10}, {11, -1, 10},
        {10, 10, 10}, {3, 3, 3},   {5, -1, 3},   {-1, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(limitNumberofUserSession(c.count), c.result);
        EXPECT_EQ(lv_user_session_globals().maxUsers, c.maxAfter);
        EXPECT_EQ(dict_get_int(sessionFile(), kLVSessionFileMaxUserKey), c.maxAfter);
    }
}

TEST_F(SessionSwitch, BackgroundNetworkGoesToTheKernel) {
    EXPECT_TRUE(setupBackgroundNetworkInteface(3));
    int32_t value = 0;
    size_t length = sizeof(value);
    ASSERT_EQ(platform::simkernel::sysctlByName("net.inet.tcp.recvbg", &value, &length, nullptr, 0),
              0);
    EXPECT_EQ(value, 3);
}

} // namespace
} // namespace lockvaultd::testing
