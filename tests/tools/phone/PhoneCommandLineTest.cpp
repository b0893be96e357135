// The command lines of the phone link's ends, the simulated phone, hopctl and hopd, and of
// purgectl: help on request, and a line they cannot take refused in one sentence with status 2
// before any touches the link (nothing runs on the root, so reaching for it would fail
// otherwise).
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kPhone = "tools/phone/phone";
constexpr const char* kHopctl = "tools/hopctl/hopctl";
constexpr const char* kHopd = "platform/hop/hopd";
constexpr const char* kPurgectl = "tools/purgectl/purgectl";

TEST(PhoneCommandLineTest, HelpOnRequestAndBadLinesRefusedInOneSentence) {
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* said; // in standard output for help, else in standard error
    };
    const Case cases[] = {
        {"phone help", kPhone, {"--help"}, 0, "Usage: phone"},
        {"phone, help of a command", kPhone, {"send", "--help"}, 0, "--data-hex HEX"},
        {"phone, a typo in an option",
         kPhone,
         {"send", "--id", "P", "--servise", "s"},
         2,
         "not expected: s --servise"},
        {"phone, an option of another command",
         kPhone,
         {"send", "--id", "P", "--count", "3"},
         2,
         "--count"},
        {"phone, an option without its value", kPhone, {"send", "--id"}, 2, "--id: 1 required"},
        {"phone, no command", kPhone, {"--id", "P"}, 2, "A subcommand is required"},
        {"phone, an unknown command",
         kPhone,
         {"frobnicate", "--id", "P"},
         2,
         "not expected: frobnicate"},
        {"phone, no pairing identifier", kPhone, {"send"}, 2, "send needs --id"},
        {"phone, a port out of range",
         kPhone,
         {"--tcp", "70000", "send", "--id", "P"},
         2,
         "--tcp: 70000 is not from 1 to 65535"},
        {"phone, a port that is no number",
         kPhone,
         {"--tcp", "abc", "send", "--id", "P"},
         2,
         "--tcp: abc is not a whole number"},
        {"phone, a count that is no whole number",
         kPhone,
         {"expect", "--id", "P", "--count", "1.5"},
         2,
         "--count: 1.5 is not a whole number"},
        {"phone, a root and a port",
         kPhone,
         {"--root", "/r", "--tcp", "1", "send", "--id", "P"},
         2,
         "excludes"},
        // What the parser cannot see is checked before the link too.
        {"phone, a value not of its type",
         kPhone,
         {"send", "--id", "P", "--message", "n:int=99999999999999999999"},
         2,
         "is not a whole number of 64 bits"},
        {"phone, bytes that are not hexadecimal",
         kPhone,
         {"send", "--id", "P", "--data-hex", "0g"},
         2,
         "--data-hex 0g is not bytes in hexadecimal"},
        {"phone, an event on a day that is not",
         kPhone,
         {"calendar", "--id", "P", "--event", "u,s,20250230T100000Z,20250301T100000Z"},
         2,
         "20250230T100000Z is not a UTC time"},
        {"phone, an event that ends before it starts",
         kPhone,
         {"calendar", "--id", "P", "--event", "u,s,20250301T100000Z,20250228T235959Z"},
         2,
         "ends before it starts"},
        {"phone, an event of three parts",
         kPhone,
         {"calendar", "--id", "P", "--event", "u,s,20250301T100000Z"},
         2,
         "is not UID,SUMMARY,START,END"},
        {"hopctl help", kHopctl, {"--help"}, 0, "Usage: hopctl"},
        {"hopctl, a typo in an option",
         kHopctl,
         {"message", "--replay", "a=b"},
         2,
         "not expected: a=b --replay"},
        {"hopctl, an unknown command", kHopctl, {"frobnicate"}, 2, "not expected: frobnicate"},
        {"hopctl, pair without what to do", kHopctl, {"pair"}, 2, "--open"},
        {"hopctl, pair both ways", kHopctl, {"pair", "--open", "--accept", "1"}, 2, "excludes"},
        {"hopctl, --yes without --open", kHopctl, {"pair", "--yes"}, 2, "--yes requires --open"},
        {"hopctl, too long a pairing",
         kHopctl,
         {"pair", "--open", "--seconds", "0"},
         2,
         "--seconds"},
        {"hopd, a port out of range", kHopd, {"--tcp", "70000"}, 2, "70000 not in range"},
        {"hopd, a port that is no number", kHopd, {"--tcp", "abc"}, 2, "--tcp: Value abc"},
        {"purgectl, no service", kPurgectl, {}, 2, "service is required"},
        {"purgectl, purge without an amount", kPurgectl, {"s", "purge"}, 2, "--amount is required"},
        {"purgectl, an amount that is no number",
         kPurgectl,
         {"s", "purge", "--amount", "lots"},
         2,
         "lots"},
        {"purgectl, notify with neither yes nor no",
         kPurgectl,
         {"s", "notify", "--cache-enabled", "maybe"},
         2,
         "maybe not in {yes,no}"},
        {"purgectl, a text info and numbers",
         kPurgectl,
         {"s", "operation", "X", "--text-info", "t", "--amount", "3"},
         2,
         "excludes"},
    };
    testsupport::Device device;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = device.run(testsupport::builtProgram(c.program), c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        const std::string& said = c.status == 0 ? r.out : r.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(c.status == 0 ? r.err : r.out, "");
        if (c.status != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

} // namespace
