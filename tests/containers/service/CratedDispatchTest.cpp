// The command service of the running crated, through signed callers.
#include "platform/daemon/Daemon.h"
#include "tests/containers/front/CratedProcessFixture.h"

#include <filesystem>
#include <fstream>

namespace cratedtest {
namespace {

using platform::Dictionary;
using platform::Value;

class CratedDispatchTest : public CratedProcessFixture {};

TEST_F(CratedDispatchTest, CommandsOutsideTheTableAnswer49) {
    struct Case {
        const char* name;
        uint64_t command;
    } cases[] = {{"just past the table", 31},
                 {"upper half set", uint64_t(1) << 32},
                 {"top bit", uint64_t(1) << 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(kAllowed, {{"Command", Value(c.command)}});
        EXPECT_EQ(replyError(reply), 49u) << Value(reply).description();
    }
    EXPECT_NE(cratedLog().find("Invalid command index: 31"), std::string::npos);
}

TEST_F(CratedDispatchTest, SuccessCarriesReplyError1) {
    const Dictionary request{{"ContainerClass", Value(uint64_t(2))},
                             {"UserID", Value(uint64_t(1))},
                             {"CreateIfNecessary", true}};
    Dictionary withCommand = request;
    withCommand["Command"] = Value(uint64_t(0));
    auto reply = ask(kAllowed, withCommand);
    EXPECT_EQ(replyError(reply), 1u) << Value(reply).description();
    EXPECT_EQ(text(reply, "ReplyIdentifier"), "com.velbin.test.installer");

    // No "Command" at all is command 0.
    auto again = ask(kAllowed, request);
    EXPECT_EQ(replyError(again), 1u) << Value(again).description();
    EXPECT_EQ(text(again, "ReplyPath"), text(reply, "ReplyPath"));
}

// A caller without entitlements reaches only the open rows, and there only its own
// containers; the gate answers 55 before any handler runs.
TEST_F(CratedDispatchTest, EntitlementGate) {
    struct Case {
        const char* name;
        const char* client;
        Dictionary request;
        uint64_t expected;
    } cases[] = {
        {"closed row",
         kPlain,
         {{"Command", Value(uint64_t(1))},
          {"ContainerClass", Value(uint64_t(2))},
          {"UserID", Value(uint64_t(1))}},
         55},
        {"command 4 without the assets entitlement", kPlain, {{"Command", Value(uint64_t(4))}}, 55},
        {"open row, own identifier",
         kPlain,
         {{"Command", Value(uint64_t(0))},
          {"ContainerClass", Value(uint64_t(2))},
          {"UserID", Value(uint64_t(1))},
          {"CreateIfNecessary", true}},
         1},
        {"open row, another identifier",
         kPlain,
         {{"Command", Value(uint64_t(0))},
          {"ContainerClass", Value(uint64_t(2))},
          {"UserID", Value(uint64_t(1))},
          {"Identifier", "com.velbin.test.other"},
          {"CreateIfNecessary", true}},
         55},
        {"allowed caller, another identifier",
         kAllowed,
         {{"Command", Value(uint64_t(0))},
          {"ContainerClass", Value(uint64_t(2))},
          {"UserID", Value(uint64_t(1))},
          {"Identifier", "com.velbin.test.other"},
          {"CreateIfNecessary", true}},
         1},
        {"unsigned caller, open row, no identifier at all",
         kUnsigned,
         {{"Command", Value(uint64_t(0))},
          {"ContainerClass", Value(uint64_t(2))},
          {"UserID", Value(uint64_t(1))},
          {"CreateIfNecessary", true}},
         11},
        {"unsigned caller, closed row", kUnsigned, {{"Command", Value(uint64_t(3))}}, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(c.client, c.request);
        EXPECT_EQ(replyError(reply), c.expected) << Value(reply).description();
    }
    EXPECT_NE(
        cratedLog().find("missing required entitlement: com.velbin.private.Hullkeeper.allowed"),
        std::string::npos);
}

TEST_F(CratedDispatchTest, RequestWithoutReplyContextEndsTheConnection) {
    Dictionary request{{"Command", Value(uint64_t(0))}};
    auto reply = ask(kAllowed, request, /*withoutReplyContext=*/true);
    // The request after it on the same connection is never answered.
    EXPECT_NE(text(reply, "error").find("error:"), std::string::npos) << Value(reply).description();
    EXPECT_NE(cratedLog().find("Dictionary does not have reply context"), std::string::npos);
}

// A caller's own entitlements are recorded on its first request, and read back (command 19).
TEST_F(CratedDispatchTest, CallersEntitlementsAreRegistered) {
    ASSERT_EQ(replyError(ask(kAllowed, {{"Command", Value(uint64_t(1))},
                                        {"ContainerClass", Value(uint64_t(2))},
                                        {"UserID", Value(uint64_t(1))}})),
              1u);
    auto info = ask(
        kAllowed, {{"Command", Value(uint64_t(19))}, {"Identifier", "com.velbin.test.installer"}});
    ASSERT_EQ(replyError(info), 1u) << Value(info).description();
    const Value& entitlements =
        info.at("ReplyInfoDictionary").asDictionary().at("com.velbin.Hullkeeper.Entitlements");
    EXPECT_TRUE(entitlements.asDictionary().at("com.velbin.private.Hullkeeper.allowed").asBool());

    auto unknown =
        ask(kAllowed, {{"Command", Value(uint64_t(19))}, {"Identifier", "com.velbin.test.nobody"}});
    EXPECT_EQ(replyError(unknown), 21u);
    EXPECT_EQ(unknown.count("ReplyInfoDictionary"), 0u);
}

TEST_F(CratedDispatchTest, ARequestWithoutItsArgumentsAnswersOnceWithAnError) {
    auto reply = ask(kAllowed, {{"Command", Value(uint64_t(2))}});
    EXPECT_EQ(replyError(reply), 38u) << Value(reply).description();
}

// svcmgr holds the command socket for the crated it starts on demand, so a crated started by
// hand cannot serve it: that crated ends non-zero instead of running without its service.
TEST_F(CratedDispatchTest, ACommandServiceThatCannotStartEndsTheDaemon) {
    // svcmgr holds the upcall port as well: without its socket files this crated binds the
    // port itself and goes on to the command service.
    std::filesystem::remove_all(device.hostPath("/private/var/run/upcall"));
    auto run = device.run(crated::QRVBuiltProgramPath());
    EXPECT_EQ(run.exitCode, platform::daemon::Daemon::kStartupFailureExit) << run.out << run.err;
    EXPECT_NE(cratedLog().find("unable to start tube service!"), std::string::npos) << cratedLog();
    // The crated svcmgr starts still serves.
    auto reply = ask(kAllowed, {{"Command", Value(uint64_t(31))}});
    EXPECT_EQ(replyError(reply), 49u) << Value(reply).description();
}

} // namespace
// A kernel upcall port that cannot be checked in ends the daemon with its reason logged.
TEST_F(CratedDispatchTest, AnUpcallPortThatCannotBeCheckedInEndsTheDaemon) {
    const std::string upcall = device.hostPath("/private/var/run/upcall");
    std::filesystem::remove_all(upcall);
    std::ofstream(upcall) << "in the way";
    // Its command socket comes first: without svcmgr's socket file this crated claims it anew.
    std::filesystem::remove(device.hostPath("/private/var/run/tube/com.velbin.crated"));
    auto run = device.run(crated::QRVBuiltProgramPath());
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    const std::string log = cratedLog();
    EXPECT_NE(log.find("QRVKernServerStart: bootstrap_check_in: "), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to initialize kernel upcall interface. THIS IS BAD! Exiting."),
              std::string::npos)
        << log;
}

} // namespace cratedtest
