// tubectl re-signing itself: a daemon sees the identifier and entitlements of the command
// line, only when root with the platform key asks.
#include "platform/foundation/AtomicFile.h"
#include "tests/tools/tubectl/TubectlTestSupport.h"

#include <filesystem>

namespace tubectltest {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

class TubectlSigningTest : public ServerTest {
protected:
    // What the server says of the sender of `op=peer`.
    ToolResult askPeer(std::vector<std::string> globalOptions, const RunOptions& options = {}) {
        globalOptions.insert(globalOptions.end(), {"send", kService, "--set", "op=peer"});
        return tubectl(globalOptions, options);
    }
};

TEST_F(TubectlSigningTest, SignedCopyCarriesTheGivenIdentity) {
    const std::string entitlements = root_.scratch("entitlements.plist");
    ASSERT_TRUE(platform::writeFileAtomically(
                    entitlements, "<plist version=\"1.0\"><dict><key>com.velbin.test.list</key>"
                                  "<array><string>a</string></array></dict></plist>")
                    .ok());
    const std::string scratch = root_.scratch("tmp");
    std::filesystem::create_directory(scratch);
    const std::vector<std::string> entitle{"--entitlement", "com.velbin.test=true", "--entitlement",
                                           "com.velbin.test.name=hello"};
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> env;
        Dictionary expected;
    };
    const Case cases[] = {
        {"key from --key",
         {"--key", platformKeyPath(), "--identifier", "com.velbin.test.poker"},
         {},
         {{"identifier", "com.velbin.test.poker"},
          {"entitlements",
           Dictionary{{"com.velbin.test", true}, {"com.velbin.test.name", "hello"}}}}},
        {"key from the environment",
         {"--identifier", "com.velbin.test.poker"},
         {"VELBIN_PLATFORM_KEY=" + platformKeyPath()},
         {{"identifier", "com.velbin.test.poker"},
          {"entitlements",
           Dictionary{{"com.velbin.test", true}, {"com.velbin.test.name", "hello"}}}}},
        {"entitlements file, default identifier",
         {"--key", platformKeyPath(), "--entitlements", entitlements},
         {},
         {{"identifier", "com.velbin.tubectl"},
          {"entitlements", Dictionary{{"com.velbin.test", true},
                                      {"com.velbin.test.name", "hello"},
                                      {"com.velbin.test.list", Array{"a"}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), entitle.begin(), entitle.end());
        std::vector<std::string> env = c.env;
        env.push_back("TMPDIR=" + scratch);
        ToolResult r = askPeer(options, RunOptions::withEnv(env));
        ASSERT_EQ(r.status, 0) << r.err;
        auto plists = plistsIn(r.out);
        ASSERT_EQ(plists.size(), 1u) << r.out;
        EXPECT_EQ(plists[0], Value(c.expected));
        EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "the signed copy was left behind";
    }
}

TEST_F(TubectlSigningTest, PlainTubectlHasNoVerifiedIdentity) {
    ToolResult r = askPeer({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(plistsIn(r.out), std::vector<Value>{Value(Dictionary{})});
}

TEST_F(TubectlSigningTest, SigningIsRefusedWithoutRootOrKey) {
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        RunOptions run;
        std::string message;
    };
    const Case cases[] = {
        {"no key", {}, {}, "no platform key"},
        {"a key file that is not there",
         {"--key", root_.scratch("missing.key")},
         {},
         "no platform key"},
        {"not root", {"--key", platformKeyPath()}, RunOptions::asUser(kNobody), "needs root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--entitlement", "com.velbin.test=true"});
        ToolResult r = askPeer(options, c.run);
        if (r.status == 127 || r.status == 126)
            GTEST_SKIP() << "cannot run tubectl as another user here";
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace tubectltest
