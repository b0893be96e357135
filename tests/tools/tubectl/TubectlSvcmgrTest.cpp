// tubectl services / activities / fire, through svcmgr's control socket, and send to a
// daemon svcmgr starts on demand.
#include "platform/svcmgr/Protocol.h"
#include "tests/tools/tubectl/TubectlTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace tubectltest {
namespace {

using platform::Dictionary;
using platform::Value;
namespace protocol = platform::svcmgr::protocol;

// The three names go to different places: the label is what `services` lists, the service name is
// what `send` addresses and the daemon's one argument, and the activity name reaches the daemon
// through its environment.
constexpr const char* kLabel = "com.velbin.test.tubectl-server";
constexpr const char* kService = "com.velbin.test.tubectl";
constexpr const char* kActivity = "com.velbin.test.tubectl.maintenance";

// Each test gets its own root with svcmgr running and the daemon defined but not started. The
// first send to kService, usually through runs(), is what starts it.
class TubectlSvcmgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::Device& device = root_.device();
        Dictionary d{{"Identifier", kLabel},
                     {"Executable", testServerPath()},
                     {"Arguments", platform::Array{kService}},
                     {"Services", Dictionary{{kService, true}}},
                     {"Environment", Dictionary{{"TUBECTL_TEST_ACTIVITY", kActivity}}}};
        // These are ASSERTs because a fatal failure in SetUp keeps the test body from running
        // against a half-made device; TearDown still runs.
        ASSERT_TRUE(device.addService(d).ok());
        auto started = device.startServiceManager();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    void TearDown() override { EXPECT_TRUE(root_.device().shutDownServiceManager()); }

    // A predicate here usually runs a whole tubectl process, so the 10ms pause comes on top of
    // that run. An EXPECT that fails inside a poll, such as the one in entry(), fails the test
    // even when a later poll succeeds.
    static bool eventually(const std::function<bool()>& pred) {
        return testsupport::waitUntil(pred, 10s, 10ms);
    }

    // The entry of `key` == `name` in a list tubectl printed; empty when there is none.
    Dictionary entry(const std::string& command, const char* key, const std::string& name) {
        ToolResult r = runTubectl(root_, {command});
        EXPECT_EQ(r.status, 0) << r.err;
        auto plists = plistsIn(r.out);
        if (plists.size() != 1 || !plists[0].isArray())
            return {};
        // The key is looked up before it is read, so list entries without it are passed over.
        for (const auto& e : plists[0].asArray())
            if (e.find(key) && e.find(key)->asString() == name)
                return e.asDictionary();
        return {};
    }

    // Asks the daemon for its count, starting it when needed. -1 means no usable reply came, so a
    // result of 0 also proves that the daemon answered. The count lives in the daemon's memory and
    // begins again at 0 in a new process.
    int64_t runs() {
        auto plists = plistsIn(runTubectl(root_, {"send", kService, "--set", "op=runs"}).out);
        return plists.size() == 1 && plists[0].find("runs") ? plists[0].find("runs")->asInt() : -1;
    }

    TestRoot root_;
};

TEST_F(TubectlSvcmgrTest, ServicesListsTheDefinitionAndSendStartsItsDaemon) {
    // This has to be read before anything is sent, since a send would move the state on from
    // "waiting".
    Dictionary before = entry("services", protocol::kListLabelKey, kLabel);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before[protocol::kListStateKey], Value("waiting"));

    EXPECT_EQ(runs(), 0) << "the first send starts the daemon";
    EXPECT_EQ(entry("services", protocol::kListLabelKey, kLabel)[protocol::kListStateKey],
              Value("running"));
}

TEST_F(TubectlSvcmgrTest, FireRunsTheActivityNow) {
    // Needed for more than the count: it starts the daemon, and only a running daemon registers
    // the activity.
    ASSERT_EQ(runs(), 0);
    // The daemon listens before it registers its activity, so it can answer runs() while the
    // activity is not yet listed.
    ASSERT_TRUE(eventually(
        [&] { return !entry("activities", protocol::kActivityNameKey, kActivity).empty(); }));
    ToolResult fired = runTubectl(root_, {"fire", kActivity});
    ASSERT_EQ(fired.status, 0) << fired.err;
    // The count is polled because the handler runs in another process. The activity has a delay
    // and interval of 86400 seconds and does not repeat, so within this test only `fire` can bring
    // the count to 1.
    EXPECT_TRUE(eventually([&] { return runs() == 1; }));
}

TEST_F(TubectlSvcmgrTest, FireOfAnUnknownActivityFails) {
    ToolResult r = runTubectl(root_, {"fire", "com.velbin.test.nothing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("com.velbin.test.nothing"), std::string::npos) << r.err;
}

// A plain TEST with its own TestRoot, because the fixture above would start svcmgr.
TEST(TubectlWithoutSvcmgrTest, ControlCommandsSaySvcmgrDoesNotAnswer) {
    TestRoot root;
    for (const char* command : {"services", "activities"}) {
        SCOPED_TRACE(command);
        ToolResult r = runTubectl(root, {command});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("svcmgr does not answer"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace tubectltest
