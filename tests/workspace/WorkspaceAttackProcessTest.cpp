// Unprivileged local processes against the running registry: idle connections, observers
// and callers that never read, large and unfinished frames, an exec in the middle of an
// install and a link planted in an app's own container. The installer is still served, the
// daemon's memory stays bounded, and root follows no link.
#include "platform/foundation/PropertyList.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/ResidentMemoryBound.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/workspace/WorkspaceProcessFixture.h"

#include <algorithm>
#include <chrono>

namespace workspacetest {
namespace {

using namespace std::chrono_literals;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;

class WorkspaceAttackProcessTest : public WorkspaceProcessFixture {
protected:
    std::string socketPath() const {
        return host("/private/var/run/tube/") + ws::kWorkspaceServiceName;
    }

    testsupport::TempDir dir{"workspace-attacks"};
};

TEST_F(WorkspaceAttackProcessTest, FloodsStalledObserversAndBadFramesNeitherStallNorGrowIt) {
    ASSERT_FALSE(knowledgeUUID().empty());
    const pid_t daemon = device.servicePid(ws::kWorkspaceServiceLabel);
    ASSERT_GT(daemon, 0);
    const testsupport::ResidentMemoryBound memory(daemon);

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames =
        testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    const std::string flooder =
        testsupport::builtProgram("tests/workspace/clients/workspace_flood_client");
    testsupport::AttackerSet attackers(device, "workspace-attackers");
    attackers.start("hold", {idle, "--uid", "65534", ws::kWorkspaceServiceName, "hold", "40"});
    attackers.start("flood", {flooder, "--uid", "65533", ws::kWorkspaceServiceName, "flood", "4",
                              "2000", "selector=knowledgeWithReply:"});
    // Observers that never read what they are told.
    attackers.start("observers", {idle, "--uid", "65532", ws::kWorkspaceServiceName, "flood", "4",
                                  "1", "selector=observeWithReply:"});
    attackers.start("data", {frames, socketPath(), "data", "4", "8000000"});
    attackers.start("partial", {frames, socketPath(), "partial", "4", "4000000"});
    ASSERT_TRUE(attackers.ready(
        {{"flood", "flooding"}, {"observers", "flooding"}, {"data", "sent"}, {"partial", "sent"}},
        20s));

    auto reply = ask(kInstaller, {"install", makeItem({})});
    EXPECT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
    EXPECT_EQ(device.servicePid(ws::kWorkspaceServiceLabel), daemon);
    EXPECT_TRUE(memory.held());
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
    ASSERT_EQ(::symlink((victimDir + "/keep.txt").c_str(), (data + "/Library/file-link").c_str()),
              0);

    auto dataOnly = ask(kInstaller, {"uninstall", "com.example.watchapp",
                                     options({{ws::RNUninstallUserDataOnly, true}})});
    EXPECT_TRUE(ok(dataOnly)) << platform::Value(dataOnly).description();
    EXPECT_EQ(testsupport::readText(victimDir + "/keep.txt"), "untouched");
    EXPECT_FALSE(fs::exists(fs::symlink_status(data + "/Documents/escape")));
}

// The URLs the store keeps, as saved.
std::vector<std::string> openedURLs(const std::string& store) {
    auto read = platform::readPropertyListFile(store);
    std::vector<std::string> urls;
    if (!read || !read->isDictionary())
        return urls;
    for (const Value& entry : platform::getOr<Array>(read->asDictionary(), "OpenedURLs", Array{}))
        if (entry.isDictionary())
            urls.push_back(platform::getOr<std::string>(entry.asDictionary(), "URL", ""));
    return urls;
}

// Anyone may ask the registry to open a URL. One the store cannot hold is refused at the
// connection, and the store goes on saving: the next install is kept.
TEST_F(WorkspaceAttackProcessTest, AURLThatIsNotUTF8LeavesTheStoreSaving) {
    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    auto sent =
        device.run(idle, {"--uid", "65534", ws::kWorkspaceServiceName, "invoke",
                          "openURL:withOptions:reply:", "https://example.com/caf%E9", "none"});
    EXPECT_EQ(sent.out, "closed\n") << sent.out << sent.err;
    auto reply = ask(kInstaller, {"install", makeItem({})});
    EXPECT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
    EXPECT_FALSE(record("com.example.watchapp").empty());
    EXPECT_TRUE(openedURLs(storePath()).empty());
}

TEST_F(WorkspaceAttackProcessTest, AnOpenedURLIsKeptOnlyWhenBoundedAndSaved) {
    struct Case {
        const char* name;
        std::string url;
        Value options;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"options past the bound", "https://example.com/big",
         Value(Dictionary{{"blob", Value(platform::Data(64 * 1024, 7))}}), false},
        {"a URL past the bound", "https://example.com/" + std::string(9 * 1024, 'a'), Value(),
         false},
        {"a small URL with options", "https://example.com/small",
         Value(Dictionary{{"source", "test"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string optionsFile = dir.file("options.plist");
        ASSERT_TRUE(platform::writePropertyListFile(
                        optionsFile, c.options.isNull() ? Value(Dictionary{}) : c.options,
                        platform::PropertyListFormat::Xml)
                        .ok());
        auto reply = ask(kPlain, {"open-url", c.url, optionsFile});
        EXPECT_EQ(ok(reply), c.kept) << platform::Value(reply).description();
        const auto urls = openedURLs(storePath());
        EXPECT_EQ(std::count(urls.begin(), urls.end(), c.url), c.kept ? 1 : 0);
    }
    EXPECT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
}

} // namespace
} // namespace workspacetest
