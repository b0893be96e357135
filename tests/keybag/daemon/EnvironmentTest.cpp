// The daemon's collaborators: its own environment is whole, and a gap stops the start-up
// instead of silently accepting.
#include "keybag/daemon/LVEnvironment.h"
#include "keybag/service/LVOperations.h"
#include "keybag/userswitch/RDServer.h"
#include "platform/dispatch/Queue.h"
#include "tests/keybag/support/KeybagEnvironment.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace lockvaultd::testing {

namespace {

RDServer::Environment serverEnvironment(const LVSyncBubbleEnvironment* bubbles) {
    RDServer::Environment env;
    env.queue = platform::dispatch::Queue::serial("com.velbin.test.environment");
    env.switchNow = [](const LVSessionRecord&, const std::optional<platform::Data>&) {
        return true;
    };
    env.writePreferences = [](const std::string&, const platform::Dictionary&) {};
    env.bubbles = bubbles;
    return env;
}

bool names(const std::vector<std::string>& missing, const std::string& name) {
    return std::find(missing.begin(), missing.end(), name) != missing.end();
}

} // namespace

TEST(LVEnvironmentTest, TheDaemonsEnvironmentIsWhole) {
    LVSyncBubbleEnvironment bubbles = standaloneBubbles();
    auto server = RDServer::create(serverEnvironment(&bubbles));
    EXPECT_TRUE(lv_missing_collaborators(lv_make_environment(server)).empty());
}

TEST(LVEnvironmentTest, EveryEmptyCollaboratorIsNamed) {
    struct Case {
        const char* name;
        void (*clear)(LVEnvironment&);
    };
    const Case cases[] = {
        {"volumes.isStratafsDevice", [](LVEnvironment& e) { e.volumes.isStratafsDevice = {}; }},
        {"volumes.refreshSpaceFigures",
         [](LVEnvironment& e) { e.volumes.refreshSpaceFigures = {}; }},
        {"syncBubble.anyBubblePopClients",
         [](LVEnvironment& e) { e.syncBubble.anyBubblePopClients = {}; }},
        {"syncBubble.setSandboxHomedir",
         [](LVEnvironment& e) { e.syncBubble.setSandboxHomedir = {}; }},
        {"syncBubble.unmountUserVolume",
         [](LVEnvironment& e) { e.syncBubble.unmountUserVolume = {}; }},
        {"switchToUser", [](LVEnvironment& e) { e.switchToUser = {}; }},
        {"userSwitchBlockingTasks", [](LVEnvironment& e) { e.userSwitchBlockingTasks = {}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LVEnvironment env = standaloneEnvironment();
        c.clear(env);
        auto missing = lv_missing_collaborators(env);
        EXPECT_EQ(missing.size(), 1u);
        EXPECT_TRUE(names(missing, c.name));
    }
}

TEST(LVEnvironmentDeathTest, AServerWithoutItsBubblesDoesNotStart) {
    EXPECT_DEATH(RDServer::create(serverEnvironment(nullptr)), "");
}

TEST(LVEnvironmentDeathTest, AnOperationWithoutItsEnvironmentStops) {
    LVCaller caller;
    EXPECT_DEATH(ops::switchBlockTasksInfoWithReply(caller, LVListReply("test", [](auto, auto) {})),
                 "without its environment");
}

} // namespace lockvaultd::testing
