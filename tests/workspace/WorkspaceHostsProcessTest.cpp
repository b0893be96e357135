// The extension host and the running-app look-up answered from the running registry, with the
// fixture watch app installed through the daemons.
#include "tests/workspace/WorkspaceProcessFixture.h"

#include "platform/extensionhost/GJManager.h"
#include "platform/workspace/RNKeys.h"

namespace workspacetest {
namespace {

namespace eh = platform::extensionhost;
namespace rec = platform::workspace::record;

// Installs the fixture app before each test, then compares what the host client reports about
// processes and plug-ins with the paths in the app's record. SetUp() fills appPath_ and
// plugInPath_, which the tests need before they can call startInstalled(). That puts a runnable
// program at an installed path and starts it there, so a process can be matched to its bundle by
// its executable. The two derived suites share all of this and differ in name only.
class WorkspaceHostsFixture : public WorkspaceProcessFixture {
protected:
    static constexpr const char* kHosts = "workspace_client_hosts";
    static constexpr const char* kApp = "com.example.watchapp";
    static constexpr const char* kPlugIn = "com.example.watchapp.extension";

    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        // A skip or fatal failure in the base SetUp() returns from that function alone, so it has
        // to be looked for here before a daemon is asked anything.
        if (IsSkipped() || HasFatalFailure())
            return;
        auto reply = ask(kInstaller, {"install", makeItem({})});
        ASSERT_TRUE(ok(reply)) << Value(reply).description() << device.logs();
        Dictionary app = record(kApp);
        appPath_ = platform::getOr<std::string>(app, rec::bundleURL, "");
        plugInPath_ = appPath_ + "/PlugIns/Ext.appex";
        ASSERT_FALSE(appPath_.empty()) << Value(app).description();
    }

    // The fixture's executables are images Linux does not run: a runnable program takes the
    // installed executable's place, so the process's executable is the bundle's.
    std::unique_ptr<testsupport::Process> startInstalled(const std::string& executable) {
        // The copy keeps the installed path and changes the contents, since the path is what ties
        // the process to the bundle.
        fs::copy_file(testsupport::builtProgram("tests/platform/termination/termination_waiter"), executable,
                      fs::copy_options::overwrite_existing);
        fs::permissions(executable, fs::perms(0755));
        auto started = testsupport::Process::start(device.launch({executable}));
        // ASSERT_ macros return without a value and cannot be used in a function that returns one.
        // Callers therefore get null on failure and must check it before using the process.
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().description());
        return started.ok() ? std::move(*started) : nullptr;
    }

    Dictionary hosts(const std::vector<std::string>& args) { return ask(kHosts, args); }

    std::string appPath_, plugInPath_;
};

class WorkspaceExtensionHostProcessTest : public WorkspaceHostsFixture {};
class WorkspaceTerminationProcessTest : public WorkspaceHostsFixture {};

TEST_F(WorkspaceExtensionHostProcessTest, AnInstalledPlugInsProcessAndDiscoveryComeFromTheRegistry) {
    auto plugIn = startInstalled(plugInPath_ + "/Ext");
    ASSERT_TRUE(plugIn);
    Dictionary info = hosts({"plugin", std::to_string(plugIn->pid())});
    // The dictionaries are compared whole, so an extra key fails as much as a missing one.
    EXPECT_EQ(platform::getOr<Dictionary>(info, "info", Dictionary{}),
              (Dictionary{{eh::GJManagerContainingIdentifierKey, kApp},
                          {eh::GJManagerContainingPathKey, appPath_},
                          {eh::GJManagerPlugInBundleIdentifierKey, kPlugIn},
                          {eh::GJManagerPlugInPathKey, plugInPath_}}))
        << Value(info).description();
    // The app's own executable is not a plug-in's.
    auto app = startInstalled(appPath_ + "/Example");
    ASSERT_TRUE(app);
    EXPECT_EQ(hosts({"plugin", std::to_string(app->pid())}).count("info"), 0u);

    Dictionary found = hosts({"discover", "com.velbin.dialkit"});
    // Discovery must answer on a thread other than the caller's. The default of true makes a
    // missing key fail.
    EXPECT_FALSE(platform::getOr<bool>(found, "onCallerThread", true));
    Array plugIns = platform::getOr<Array>(found, "plugIns", Array{});
    ASSERT_EQ(plugIns.size(), 1u) << Value(found).description();
    const Dictionary& one = plugIns.front().asDictionary();
    EXPECT_EQ(platform::getOr<std::string>(one, "id", ""), kPlugIn);
    EXPECT_EQ(platform::getOr<std::string>(one, "path", ""), plugInPath_);
    EXPECT_EQ(platform::getOr<Dictionary>(one, "attributes", Dictionary{}),
              (Dictionary{{"JXExtensionPointName", "com.velbin.dialkit"}, {"DQAppBundleIdentifier", kApp}}));
    // The default holds one element, so a reply without "plugIns" fails instead of passing for an
    // empty result.
    EXPECT_TRUE(platform::getOr<Array>(hosts({"discover", "com.velbin.share"}), "plugIns", Array{1}).empty());

    // Nothing is cached: once the app is gone, neither answer knows its plug-in.
    ASSERT_TRUE(ok(ask(kInstaller, {"uninstall", kApp})));
    // The pid is the one that was answered above; with its bundle gone from the registry, it no
    // longer belongs to a plug-in.
    EXPECT_EQ(hosts({"plugin", std::to_string(plugIn->pid())}).count("info"), 0u);
    EXPECT_TRUE(platform::getOr<Array>(hosts({"discover", "com.velbin.dialkit"}), "plugIns", Array{1}).empty());
}

TEST_F(WorkspaceTerminationProcessTest, TheRunningProcessOfAnInstalledAppIsFound) {
    // Keeps two outcomes apart: 0 is the client's answer for no running process, -1 means that the
    // reply held no pid at all.
    auto pidOf = [this](const std::string& id) {
        return platform::getOr<int64_t>(hosts({"display", id}), "pid", -1);
    };
    EXPECT_EQ(pidOf(kApp), 0) << "installed, not running";
    auto app = startInstalled(appPath_ + "/Example");
    ASSERT_TRUE(app);
    // The answer goes from 0 to the new pid with no registry change in between, so it follows the
    // running processes and not the record alone.
    EXPECT_EQ(pidOf(kApp), app->pid());
    EXPECT_EQ(pidOf("com.example.unknown"), 0);
    // A plug-in is no app of its own.
    EXPECT_EQ(pidOf(kPlugIn), 0);
}

} // namespace
} // namespace workspacetest
