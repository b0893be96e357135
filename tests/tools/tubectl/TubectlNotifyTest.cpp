// tubectl post and wait, through the notification hub of the root.
#include "platform/foundation/DevicePath.h"
#include "tests/platform/notify/NotifyTestSupport.h"
#include "tests/tools/tubectl/TubectlTestSupport.h"

namespace tubectltest {
namespace {

using platform::Dictionary;
using platform::Value;

class TubectlNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto hub = root_.device().startHub();
        ASSERT_TRUE(hub.ok()) << hub.error().description();
    }

    TestRoot root_;
};

TEST_F(TubectlNotifyTest, WaitSeesThePostAndItsPayload) {
    struct Case {
        const char* name;
        std::vector<std::string> postOptions;
        std::vector<Value> printed;
    };
    const Case cases[] = {
        {"plain", {}, {}},
        {"with a payload", {"--set", "k=v", "--set", "n=2"}, {Dictionary{{"k", "v"}, {"n", 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("com.velbin.test.tubectl.") + c.name;
        Process waiter(root_, tubectlPath(), {"wait", name, "20"});
        ASSERT_TRUE(notifytest::waitUntilHubLists(name));
        std::vector<std::string> post{"post", name};
        post.insert(post.end(), c.postOptions.begin(), c.postOptions.end());
        ToolResult posted = runTubectl(root_, post);
        EXPECT_EQ(posted.status, 0) << posted.err;
        EXPECT_EQ(waiter.waitExit(), 0) << waiter.err();
        EXPECT_EQ(plistsIn(waiter.out()), c.printed);
    }
}

TEST_F(TubectlNotifyTest, WaitWithoutAPostTimesOut) {
    ToolResult r = runTubectl(root_, {"wait", "com.velbin.test.tubectl.never", "0.2"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("not posted in time"), std::string::npos) << r.err;
}

} // namespace
} // namespace tubectltest
