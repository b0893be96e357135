#include "keybag/sessions/LVUserSessionTable.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"
#include "tests/keybag/userswitch/SwitchClientRunner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

using testing::SwitchCaller;
using testing::SwitchClientRun;

class UserSwitchProcessTest : public testing::LockvaultdProcessFixture {
protected:
    std::string run(SwitchCaller caller, const std::vector<std::string>& script) {
        SwitchClientRun client(device_.root(), caller, script);
        int status = client.finish();
        EXPECT_EQ(status, 0) << client.output() << device_.logs();
        return client.output();
    }
};

TEST_F(UserSwitchProcessTest, CallsAreCheckedAgainstTheCallersPidAndEntitlements) {
    struct Case {
        const char* name;
        SwitchCaller caller;
        std::vector<std::string> script;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"entitled",
         SwitchCaller::All,
         {"register@other", "register", "add-task", "T1", "add-task", "T2", "remove-task", "T1",
          "add-task@other", "T3", "tasks", "quota", "bubblepop", "wait", "bubbleDidPop"},
         {"register: 1", "register: 0", "add-task: 1", "tasks: 1", "quota: 45", "bubblepop: 0",
          "event: bubbleDidPop"}},
        {"no entitlements",
         SwitchCaller::None,
         {"critical", "bubblepop", "terminate", "sync", "com.velbin.x", "switch", "503"},
         {"critical: 0", "bubblepop: 1", "terminate: 1", "sync: 1", "switch: 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = run(c.caller, c.script);
        for (const std::string& line : c.lines)
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << " in\n" << out;
    }
}

TEST_F(UserSwitchProcessTest, ABubblePopAsksTheBubbleDaemonToEndTheBubble) {
    SwitchClientRun bubble(device_.root(), SwitchCaller::BubbleDaemon,
                           {"--bubble-daemon", "fetch-services", "501", "wait", "bubbleShouldPop"});
    ASSERT_TRUE(bubble.waitForOutput("fetch-services: ")) << bubble.output() << device_.logs();
    std::string popper = run(SwitchCaller::All, {"bubblepop"});
    EXPECT_NE(popper.find("bubblepop: 0\n"), std::string::npos) << popper;
    EXPECT_EQ(popper.find("event: bubbleDidPop"), std::string::npos)
        << "the daemon is asked instead";
    EXPECT_EQ(bubble.finish(), 0) << bubble.output() << device_.logs();
    EXPECT_NE(bubble.output().find("event: bubbleShouldPop"), std::string::npos) << bubble.output();
    EXPECT_NE(device_.daemonLog().find("IN bubbleShouldPop: RDClient"), std::string::npos)
        << device_.daemonLog();
}

// The stakeholder's task holds the switch to the login window: a registration meanwhile is
// refused, and USRSwitchNow runs only once the task is gone.
TEST_F(UserSwitchProcessTest, ABlockingTaskHoldsTheSwitchUntilItIsRemoved) {
    std::string out = run(SwitchCaller::All, {"register", "add-task", "T1", "switch-login", "wait",
                                              "willSwitchToUser", "register", "remove-task", "T1"});
    EXPECT_NE(out.find("switch-login: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("register: 16\n"), std::string::npos) << out;
    std::string log = device_.daemonLog();
    size_t removed = log.find("remove BlockSwitch Task checking");
    size_t switched = log.find("calling USR");
    ASSERT_NE(removed, std::string::npos) << log;
    ASSERT_NE(switched, std::string::npos) << log;
    EXPECT_LT(removed, switched) << "the switch waited for the task";
    EXPECT_NE(log.find("Starting USERSPACE REBOOT"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(device_.hostPath(kLVNextSessionFile)));
}

TEST_F(UserSwitchProcessTest, TheKeybagServiceListsTheBlockingTasksHeld) {
    SwitchClientRun holder(device_.root(), SwitchCaller::None,
                           {"add-task", "T1", "add-task", "T2", "tasks", "wait", "never"});
    ASSERT_TRUE(holder.waitForOutput("tasks: 2")) << holder.output() << device_.logs();
    testing::KeybagReply reply = testing::callKeybagService(
        device_.root(), testing::KeybagCaller::Sessions, "switchBlockTasksInfoWithReply:");
    ASSERT_TRUE(reply.answered) << reply.output;
    EXPECT_EQ(reply.error, 0);
    ASSERT_EQ(reply.values.size(), 1u);
    ASSERT_TRUE(reply.values[0].isArray()) << reply.output;
    ASSERT_EQ(reply.values[0].count(), 2u);
    const platform::Value* uuid = reply.values[0].asArray()[1].find("UserSwitchTaskUUID");
    EXPECT_EQ(uuid ? uuid->asString() : "", "T2");
}

} // namespace
} // namespace lockvaultd
