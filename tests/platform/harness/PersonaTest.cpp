// A caller's persona is the one svcmgr started it in; what the process says about itself
// (its environment) counts for nothing.
#include "platform/foundation/PropertyList.h"
#include "tests/platform/harness/HarnessTestPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace harnesstest {
namespace {

const char* const kPersonaClientLabel = "com.velbin.test.persona-client";

class PersonaTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so neither test goes on without
    // the echo service that its client calls.
    void SetUp() override { ASSERT_TRUE(device_.addService(echoServiceDefinition()).ok()); }

    testsupport::Device device_{{.timeScale = testsupport::kTestTimeScale, .withKernel = true}};
};

TEST_F(PersonaTest, ClientClaimingAPersonaInItsEnvironmentHasNone) {
    ASSERT_TRUE(device_.start().ok());
    // The client is run directly rather than as a service of svcmgr. It claims 502, the persona
    // that the other test really grants, so a reply of 502 instead of -1 would mean that the
    // environment had been believed.
    auto run = device_.run(clientPath(), {kEchoService, "peer"}, {"VELBIN_PERSONA=502"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size());
    auto plist = platform::readXmlPropertyList(bytes);
    ASSERT_TRUE(plist.ok() && plist->isDictionary()) << run.out;
    EXPECT_EQ(field(field(plist->asDictionary(), "reply").asDictionary(), "persona"),
              platform::Value(int64_t(-1)));
}

TEST_F(PersonaTest, ClientStartedBySvcmgrInAPersonaHasIt) {
    platform::Dictionary client{{"Identifier", kPersonaClientLabel},
                                {"Executable", clientPath()},
                                {"Arguments", platform::Array{kEchoService, "peer"}},
                                {"StartWhenLoaded", true},
                                {"User", 502},
                                {"Persona", true}};
    // The client has to be known before the device starts, because StartWhenLoaded is what
    // launches it; nothing below starts it by hand.
    ASSERT_TRUE(device_.addService(client).ok());
    ASSERT_TRUE(device_.start().ok());
    std::string log;
    // Output may arrive in pieces, so the poll reads the whole log again until the closing tag is
    // there. The last text read stays in log for the parsing below.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        log = device_.serviceLog(kPersonaClientLabel);
        return log.find("</plist>") != std::string::npos;
    })) << log;
    // The log may hold other text around the reply, so just the XML is cut out. The 8 is the
    // length of "</plist>", which keeps the closing tag in the slice.
    auto start = log.find("<?xml");
    ASSERT_NE(start, std::string::npos) << log;
    std::string xml = log.substr(start, log.find("</plist>") + 8 - start);
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    auto plist = platform::readXmlPropertyList(bytes);
    ASSERT_TRUE(plist.ok() && plist->isDictionary()) << log;
    platform::Dictionary reply = field(plist->asDictionary(), "reply").asDictionary();
    EXPECT_EQ(field(reply, "persona"), platform::Value(int64_t(502)));
}

} // namespace
} // namespace harnesstest
