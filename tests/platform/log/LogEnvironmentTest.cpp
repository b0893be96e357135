// A person looking into a simulated device turns on debug lines and private values for the
// processes they start, by their environment.
#include "platform/foundation/AtomicFile.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the probe program in a child process with these variables and returns what it wrote to
// stderr. A failed start, a timeout or a nonzero exit gives "(did not run)", which fails the
// notice check and shows in its message.
std::string probe(const std::vector<std::string>& env) {
    testsupport::TempDir dir("logprobe");
    auto process = testsupport::Process::start(
        {{LOG_PROBE_PROGRAM}, testsupport::environmentWith(env), dir.file("err"), {}});
    if (!process || (*process)->wait(std::chrono::seconds(30)) != 0)
        return "(did not run)";
    auto text = platform::readFile(dir.file("err"));
    return text ? *text : "";
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LogEnvironmentTest, DebugLinesAndPrivateValuesShowOnlyWhenTheEnvironmentAsks) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool debug;
        bool privateShown;
    };
    // Each row names both variables, so neither is left to what the test runner's own environment
    // holds.
    const Case cases[] = {
        {"by default", {"VELBIN_LOG_LEVEL=", "VELBIN_LOG_PRIVATE="}, false, false},
        {"debug level", {"VELBIN_LOG_LEVEL=debug", "VELBIN_LOG_PRIVATE="}, true, false},
        {"private values", {"VELBIN_LOG_LEVEL=", "VELBIN_LOG_PRIVATE=1"}, false, true},
        {"another level", {"VELBIN_LOG_LEVEL=info", "VELBIN_LOG_PRIVATE=0"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = probe(c.env);
        EXPECT_TRUE(has(err, "probe notice")) << err;
        // "probe debug" is not a part of "probe disk debug", so this check and the next can't
        // satisfy each other.
        EXPECT_EQ(has(err, "probe debug"), c.debug) << err;
        EXPECT_EQ(has(err, "probe disk debug"), c.debug) << err;
        EXPECT_EQ(has(err, "secret-value"), c.privateShown) << err;
        // The notice is expected at each level, and it carries the private value, so either the
        // value or its placeholder must show.
        EXPECT_EQ(has(err, "<private>"), !c.privateShown) << err;
    }
}

} // namespace
