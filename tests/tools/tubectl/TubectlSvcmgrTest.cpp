// tubectl services / activities / fire, through svcmgr's control socket, and send to a
// daemon svcmgr starts on demand.
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/tools/tubectl/TubectlTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <thread>

namespace tubectltest {
namespace {

using platform::Dictionary;
using platform::Value;
namespace protocol = platform::svcmgr::protocol;

constexpr const char* kLabel = "com.velbin.test.tubectl-server";
constexpr const char* kService = "com.velbin.test.tubectl";
constexpr const char* kActivity = "com.velbin.test.tubectl.maintenance";

class TubectlSvcmgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string definitions = root_.scratch("definitions");
        std::filesystem::create_directory(definitions);
        Dictionary d{{"Identifier", kLabel},
                     {"Executable", testServerPath()},
                     {"Arguments", platform::Array{kService}},
                     {"Services", Dictionary{{kService, true}}},
                     {"Environment", Dictionary{{"TUBECTL_TEST_ACTIVITY", kActivity}}}};
        ASSERT_TRUE(platform::writePropertyListFile(definitions + "/" + kLabel + ".plist", Value(d),
                                                    platform::PropertyListFormat::Xml)
                        .ok());
        svcmgr_ = std::make_unique<Process>(
            root_, svcmgrPath(),
            std::vector<std::string>{"--root", root_.path(), "--definitions", definitions});
        ASSERT_TRUE(eventually([&] {
            return std::filesystem::exists(root_.path() + protocol::kPidFileDevicePath);
        })) << svcmgr_->err();
    }

    void TearDown() override {
        if (auto c = platform::svcmgr::ControlClient::connect(root_.path() +
                                                              protocol::kSocketDevicePath))
            c->shutdown();
        svcmgr_->waitExit(10s);
    }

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
        for (const auto& e : plists[0].asArray())
            if (e.find(key) && e.find(key)->asString() == name)
                return e.asDictionary();
        return {};
    }

    int64_t runs() {
        auto plists = plistsIn(runTubectl(root_, {"send", kService, "--set", "op=runs"}).out);
        return plists.size() == 1 && plists[0].find("runs") ? plists[0].find("runs")->asInt() : -1;
    }

    TestRoot root_;
    std::unique_ptr<Process> svcmgr_;
};

TEST_F(TubectlSvcmgrTest, ServicesListsTheDefinitionAndSendStartsItsDaemon) {
    Dictionary before = entry("services", protocol::kListLabelKey, kLabel);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before[protocol::kListStateKey], Value("waiting"));

    EXPECT_EQ(runs(), 0) << "the first send starts the daemon";
    EXPECT_EQ(entry("services", protocol::kListLabelKey, kLabel)[protocol::kListStateKey],
              Value("running"));
}

TEST_F(TubectlSvcmgrTest, FireRunsTheActivityNow) {
    ASSERT_EQ(runs(), 0);
    ASSERT_TRUE(eventually(
        [&] { return !entry("activities", protocol::kActivityNameKey, kActivity).empty(); }));
    ToolResult fired = runTubectl(root_, {"fire", kActivity});
    ASSERT_EQ(fired.status, 0) << fired.err;
    EXPECT_TRUE(eventually([&] { return runs() == 1; }));
}

TEST_F(TubectlSvcmgrTest, FireOfAnUnknownActivityFails) {
    ToolResult r = runTubectl(root_, {"fire", "com.velbin.test.nothing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("com.velbin.test.nothing"), std::string::npos) << r.err;
}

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
