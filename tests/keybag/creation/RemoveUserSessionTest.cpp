#include "keybag/creation/LVSessionCreation.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/FileFlags.h"
#include "platform/keychain/KeychainTransfer.h"
#include "tests/keybag/creation/SessionCreationFixture.h"

#include <fstream>

namespace lockvaultd::testing {
namespace {

// The login window, 503 in front and 504 in the background, both made with volumes.
class RemoveUserSessionTest : public SessionCreationFixture {
protected:
    void SetUp() override {
        SessionCreationFixture::SetUp();
        front_ = loadNewUser();
        background_ = loadNewUser();
        ASSERT_NE(front_, nullptr);
        ASSERT_NE(background_, nullptr);
        (*front_)[kQLVUserSessionForegroundKey] = true;
        AppendLRUSession(504);
        userChangedPosted();
    }
    bool hasPasswdEntry(int32_t uid) const {
        bool found = false;
        lv_queues().lookup->sync([&] { found = lookup_passwdentry_byUID(uid) != nullptr; });
        return found;
    }

    LVSessionRecord front_;
    LVSessionRecord background_;
};

TEST_F(RemoveUserSessionTest, ABackgroundUserGoesWithItsVolumeHomeAndKeybag) {
    std::string home = homeOf(background_);
    ASSERT_EQ(userVolumes().size(), 2u);
    ASSERT_TRUE(removeUserSessionInternal(env_.syncBubble, background_));
    EXPECT_EQ(findUsersessionByUID(504), nullptr);
    EXPECT_EQ(userVolumes(), std::vector<std::string>{"disk0s1s3"}) << "504's volume is deleted";
    EXPECT_FALSE(stateOf(home).exists);
    EXPECT_FALSE(userBagHasEntry(504));
    EXPECT_TRUE(userBagHasEntry(503));
    EXPECT_FALSE(hasPasswdEntry(504));
    EXPECT_FALSE(lv_user_session_globals().lruTable->size());
    EXPECT_EQ(blobRecords(sessionFile()).size(), 2u);
    EXPECT_TRUE(userChangedPosted());
    auto calls = platform::keychain::recordedCalls();
    ASSERT_FALSE(calls.empty());
    const platform::Dictionary& last = calls.back().asDictionary();
    EXPECT_EQ(last.at(platform::keychain::kFunctionKey).asString(),
              platform::keychain::kSyncDeleteUserViews);
    EXPECT_EQ(last.at(platform::keychain::kUidKey).asInt(), 504);
    int32_t handle = 0;
    EXPECT_NE(jpk_get_bag_handle(-504, &handle), 0u) << "the key store no longer holds its bag";
    EXPECT_EQ(jpk_get_bag_handle(-503, &handle), 0u);
}

TEST_F(RemoveUserSessionTest, AHomeThatCannotBeRemovedIsMovedAsideForTheNextBoot) {
    std::string home = homeOf(background_);
    std::string stuck = platform::DevicePath(home + "/Media/stuck");
    std::ofstream(stuck) << "x";
    ASSERT_EQ(platform::fs::lchflags(stuck.c_str(), platform::fs::kUFImmutable), 0);
    ASSERT_TRUE(removeUserSessionInternal(env_.syncBubble, background_));
    EXPECT_FALSE(stateOf(home).exists);
    EXPECT_TRUE(stateOf("/private/var/DELETED/euser_504/Media/stuck").exists);
    EXPECT_EQ(stateOf("/private/var/DELETED").mode, 0700u);
}

TEST_F(RemoveUserSessionTest, TheLoginWindowAndTheForegroundUserStay) {
    for (int32_t uid : {kLVLoginWindowUID, 503}) {
        SCOPED_TRACE(uid);
        EXPECT_FALSE(removeUserSession(env_.syncBubble, {{kQLVUserSessionIDKey, uid}}));
        EXPECT_NE(findUsersessionByUID(uid), nullptr);
        EXPECT_TRUE(userBagHasEntry(uid));
    }
    EXPECT_EQ(userVolumes().size(), 2u);
    EXPECT_FALSE(userChangedPosted());
    EXPECT_FALSE(removeUserSession(env_.syncBubble, {{kQLVUserSessionIDKey, 777}})) << "no such user";
}

} // namespace
} // namespace lockvaultd::testing
