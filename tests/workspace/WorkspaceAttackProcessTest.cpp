// Unprivileged local processes against the running registry: idle connections, observers
// and callers that never read, large and unfinished frames, an exec in the middle of an
// install and a link planted in an app's own container. The installer is still served, the
// daemon's memory stays bounded, and root follows no link.
#include "tests/workspace/WorkspaceProcessFixture.h"

#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <memory>

namespace workspacetest {
namespace {

using namespace std::chrono_literals;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;

class WorkspaceAttackProcessTest : public WorkspaceProcessFixture {
protected:
    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv, const std::string& out) {
        auto started = testsupport::Process::start(
            {std::move(argv), testsupport::environmentWith({"VELBIN_ROOT=" + device.root()}), out, {}});
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }
    std::string socketPath() const { return host("/private/var/run/tube/") + ws::kWorkspaceServiceName; }

    testsupport::TempDir dir{"workspace-attacks"};
};

TEST_F(WorkspaceAttackProcessTest, FloodsStalledObserversAndBadFramesNeitherStallNorGrowIt) {
    ASSERT_FALSE(knowledgeUUID().empty());
    const pid_t daemon = device.servicePid(ws::kWorkspaceServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames = testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    const std::string flooder = testsupport::builtProgram("tests/workspace/clients/workspace_flood_client");
    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker({idle, "--uid", "65534", ws::kWorkspaceServiceName, "hold", "40"}, dir.file("hold")));
    attackers.push_back(attacker({flooder, "--uid", "65533", ws::kWorkspaceServiceName, "flood", "4", "2000",
                                  "selector=knowledgeWithReply:"},
                                 dir.file("flood")));
    // Observers that never read what they are told.
    attackers.push_back(attacker({idle, "--uid", "65532", ws::kWorkspaceServiceName, "flood", "4", "1",
                                  "selector=observeWithReply:"},
                                 dir.file("observers")));
    attackers.push_back(attacker({frames, socketPath(), "data", "4", "8000000"}, dir.file("data")));
    attackers.push_back(attacker({frames, socketPath(), "partial", "4", "4000000"}, dir.file("partial")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::readText(dir.file("flood")).find("flooding") != std::string::npos &&
                   testsupport::readText(dir.file("observers")).find("flooding") != std::string::npos &&
                   testsupport::readText(dir.file("data")).find("sent") != std::string::npos &&
                   testsupport::readText(dir.file("partial")).find("sent") != std::string::npos;
        },
        20s));

    auto reply = ask(kInstaller, {"install", makeItem({})});
    EXPECT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
    EXPECT_EQ(device.servicePid(ws::kWorkspaceServiceLabel), daemon);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(daemon, "VmRSS"), before + 64 * 1024) << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

TEST_F(WorkspaceAttackProcessTest, AnExecMidInstallLeavesTheRegistryServing) {
    const std::string first = makeItem({}, "first");
    auto gone = ask(kInstaller, {"exec-mid-install", first});
    EXPECT_EQ(gone.count("failed"), 1u) << "the exec'd program prints nothing";
    // The install ran to its end or failed whole; the next one is served either way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stagingRootEmpty(); }, 20s));
    auto reply = ask(kInstaller, {"install", makeItem({}, "second")});
    EXPECT_TRUE(ok(reply)) << platform::Value(reply).description();
    EXPECT_FALSE(record("com.example.watchapp").empty());
}

// The app owns its data container: a link it plants there is removed as a link when its
// user data goes, never followed by the superuser.
TEST_F(WorkspaceAttackProcessTest, ALinkPlantedInTheAppsContainerIsNotFollowed) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    Dictionary app = record("com.example.watchapp");
    const std::string data = platform::getOr<std::string>(app, rec::dataContainerURL, "");
    const std::string victimDir = host("/private/var/root/victim");
    writeFile(victimDir + "/keep.txt", "untouched");
    ASSERT_EQ(::symlink(victimDir.c_str(), (data + "/Documents/escape").c_str()), 0);
    ASSERT_EQ(::symlink((victimDir + "/keep.txt").c_str(), (data + "/Library/file-link").c_str()), 0);

    auto dataOnly = ask(kInstaller, {"uninstall", "com.example.watchapp",
                                     options({{ws::RNUninstallUserDataOnly, true}})});
    EXPECT_TRUE(ok(dataOnly)) << platform::Value(dataOnly).description();
    EXPECT_EQ(testsupport::readText(victimDir + "/keep.txt"), "untouched");
    EXPECT_FALSE(fs::exists(fs::symlink_status(data + "/Documents/escape")));
}

} // namespace
} // namespace workspacetest
