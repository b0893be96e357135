// The daemon starts a waiting user's bubble by itself after start-up, and keeps the users
// waiting for one in its session file.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/PropertyList.h"
#include "platform/sandbox/SandboxUserStateBuffer.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

using testing::KeybagCaller;

class SyncBubbleProcessTest : public testing::LockvaultdProcessFixture {
protected:
    void SetUp() override {
        // The service manager records the personas the daemon asks for.
        auto started = device_.device().startServiceManager();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }
    void TearDown() override {
        device_.stopDaemon();
        if (HasFailure())
            std::cerr << device_.logs();
    }

    platform::Result<platform::svcmgr::ControlClient> control() {
        return device_.device().control();
    }
    platform::Array personas() {
        auto c = control();
        auto records = c.ok() ? c->records() : platform::Result<platform::Dictionary>(platform::Dictionary{});
        if (!records.ok() || !records->count(platform::svcmgr::protocol::kPersonasKey))
            return {};
        return records->at(platform::svcmgr::protocol::kPersonasKey).asArray();
    }
    static platform::Value persona(const char* op, int64_t uid) {
        return platform::Dictionary{{platform::svcmgr::protocol::kOpKey, op},
                                    {platform::svcmgr::protocol::kUidKey, uid}};
    }

    // Sessions as the daemon saved them: 503 in front, 504 in the background.
    void writeSessions(std::vector<int32_t> waiting) {
        lv_reset_user_session_globals();
        for (int32_t uid : {503, 504}) {
            auto record = std::make_shared<platform::Dictionary>(platform::Dictionary{
                {kQLVUserSessionIDKey, uid},
                {kQLVUserSessionGroupIDKey, uid},
                {kQLVUserSessionShortNameKey, shortNameForUID(uid)},
                {kQLVUserSessionHomeDirKey, "/private/var/Users/" + shortNameForUID(uid)},
                {kQLVUserSessionForegroundKey, uid == 503}});
            AddSessionToTable(record, false);
        }
        for (int32_t uid : waiting)
            AppendSyncBubbleSession(uid);
        ASSERT_TRUE(SaveAllUserSessions());
        lv_reset_user_session_globals();
    }

    void boot(const std::string& bootArgs) {
        ASSERT_TRUE(platform::simkernel::setBootArguments(bootArgs).ok());
        serve();
    }

    std::vector<int32_t> savedBubbleTable() const {
        auto file = platform::readPropertyListFile(device_.hostPath(kLVUserSessionFile));
        const platform::Value* blob = file.ok() ? file->find(kLVSessionFileSyncBlobKey) : nullptr;
        if (!blob || !blob->isData())
            return {};
        auto uids = platform::readPropertyList(blob->asData());
        std::vector<int32_t> table;
        if (uids.ok() && uids->isArray())
            for (const auto& uid : uids->asArray())
                table.push_back(int32_t(uid.asInt()));
        return table;
    }
};

TEST_F(SyncBubbleProcessTest, TheAutoloadStartsTheWaitingUsersBubble) {
    writeSessions({504});
    boot("bubblelaunch_delay=0");

    ASSERT_TRUE(testsupport::waitUntil([this] { return !personas().empty(); }));
    EXPECT_EQ(personas(), (platform::Array{persona("create", 504)}));
    auto home = platform::sandbox::userHomeState(504);
    EXPECT_EQ(home["BootedInto"], platform::Value(0));
    EXPECT_EQ(home["HomeDir"], platform::Value("/private/var/Users/euser3"));
    auto current = testing::callKeybagService(device_.root(), KeybagCaller::Sessions,
                                              "currentSyncBubbleIDwithReply:");
    ASSERT_TRUE(current.answered) << current.output;
    EXPECT_EQ(current.values, (platform::Array{504}));

    auto stop = testing::callKeybagService(device_.root(), KeybagCaller::Sessions,
                                           "stoptUserSyncBubble:withReply:", {"--int", "504"});
    ASSERT_TRUE(stop.answered) << stop.output;
    EXPECT_EQ(stop.error, 0);
    EXPECT_EQ(personas(), (platform::Array{persona("create", 504), persona("destroy", 504)}));
}

TEST_F(SyncBubbleProcessTest, StopAutoBubbleLaunchStartsNoBubble) {
    writeSessions({504});
    boot("bubblelaunch_delay=0 stop_auto_bubblelaunch");
    ASSERT_TRUE(testsupport::waitUntil([this] {
        return device_.daemonOutput().find("BOOTARGS SET TO STOP AUTO BUBBLE LOADS") !=
               std::string::npos;
    }));
    EXPECT_TRUE(personas().empty());
}

TEST_F(SyncBubbleProcessTest, ARegisteredServiceKeepsTheUserInTheSavedTableAcrossASwitch) {
    writeSessions({});
    boot("bubblelaunch_delay=0");
    auto add = testing::callKeybagService(device_.root(), KeybagCaller::Sessions,
                                          "addSyncServiceSource:toUserSession:withReply:",
                                          {"--string", "com.velbin.mail", "--int", "503"});
    ASSERT_TRUE(add.answered) << add.output;
    EXPECT_EQ(add.error, 0);
    EXPECT_EQ(savedBubbleTable(), std::vector<int32_t>{503});

    auto sw = testing::callKeybagService(device_.root(), KeybagCaller::Sessions,
                                         "switchToUserSession:withOpaqueData:reply:",
                               {"--dict-xml",
                                "<plist version=\"1.0\"><dict><key>QLVUserSessionID</key>"
                                "<integer>504</integer></dict></plist>",
                                          "--null"});
    ASSERT_TRUE(sw.answered) << sw.output;
    EXPECT_EQ(sw.error, 0);
    // The switch ends in a userspace reboot: the service manager ends what it runs and
    // leaves, and the harness boots the root (the daemon started by hand ends first).
    device_.stopDaemon();
    auto booted = device_.device().bootAfterUserspaceReboot();
    ASSERT_TRUE(booted.ok()) << booted.error().description();
    EXPECT_EQ(savedBubbleTable(), std::vector<int32_t>{503});
}

} // namespace
} // namespace lockvaultd
