// `watch step`: a step of the main scenario says in a few lines what happened and keeps the
// full output of its programs in the log it is given; a step that cannot go on says why in one
// sentence that names the log.
#include "platform/foundation/AtomicFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

class WatchStepTest : public ::testing::Test {
protected:
    testsupport::Device::RunResult watch(const std::vector<std::string>& args) {
        return device_.run(testsupport::builtProgram("tools/watch/watch"), args);
    }
    std::string log() const {
        auto text = platform::readFile(log_);
        return text ? *text : "";
    }

    // A restored root on which nothing runs.
    testsupport::Device device_{{.restored = true}};
    std::string log_ = device_.scratch("run.log");
};

TEST_F(WatchStepTest, AStepSaysWhatHappenedInAFewLinesAndLogsTheRest) {
    auto r = watch({"step", "layout", device_.root(), "--log", log_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n== Device root layout\n", 0), 0u) << r.out;
    EXPECT_LE(lineCount(r.out), 12u) << r.out;
    // The full listing is in the log only.
    EXPECT_NE(log().find("$ watch layout"), std::string::npos) << log();
    EXPECT_NE(log().find("ServiceDefinitions/"), std::string::npos) << log();
    EXPECT_EQ(r.out.find("ServiceDefinitions/"), std::string::npos) << r.out;

    auto verbose = watch({"step", "layout", device_.root(), "--log", log_, "--verbose"});
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.out.find("ServiceDefinitions/"), std::string::npos) << verbose.out;
}

TEST_F(WatchStepTest, AFailedStepSaysWhyInOneSentenceThatNamesTheLog) {
    // Nothing runs on the root: the first app cannot reach crated for its container.
    auto r = watch({"step", "container", device_.root(), "--log", log_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("the first app got no data container: firstapp: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Its full output is in " + log_ + ".\n"), std::string::npos) << r.err;
    EXPECT_NE(log().find("-- failed: the first app got no data container"), std::string::npos)
        << log();
}

TEST_F(WatchStepTest, CommandLinesItCannotTakeAreRefusedWithStatusTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    };
    const std::string root = device_.root();
    const Case cases[] = {
        {"no such step", {"step", "frobnicate", root, "--log", log_}, "there is no step"},
        {"a step without its log", {"step", "layout", root}, "step needs --log FILE"},
        {"an unknown option", {"layout", root, "--frobnicate"}, "unknown option --frobnicate"},
        {"a command without its root", {"layout"}, "layout takes ROOT"},
        {"an unknown command", {"frobnicate", root}, "unknown command frobnicate"},
        {"no command", {}, "no command given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = watch(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    auto help = watch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Usage: watch"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("phone-link"), std::string::npos) << help.out;
}

} // namespace
