// The command lines of the phone link's two ends, the simulated phone and hopctl: help on
// request, and a line they cannot take refused in one sentence with status 2 before either
// touches the link (nothing runs on the root, so reaching for it would fail otherwise).
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kPhone = "tools/phone/phone";
constexpr const char* kHopctl = "tools/hopctl/hopctl";

TEST(PhoneCommandLineTest, HelpOnRequestAndBadLinesRefusedInOneSentence) {
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* said; // in standard output for help, else in standard error
    };
    const Case cases[] = {
        {"phone help", kPhone, {"--help"}, 0, "usage: phone"},
        {"phone, a typo in an option",
         kPhone,
         {"send", "--id", "P", "--servise", "s"},
         2,
         "unknown option --servise"},
        {"phone, an option without its value", kPhone, {"send", "--id"}, 2, "--id needs a value"},
        {"phone, no command", kPhone, {"--id", "P"}, 2, "no command given"},
        {"phone, an unknown command",
         kPhone,
         {"frobnicate", "--id", "P"},
         2,
         "unknown command frobnicate"},
        {"phone, no pairing identifier", kPhone, {"send"}, 2, "send needs --id"},
        {"hopctl help", kHopctl, {"--help"}, 0, "usage: hopctl"},
        {"hopctl, a typo in an option",
         kHopctl,
         {"message", "--replay", "a=b"},
         2,
         "unknown option --replay"},
        {"hopctl, an unknown command", kHopctl, {"frobnicate"}, 2, "unknown command frobnicate"},
    };
    testsupport::Device device;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = device.run(testsupport::builtProgram(c.program), c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        const std::string& said = c.status == 0 ? r.out : r.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(c.status == 0 ? r.err : r.out, "");
        if (c.status != 0)
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace
