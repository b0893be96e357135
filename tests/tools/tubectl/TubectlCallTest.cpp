// tubectl call: a method of an exported interface, shaped from its selector alone.
#include "tests/tools/tubectl/TubectlTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <thread>

namespace tubectltest {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

using TubectlCallTest = ServerTest;

TEST_F(TubectlCallTest, ReplyValuesComeBackAsAnArray) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Array expected;
    };
    const Case cases[] = {
        {"typed --arg", {"sum:and:reply:", "--arg", "40", "--arg", "2"}, {42}},
        {"array argument",
         {"sum:and:reply:", "<array><integer>1</integer><integer>2</integer></array>"},
         {3}},
        {"array then --arg",
         {"sum:and:reply:", "<array><integer>5</integer></array>", "--arg", "6"},
         {11}},
        {"a dictionary argument",
         {"echo:reply:", "<array><dict><key>k</key><true/></dict></array>"},
         {Dictionary{{"k", true}}}},
        {"two reply values",
         {"describe:reply:", "--arg", "true", "--reply-values", "2"},
         {Value::typeName(Value::Type::Bool), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"call", kService};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult r = tubectl(args);
        ASSERT_EQ(r.status, 0) << r.err;
        auto plists = plistsIn(r.out);
        ASSERT_EQ(plists.size(), 1u) << r.out;
        EXPECT_EQ(plists[0], Value(c.expected));
    }
}

TEST_F(TubectlCallTest, OneWayCallReachesTheObject) {
    ToolResult r = tubectl({"call", kService, "note:", "--arg", "hello", "--no-reply"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Value last;
    testsupport::waitUntil(
        [&] {
            auto plists = plistsIn(tubectl({"send", kService, "--set", "op=last"}).out);
            last = plists.empty() ? Value() : plists[0];
            return last.find("noted") != nullptr;
        },
        5s, 10ms);
    EXPECT_EQ(last, Value(Dictionary{{"noted", "hello"}}));
}

TEST_F(TubectlCallTest, FailuresEndWithAStatusAndAReason) {
    const std::string nobody = "com.velbin.test.nobody";
    struct Case {
        const char* name;
        std::string service;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"too few arguments for the selector",
         kService,
         {"sum:and:reply:", "--arg", "1"},
         2,
         "takes 2 arguments, 1 given"},
        {"no keyword for the reply",
         kService,
         {"ping", "--arg", "1"},
         2,
         "no keyword for its reply"},
        {"arguments not an array", kService, {"echo:reply:", "<dict/>"}, 2, "must be an array"},
        {"unknown selector", kService, {"nope:reply:", "--arg", "1"}, 1, "unrecognized selector"},
        {"argument of the wrong type",
         kService,
         {"sum:and:reply:", "--arg", "1", "--arg", "x"},
         1,
         "not of the declared type"},
        {"more reply values than expected",
         kService,
         {"describe:reply:", "--arg", "1"},
         1,
         "see --reply-values"},
        {"no such service", nobody, {"echo:reply:", "--arg", "1"}, 1, "Connection invalid"},
        {"no such service, one-way",
         nobody,
         {"note:", "--arg", "1", "--no-reply"},
         1,
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"call", c.service};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult r = tubectl(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace tubectltest
