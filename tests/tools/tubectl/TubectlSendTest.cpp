// tubectl send: typed messages in, replies out as XML, and the ways an exchange fails.
#include "platform/foundation/AtomicFile.h"
#include "tests/support/WaitUntil.h"
#include "tests/tools/tubectl/TubectlTestSupport.h"

#include <thread>

namespace tubectltest {
namespace {

using platform::Dictionary;
using platform::Value;

class TubectlSendTest : public ServerTest {
protected:
    // The one reply of a successful send.
    Dictionary reply(const std::vector<std::string>& args, const RunOptions& options = {}) {
        ToolResult r = tubectl(args, options);
        EXPECT_EQ(r.status, 0) << r.err;
        auto plists = plistsIn(r.out);
        EXPECT_EQ(plists.size(), 1u) << r.out;
        return plists.empty() || !plists[0].isDictionary() ? Dictionary()
                                                           : plists[0].asDictionary();
    }
};

const char* typeName(Value::Type t) {
    return Value::typeName(t);
}

TEST_F(TubectlSendTest, ValueOptionsArriveWithTheirTypes) {
    Dictionary r =
        reply({"send", kService, "--set", "n=-5", "--set", "flag=true", "--set", "word=12ab",
               "--string", "s=7", "--uint", "u=18446744073709551615", "--data-hex", "d=00fF",
               "--uuid", "id=e621e1f8-c36c-495a-93fc-0c247a3e6e5f"});
    Dictionary types{{"n", typeName(Value::Type::Int)},       {"flag", typeName(Value::Type::Bool)},
                     {"word", typeName(Value::Type::String)}, {"s", typeName(Value::Type::String)},
                     {"u", typeName(Value::Type::UInt)},      {"d", typeName(Value::Type::Data)},
                     {"id", typeName(Value::Type::Uuid)}};
    EXPECT_EQ(Value(r["types"]), Value(types));
    Dictionary received{{"n", -5},
                        {"flag", true},
                        {"word", "12ab"},
                        {"s", "7"},
                        {"u", uint64_t(18446744073709551615ull)},
                        {"d", platform::Data{0x00, 0xff}},
                        {"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}; // XML shows a UUID as text
    EXPECT_EQ(Value(r["received"]), Value(received));
}

TEST_F(TubectlSendTest, MessageComesFromAFileStandardInputOrTheArgument) {
    const std::string bare = "<dict><key>k</key><string>v</string></dict>";
    const std::string full =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + bare + "</plist>\n";
    const std::string file = root_.scratch("message.plist");
    ASSERT_TRUE(platform::writeFileAtomically(file, full).ok());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        Dictionary expected;
    };
    const Case cases[] = {
        {"file", {file}, "", {{"k", "v"}}},
        {"dash reads stdin", {"-"}, full, {{"k", "v"}}},
        {"no argument reads stdin", {}, bare, {{"k", "v"}}},
        {"inline without the plist element", {bare}, "", {{"k", "v"}}},
        {"options add to the file",
         {file, "--set", "k=w", "--set", "n=1"},
         "",
         {{"k", "w"}, {"n", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"send", kService};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Value(reply(args, RunOptions::withInput(c.input))["received"]),
                  Value(c.expected));
    }
}

TEST_F(TubectlSendTest, NoReplySendsWithoutAReplyContext) {
    ToolResult sent = tubectl({"send", kService, "--no-reply", "--set", "op=note", "--set", "x=1"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "");
    // Another connection: the server may take it first, so ask until the note is there.
    Dictionary last;
    testsupport::waitUntil(
        [&] {
            last = reply({"send", kService, "--set", "op=last"});
            return !last.empty();
        },
        5s, 10ms);
    EXPECT_EQ(Value(last), Value(Dictionary{{"message", Dictionary{{"op", "note"}, {"x", 1}}},
                                            {"expectsReply", false}}));
}

TEST_F(TubectlSendTest, RepliesWaitsForSeveralUpToTheFinalOne) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::vector<int64_t> numbers;
    };
    const Case cases[] = {
        {"one by default", {}, {1}},
        {"two", {"--replies", "2"}, {1, 2}},
        {"the final reply ends the wait", {"--replies", "5"}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"send", kService, "--set", "op=twice"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ToolResult r = tubectl(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<int64_t> numbers;
        for (const auto& plist : plistsIn(r.out))
            numbers.push_back(plist.find("n") ? plist.find("n")->asInt() : -1);
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(TubectlSendTest, FailuresEndWithAStatusAndAReason) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"no such service",
         {"send", "com.velbin.test.nobody", "--set", "a=1"},
         "",
         1,
         "Connection invalid"},
        {"no such service, one-way",
         {"send", "com.velbin.test.nobody", "--no-reply", "--set", "a=1"},
         "",
         1,
         "No such file or directory"},
        {"no reply in time",
         {"send", kService, "--set", "op=silent", "--timeout", "0.2"},
         "",
         3,
         "no reply within 0.2 seconds"},
        {"not a dictionary", {"send", kService, "-"}, "<array/>", 2, "must be a dictionary"},
        {"not a property list", {"send", kService, "-"}, "hello", 2, ""},
        {"value without a key", {"send", kService, "--set", "=1"}, "", 2, "key=value"},
        {"bad hex", {"send", kService, "--data-hex", "d=abc"}, "", 2, "hex"},
        {"zero replies", {"send", kService, "--set", "a=1", "--replies", "0"}, "", 2, "--replies"},
        {"unknown option", {"send", kService, "--frobnicate"}, "", 2, "not expected: --frobnicate"},
        {"unknown command", {"frobnicate"}, "", 2, "not expected: frobnicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = tubectl(c.args, RunOptions::withInput(c.input));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Help asked for goes to standard output: the whole usage, or one command's.
TEST(TubectlHelpTest, HelpGoesToStandardOutputAndSucceeds) {
    TestRoot root;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"call", "--help"}}) {
        SCOPED_TRACE(args.front());
        ToolResult r = runTubectl(root, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("tubectl call SERVICE SELECTOR"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(TubectlSendTest, ServerThatDiesBeforeReplyingIsAnInterruption) {
    ToolResult r = tubectl({"send", kService, "--set", "op=exit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Connection interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(server_->waitExit(), 3);
}

} // namespace
} // namespace tubectltest
