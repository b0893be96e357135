#include "keybag/creation/LVSessionCreation.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/volumes/LVUserVolume.h"
#include "tests/keybag/creation/SessionCreationFixture.h"

namespace lockvaultd::testing {
namespace {

using LoadUserSessionTest = SessionCreationFixture;

constexpr const char* kLayoutRows[] = {
    "/tmp",
    "/Applications",
    "/Library",
    "/Library/AddressBook",
    "/Library/Application Support",
    "/Library/Caches",
    "/Library/Cookies",
    "/Library/Keyboard",
    "/Library/Logs",
    "/Library/Logs/CrashReporter",
    "/Library/Logs/CrashReporter/DiagnosticLogs",
    "/Library/Preferences",
    "/Library/Kestrio",
    "/Library/Pinlinks",
    "/Library/WebEngine",
    "/Media",
    "/Media/Downloads",
    "/Media/DCIM",
    "/Media/Photos",
};

TEST_F(LoadUserSessionTest, ANewUserGetsAVolumeAHomeAKeybagAndALookupEntry) {
    int code = -1;
    auto r = loadNewUser(&code);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dict_get_int(*r, kQLVUserSessionIDKey), 503);
    EXPECT_EQ(*dict_get_string(*r, kQLVUserSessionShortNameKey), "euser2");
    EXPECT_TRUE(dict_get_bool(*r, kLVUserSessionFileSystemSetKey));
    EXPECT_EQ(dict_get_int(*r, kQLVUserSessionRequiresPasscodeKey), 60);

    EXPECT_TRUE(userBagHasEntry(503));
    bool newfs = false;
    for (const auto& run : toolRuns())
        newfs |= run.find("newfs_stratafs -v ") == 0 &&
                 run.find(" -s 734003200 -P -A /dev/disk0s1") != std::string::npos;
    EXPECT_TRUE(newfs) << "a volume of 700 MB";
    EXPECT_EQ(userVolumes(), std::vector<std::string>{"disk0s1s3"});
    EXPECT_EQ(isStratafsUserVolumeMounted(*r, nullptr), 1);

    std::string home = homeOf(r);
    EXPECT_EQ(home.rfind("/private/var/Users/", 0), 0u);
    for (const char* row : kLayoutRows) {
        SCOPED_TRACE(row);
        auto state = stateOf(home + row);
        EXPECT_TRUE(state.exists);
        EXPECT_EQ(state.uid, 503u);
    }

    EXPECT_EQ(lookup({{"reqtype", "grouplist"}, {"query", "euser2"}}),
              (platform::Dictionary{{"grouplist", platform::Array{int64_t(503), int64_t(299)}}}));
    EXPECT_EQ(blobRecords(sessionFile()).size(), 2u);
    EXPECT_TRUE(userChangedPosted());
}

TEST_F(LoadUserSessionTest, AnExistingUserIsUnlockedWithItsPasscode) {
    ASSERT_NE(loadNewUser(), nullptr);
    userChangedPosted();
    int code = -1;
    auto again = loadExisting(503, "1234", &code);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(again, findUsersessionByUID(503)) << "the record of the table";
    EXPECT_EQ(lv_user_session_globals().sessionCount(), 2);
    EXPECT_FALSE(userChangedPosted()) << "a found record is not announced";
}

TEST_F(LoadUserSessionTest, AWrongPasscodeFailsTheLoadAndUnmountsTheVolume) {
    auto r = loadNewUser();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(isStratafsUserVolumeMounted(*r, nullptr), 1);
    int code = 0;
    EXPECT_EQ(loadExisting(503, "0000", &code), nullptr);
    EXPECT_NE(code, 0);
    EXPECT_EQ(isStratafsUserVolumeMounted(*r, nullptr), 0);
    EXPECT_NE(findUsersessionByUID(503), nullptr) << "the record stays";
}

TEST_F(LoadUserSessionTest, ADisabledUserIsRefused) {
    auto r = loadNewUser();
    ASSERT_NE(r, nullptr);
    (*r)[kQLVUserSessionDisabledKey] = true;
    int code = 0;
    EXPECT_EQ(loadExisting(503, "1234", &code), nullptr);
    EXPECT_EQ(code, kLVSessionDisabledOrNoSlot);
}

TEST_F(LoadUserSessionTest, TheRequestNamesTheUserOnlyWhenItsOptionsSaySo) {
    struct Case {
        const char* name;
        platform::Dictionary request;
        bool keepsNameAndUUID;
    };
    const Case cases[] = {
        {"no option word",
         {{kQLVUserSessionNameKey, "Alice"},
          {kQLVUserSessionUUIDKey, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}},
         true},
        {"options 0",
         {{kLVConfigStateKey, 0},
          {kQLVUserSessionNameKey, "Bob"},
          {kQLVUserSessionUUIDKey, "0B0B0B0B-C36C-495A-93FC-0C247A3E6E5F"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        auto r = loadUserSession(env_.syncBubble, c.request, nullptr, 0, &code);
        ASSERT_NE(r, nullptr);
        std::string name = *dict_get_string(*r, kQLVUserSessionNameKey);
        std::string made = *dict_get_string(*r, kQLVUserSessionUUIDKey);
        std::string asked = *dict_get_string(c.request, kQLVUserSessionUUIDKey);
        if (c.keepsNameAndUUID) {
            EXPECT_EQ(name, *dict_get_string(c.request, kQLVUserSessionNameKey));
            EXPECT_EQ(made, asked);
        } else {
            EXPECT_EQ(name, *dict_get_string(*r, kQLVUserSessionShortNameKey));
            EXPECT_NE(made, asked);
        }
    }
}

class SlotTest : public SessionCreationFixture {
protected:
    void SetUp() override {
        SessionCreationFixture::SetUp();
        ASSERT_NE(loadNewUser(), nullptr); // 503
        ASSERT_NE(loadNewUser(), nullptr); // 504
        AppendLRUSession(503);
        AppendLRUSession(504);
    }
};

TEST_F(SlotTest, AFullDeviceMakesRoomByRemovingTheFirstCleanUser) {
    lv_user_session_globals().maxUsers = 2;
    (*findUsersessionByUID(503))[kQLVUserSessionDirtyKey] = true;
    int code = -1;
    auto r = loadNewUser(&code);
    ASSERT_NE(r, nullptr) << code;
    EXPECT_EQ(dict_get_int(*r, kQLVUserSessionIDKey), 504) << "504 was removed, its uid is free";
    EXPECT_NE(findUsersessionByUID(503), nullptr);
    EXPECT_EQ(lv_user_session_globals().sessionCount(), 3);
}

TEST_F(SlotTest, NoNewUserWithoutAFreeSlot) {
    struct Case {
        const char* name;
        int32_t maxUsers;
        bool allDirty;
    };
    const Case cases[] = {
        {"every listed user is dirty", 2, true},
        // The maximum was lowered below the count: one removal is not enough.
        {"more users than the maximum", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_user_session_globals().maxUsers = c.maxUsers;
        for (int32_t uid : {503, 504})
            if (auto r = findUsersessionByUID(uid))
                (*r)[kQLVUserSessionDirtyKey] = c.allDirty;
        int code = 0;
        EXPECT_EQ(loadNewUser(&code), nullptr);
        EXPECT_EQ(code, kLVSessionDisabledOrNoSlot);
        EXPECT_EQ(findUsersessionByUID(505), nullptr);
    }
}

} // namespace
} // namespace lockvaultd::testing
