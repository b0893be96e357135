// The watch tool's command line as a person meets it: help and version on stdout, a mistake in
// one sentence on stderr with status 2, and a root that does not exist refused in one
// sentence, with status 1, before anything is made there.
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

class WatchCommandLineTest : public ::testing::Test {
protected:
    testsupport::Device::RunResult watch(const std::vector<std::string>& args) {
        return runner_.run(testsupport::builtProgram("tools/watch/watch"), args);
    }

    testsupport::Device runner_;
};

TEST_F(WatchCommandLineTest, HelpVersionAndMistakes) {
    enum Stream { Out, Err };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        Stream stream; // where it speaks; the other stays empty
        const char* said;
    };
    const Case cases[] = {
        {"no arguments", {}, 2, Err, "watch: no command given (see watch --help)\n"},
        {"--help", {"--help"}, 0, Out, "Usage: watch"},
        {"-h", {"-h"}, 0, Out, "Usage: watch"},
        {"help of a command", {"status", "--help"}, 0, Out, "Usage: watch"},
        {"--version", {"--version"}, 0, Out, "watch 1.0.0\n"},
        {"an unknown flag", {"--frobnicate"}, 2, Err, "watch: unknown option --frobnicate"},
        {"a missing value",
         {"step", "layout", runner_.root(), "--log"},
         2,
         Err,
         "watch: --log needs a file"},
        {"a stray argument",
         {"status", runner_.root(), "extra"},
         2,
         Err,
         "watch: status takes ROOT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = watch(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        const std::string& spoken = c.stream == Out ? r.out : r.err;
        const std::string& quiet = c.stream == Out ? r.err : r.out;
        EXPECT_NE(spoken.find(c.said), std::string::npos) << spoken;
        EXPECT_EQ(quiet, "");
        if (c.stream == Err) {
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        }
    }
}

TEST_F(WatchCommandLineTest, ARootThatDoesNotExistIsRefusedAndNotMade) {
    const std::string parent = runner_.scratch("nowhere");
    const std::string missing = parent + "/root";
    const std::vector<std::vector<std::string>> commands = {
        {"layout", missing},
        {"answers", missing},
        {"calendar", missing},
        {"activities", missing},
        {"keybags", missing},
        {"sessions", missing},
        {"boot", missing},
        {"up", missing},
        {"status", missing},
        {"logs", missing},
        {"down", missing},
        {"prompt", missing, "1", "allow"},
        {"plist", missing, "/System/Library/CoreServices/ReleaseRecord.plist"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        auto r = watch(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "watch: " + args[0] + ": there is no device root at " + missing +
                             " (`watch restore " + missing + "` makes one)\n");
        EXPECT_FALSE(std::filesystem::exists(parent)) << "made by " << args[0];
    }
}

// Asked of a restored watch that is not up, the key store cannot answer: said at once, after
// the keybag files, instead of a wait with a line a retry.
TEST_F(WatchCommandLineTest, KeybagsOfAWatchThatIsNotUpSaysSoAtOnce) {
    const std::string root = runner_.scratch("watch");
    ASSERT_EQ(watch({"restore", root}).exitCode, 0);
    auto r = watch({"keybags", root});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("/private/var/keybags/systembag.kb  secure wrapper"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "watch: keybags: no kernel serves " + root +
                         ", so the key store could not be asked (`watch up " + root +
                         "` starts one)\n");
}

} // namespace
