// The early-boot pass's choice of the boot session and what it sets up for that user.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "platform/sandbox/SandboxUserStateBuffer.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/lifecycle/SessionLifecycleFixture.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd::testing {
namespace {

namespace fs = std::filesystem;

class EarlyBootSession : public SessionLifecycleFixture {
protected:
    // The login window in front, one user 503 in the background, as before a switch.
    void SetUp() override {
        SessionLifecycleFixture::SetUp();
        user_ = newUser();
        ASSERT_EQ(user_, 503);
        (*findUsersessionByUID(kLVLoginWindowUID))[kQLVUserSessionForegroundKey] = true;
        writeOpaqueFiles();
    }

    static int32_t foregroundUID() { return findCurrentForegroundID(); }
    static std::vector<int32_t> lru() {
        auto& g = lv_user_session_globals();
        return g.lruTable ? *g.lruTable : std::vector<int32_t>{};
    }
    void touch(const std::string& devicePath) const { std::ofstream(hostPath(devicePath)) << "x"; }

    int32_t user_ = -1;
};

TEST_F(EarlyBootSession, NextSessionRecordChoosesTheBootSession) {
    struct Case {
        const char* name;
        std::optional<LVNextSessionRecord> next;
        int32_t bootUID;
        bool opaqueKept;
        int32_t previousOfLoginWindow; // what 502 holds after the boot
    };
    const Case cases[] = {
        {"a user with a record", LVNextSessionRecord{503, 502}, 503, true, -2},
        {"the login window", LVNextSessionRecord{502, 503}, 502, false, 503},
        {"a uid without a record", LVNextSessionRecord{509, 503}, 502, true, 503},
        {"no record at all", std::nullopt, 502, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each boot starts from the same two sessions on disk.
        writeOpaqueFiles();
        auto before = findUsersessionByUID(kLVLoginWindowUID);
        (*before)[kQLVUserSessionPreviousLoggedinIDKey] = -2;
        prepareBoot(c.next);

        EXPECT_TRUE(setupUserSessionEarlyBoot(env_.volumes));

        EXPECT_EQ(foregroundUID(), c.bootUID);
        EXPECT_EQ(lv_session_lifecycle_state().bootForegroundUID, c.bootUID);
        EXPECT_EQ(lv_session_lifecycle_state().nextSessionUID, -1);
        EXPECT_EQ(opaqueFilesExist(), c.opaqueKept);
        EXPECT_EQ(dict_get_int(*findUsersessionByUID(kLVLoginWindowUID),
                               kQLVUserSessionPreviousLoggedinIDKey),
                  c.previousOfLoginWindow);
        EXPECT_FALSE(findUsersessionByUID(user_)->count(kQLVUserSessionPreviousLoggedinIDKey));
        uint32_t word = 0;
        ASSERT_EQ(get_host_multiuser_flags(&word), 0u);
        EXPECT_EQ(word, kLVMultiUserModeBit | uint32_t(c.bootUID));
        EXPECT_EQ(homeRedirect(), homeOf(c.bootUID));
        auto sandbox = sandboxState(c.bootUID);
        EXPECT_EQ(sandbox["Items"], platform::Value(items({17, 18, 19, 20})));
        EXPECT_EQ(sandbox["BootedInto"], platform::Value(int64_t(1)));
        EXPECT_EQ(sandbox["HomeDir"], platform::Value(homeOf(c.bootUID)));
        EXPECT_EQ(sandbox["TmpDir"], platform::Value(homeOf(c.bootUID) + "/tmp"));
        if (c.bootUID != kLVLoginWindowUID) {
            ASSERT_FALSE(lru().empty());
            EXPECT_EQ(lru().back(), c.bootUID);
        }
        // The choice is on disk for the daemon that starts next.
        auto file = sessionFile();
        bool foregroundSaved = false;
        for (const auto& r : blobRecords(file))
            if (r.isDictionary() && dict_get_bool(r.asDictionary(), kQLVUserSessionForegroundKey))
                foregroundSaved = dict_get_int(r.asDictionary(), kQLVUserSessionIDKey) == c.bootUID;
        EXPECT_TRUE(foregroundSaved);
    }
}

TEST_F(EarlyBootSession, TheUserInFrontBeforeTheBootLeavesTheSandbox) {
    prepareBoot(LVNextSessionRecord{503, 502});
    ASSERT_TRUE(setupUserSessionEarlyBoot(env_.volumes));
    EXPECT_EQ(sandboxState(kLVLoginWindowUID)["Items"], platform::Value(items({16})));
    EXPECT_FALSE(sandboxState(kLVLoginWindowUID).count("HomeDir"));
}

TEST_F(EarlyBootSession, ASandboxThatRefusesTheHomeDoesNotStopTheBoot) {
    prepareBoot(LVNextSessionRecord{503, 502});
    ASSERT_TRUE(platform::simkernel::armFault(platform::sandbox::kBufferSendFault, EIO, 2).ok());
    EXPECT_TRUE(setupUserSessionEarlyBoot(env_.volumes));
    ASSERT_TRUE(platform::simkernel::armFault(platform::sandbox::kBufferSendFault, EIO, 0).ok());
    EXPECT_EQ(foregroundUID(), 503);
    EXPECT_TRUE(sandboxState(503).empty());
    EXPECT_TRUE(logged("Sandbox_set_homedir failed"));
}

TEST_F(EarlyBootSession, WithoutSessionsTheDeviceBootsSingleUser) {
    fs::create_directories(hostPath(kLVPlatformHome));
    touch(std::string(kLVPlatformHome) + "/marker");
    prepareBoot(LVNextSessionRecord{503, 502});
    ::unlink(hostPath(kLVUserSessionFile).c_str());
    EXPECT_FALSE(setupUserSessionEarlyBoot(env_.volumes));
    EXPECT_TRUE(lv_user_session_globals().userSessionTable.empty());
    EXPECT_TRUE(homeRedirect().empty());
    EXPECT_TRUE(opaqueFilesExist());
    EXPECT_TRUE(fs::exists(hostPath(kLVPlatformHome) + "/marker"));
}

TEST_F(EarlyBootSession, ThePlatformHomeIsMadeAfreshForTheBootUser) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& mobile, const std::string& old);
        bool markerMovedAside; // "mobile/marker" is now "OLDmobile/marker"
        bool oldKept;          // "OLDmobile/old" is still there
    };
    const Case cases[] = {
        {"a symbolic link",
         [](const std::string& mobile, const std::string&) {
             fs::create_directories(mobile + "-target");
             fs::create_symlink(mobile + "-target", mobile);
         },
         false, false},
        {"a directory, nothing set aside yet",
         [](const std::string& mobile, const std::string&) {
             fs::create_directories(mobile);
             std::ofstream(mobile + "/marker") << "x";
         },
         true, false},
        {"an empty directory, an older one set aside",
         [](const std::string& mobile, const std::string& old) {
             fs::create_directories(mobile);
             fs::create_directories(old);
             std::ofstream(old + "/old") << "x";
         },
         false, true},
    };
    const std::string mobile = hostPath(kLVPlatformHome);
    const std::string old = hostPath(kLVOldPlatformHome);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mobile);
        fs::remove_all(old);
        c.prepare(mobile, old);
        prepareBoot(LVNextSessionRecord{503, 502});

        ASSERT_TRUE(setupUserSessionEarlyBoot(env_.volumes));

        struct stat st {};
        ASSERT_EQ(::lstat(mobile.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0777u); // world-writable, as the platform lays it out
        EXPECT_EQ(st.st_uid, 503u);
        EXPECT_EQ(st.st_gid, 503u);
        EXPECT_TRUE(fs::is_empty(mobile));
        EXPECT_EQ(fs::exists(old + "/marker"), c.markerMovedAside);
        EXPECT_EQ(fs::exists(old + "/old"), c.oldKept);
    }
}

TEST_F(EarlyBootSession, DefaultPathsAndStaleHomesAreSettled) {
    const std::string managed = "/private/var/Managed Preferences/mobile";
    const std::string profiles = "/private/var/Wardlink/ProvisioningProfiles";
    fs::create_directories(hostPath(managed) + "/sub");
    touch(managed + "/sub/file");
    fs::create_directories(hostPath(kLVDeletedHomes) + "/euser_504/Library");
    prepareBoot(LVNextSessionRecord{503, 502});

    ASSERT_TRUE(setupUserSessionEarlyBoot(env_.volumes));

    for (const std::string& path : {managed, managed + "/sub", managed + "/sub/file", profiles}) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(::lstat(hostPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 503u);
    }
    struct stat made {};
    ASSERT_EQ(::stat(hostPath(profiles).c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0755u);
    EXPECT_EQ(made.st_gid, 503u);
    EXPECT_FALSE(fs::exists(hostPath(kLVDeletedHomes)));
}

TEST_F(EarlyBootSession, TheBootRefreshesTheLoginStampAndClearsSyncState) {
    auto user = findUsersessionByUID(user_);
    const platform::Date old(1000);
    (*user)[kQLVUserSessionLoginTimeStampKey] = old;
    (*user)[kLVUserSessionSyncBootstrapServicesKey] = platform::Array{platform::Value("svc")};
    (*user)[kQLVUserSessionDirtyKey] = true;
    AppendSyncBubbleSession(user_);
    prepareBoot(LVNextSessionRecord{503, 502});

    ASSERT_TRUE(setupUserSessionEarlyBoot(env_.volumes));

    user = findUsersessionByUID(user_);
    ASSERT_TRUE(user->count(kQLVUserSessionLoginTimeStampKey));
    EXPECT_GT(user->at(kQLVUserSessionLoginTimeStampKey).asDate(), old);
    EXPECT_FALSE(user->count(kLVUserSessionSyncBootstrapServicesKey));
    EXPECT_FALSE(dict_get_bool(*user, kQLVUserSessionDirtyKey));
    auto& bubbles = lv_user_session_globals().syncBubbleTable;
    EXPECT_TRUE(!bubbles || bubbles->empty());
}

TEST(BootTrace, SecondsComeFromTheBootArguments) {
    struct Case {
        const char* args;
        int32_t seconds;
    };
    const Case cases[] = {
        {"", 0},
        {"keybag_initlog collect_boot_trace=25 -v", 25},
        {"collect_boot_trace=", 0},
        {"collect_boot_trace=x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(lv_boot_trace_seconds(c.args), c.seconds);
    }
}

TEST_F(EarlyBootSession, TraceFilesTakeTheFirstFreeNumberUpToFourteen) {
    fs::create_directories(hostPath("/var/root"));
    EXPECT_EQ(lv_boot_trace_file("user503"), "/var/root/user503_001.trace");
    touch("/var/root/user503_001.trace");
    touch("/var/root/user503_003.trace");
    EXPECT_EQ(lv_boot_trace_file("user503"), "/var/root/user503_002.trace");
    for (int n = 1; n <= 14; ++n) {
        char name[64];
        std::snprintf(name, sizeof(name), "/var/root/user503_%03d.trace", n);
        touch(name);
    }
    EXPECT_EQ(lv_boot_trace_file("user503"), "");
    EXPECT_EQ(lv_boot_trace_file("Signinpane"), "/var/root/Signinpane_001.trace");
}

} // namespace
} // namespace lockvaultd::testing
