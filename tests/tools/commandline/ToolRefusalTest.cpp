// A tool that cannot do what it was asked says why and fails; it never reports success for
// work that reached no one.
#include "platform/foundation/AtomicFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An unreadable file gives an empty string, so the search in it fails as an ordinary expectation.
std::string textOf(const std::string& path) {
    auto text = platform::readFile(path);
    return text ? *text : "";
}

using testsupport::builtProgram;

// One refused command: `name` labels it in a failure's trace, `program` is its path in the build
// tree, and `says` is a part of the message expected on stderr, not the whole of it.
struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* says;
};

// A device restored and booted, with nothing running on it.
TEST(ToolRefusalTest, WithNothingUpEachToolNamesWhatDidNotAnswer) {
    testsupport::Device device;
    const Case cases[] = {
        {"notifyctl post",
         "platform/notify/notifyctl",
         {"post", "com.example.ping"},
         "no notification hub"},
        {"notifyctl get",
         "platform/notify/notifyctl",
         {"get", "com.example.ping"},
         "no notification hub"},
        {"appstatectl set",
         "platform/appstate/appstatectl",
         {"set", "com.example.app", "4"},
         "no notification hub"},
        {"workspacectl list",
         "tools/workspacectl/workspacectl",
         {"list"},
         "the application registry (com.velbin.workspaced) did not answer"},
        {"tetherprivate",
         "tools/tetherapp/tetherprivate",
         {},
         "nothing serves com.velbin.tetherd.private"},
    };
    // All cases share the one device, and since each is expected to fail, none leaves behind a
    // service that the next could reach.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = device.run(builtProgram(c.program), c.args);
        // Status 1 is for work that could not be done; a command line that is itself wrong gives
        // 2, as in the next test.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The first newline is also the last character, so there is exactly one line. Empty output
        // would pass here, since both sides are then npos, but the check above has already failed
        // it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// Once taken as a mode (and waited on forever) or ignored, a wrong argument is refused at once.
TEST(ToolRefusalTest, AModeOrCountATestToolDoesNotKnowIsRefusedAtOnce) {
    // Nothing is started on this device either, so a tool that got past its arguments would not
    // end with the status 2 expected here.
    testsupport::Device device;
    const Case cases[] = {
        {"unknown mode", "tools/tetherapp/tetherapp", {"bogus"}, "not expected: bogus"},
        {"count of zero", "tools/tetherapp/tetherapp", {"send", "0"}, "N: Value 0 not in range"},
        {"count not a number", "tools/tetherapp/tetherapp", {"bench", "many"}, "many"},
        {"mode without its operand", "tools/tetherapp/tetherapp", {"file"}, "PATH is required"},
        {"private tool, unknown mode",
         "tools/tetherapp/tetherprivate",
         {"bogus"},
         "not expected: bogus"},
        {"syncdecode with an argument",
         "tools/syncdecode/syncdecode",
         {"session.txt"},
         "not expected: session.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is set because the failure looked for is a tool that waits instead of
        // refusing.
        auto r = device.run(builtProgram(c.program), c.args, {}, std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The value is set by one process and read by another, so the 7 can only come back if the hub took
// it and kept it in between.
TEST(ToolRefusalTest, WithTheHubUpNotificationsAreDelivered) {
    testsupport::Device device;
    // The hub has to be up before the first command, which would otherwise fail as in the first
    // test.
    ASSERT_TRUE(device.startHub());
    auto set =
        device.run(builtProgram("platform/notify/notifyctl"), {"set", "com.example.state", "7"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    auto got = device.run(builtProgram("platform/notify/notifyctl"), {"get", "com.example.state"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "7\n");
    EXPECT_EQ(got.err, "") << "no log lines without --verbose";
}

// Typed by hand a session is never whole: a terminal as input is refused instead of waited on.
TEST(ToolRefusalTest, SyncdecodeRefusesATerminalAsItsInput) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test itself.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The other end can be opened by name only after grantpt and unlockpt, in this order. The
    // master stays open until the tool has ended, so that its input is a live terminal throughout.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    testsupport::TempDir dir("syncdecode");
    testsupport::Process::Launch launch{{builtProgram("tools/syncdecode/syncdecode")},
                                        testsupport::environmentWith({}),
                                        dir.file("out"),
                                        dir.file("err")};
    // ptsname returns a buffer that a later call may overwrite; assigning it to the string keeps a
    // copy.
    launch.stdinPath = ::ptsname(master);
    auto process = testsupport::Process::start(launch);
    ASSERT_TRUE(process);
    // Comparing the optional itself also fails a tool still waiting after 30 seconds, since an
    // empty optional equals no status.
    EXPECT_EQ((*process)->wait(std::chrono::seconds(30)), 2);
    EXPECT_NE(textOf(dir.file("err")).find("not a terminal"),
              std::string::npos);
    ::close(master);
}

} // namespace
