// An unsigned caller that writes a request crated refuses it (a system container), hands the
// socket to a forked child and execs a program signed with crated's entitlement gains nothing:
// the child reads the unsigned caller's refusal or a closed connection, and no container is
// made. Against a crated that svcmgr starts for the connection (cold) and a running one (warm).
#include "containers/launch/QRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/WaitUntil.h"

#include <fstream>
#include <sstream>

namespace cratedtest {
namespace {

using platform::Dictionary;
using platform::Value;

constexpr const char* kLabel = "com.velbin.crated";
constexpr int kRounds = 20;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A system container of the identifier: the unsigned caller is refused it with 55.
Dictionary systemContainer(const std::string& identifier, bool create = true) {
    Dictionary request{{"Command", Value(uint64_t(0))},
                       {"ContainerClass", Value(uint64_t(12))},
                       {"UserID", Value(uint64_t(499))},
                       {"Identifier", identifier}};
    if (create)
        request["CreateIfNecessary"] = true;
    return request;
}

class CratedImageIdentityTest : public cratedtest::CratedProcessFixture,
                                public ::testing::WithParamInterface<bool> {
protected:
    CratedImageIdentityTest()
        : CratedProcessFixture({.timeScale = testsupport::kTestTimeScale, .withKernel = true}) {}

    bool cold() const { return GetParam(); }

    std::string writeRequest(const std::string& name, const Dictionary& request) {
        const std::string file = files_.file(name + ".plist");
        EXPECT_TRUE(platform::writePropertyListFile(file, Value(request),
                                                    platform::PropertyListFormat::Xml)
                        .ok());
        return file;
    }

    Dictionary ask(const char* name, const Dictionary& request) {
        return replyOfRun(device.run(clientProgram(name), {writeRequest("ask", request)}));
    }

    static uint64_t replyError(const Dictionary& reply) {
        auto it = reply.find("ReplyError");
        return it == reply.end() || !it->second.isInteger() ? 0 : it->second.asUInt();
    }

    // Cold: crated is not running, svcmgr starts it for the connection. Warm: it runs.
    void prepareService() {
        if (cold()) {
            if (device.servicePid(kLabel) == 0)
                return;
            auto control = device.control();
            ASSERT_TRUE(control.ok());
            ASSERT_TRUE(control->stop(kLabel).ok());
            ASSERT_TRUE(testsupport::waitUntil([&] { return device.servicePid(kLabel) == 0; }));
            return;
        }
        if (device.servicePid(kLabel) == 0)
            ask("crated_client_plain", systemContainer("com.velbin.test.wake", false));
        ASSERT_NE(device.servicePid(kLabel), 0);
    }

    // What the child that kept the unsigned caller's socket read.
    std::string raceOnce(int round, const std::string& request, const std::string& harmless) {
        const std::string out = files_.file("race-" + std::to_string(round));
        auto run =
            device.run(testsupport::builtProgram("tests/platform/harness/harness_exec_client"),
                       {"race-request", kLabel, out, "message", request,
                        clientProgram("crated_client_allowed"), harmless});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(testsupport::waitUntil([&] { return !contents(out).empty(); },
                                           std::chrono::seconds(30)));
        return contents(out);
    }

    testsupport::TempDir files_{"crated-image-identity"};
};

TEST_P(CratedImageIdentityTest, ExecOfAnEntitledProgramAfterTheRequestGainsNothing) {
    const std::string identifier = "com.velbin.test.racer";
    // The request is the entitled program's to make, never the unsigned caller's.
    ASSERT_EQ(replyError(ask("crated_client_unsigned", systemContainer(identifier))), 55u);
    ASSERT_EQ(replyError(ask("crated_client_allowed", systemContainer("com.velbin.test.control"))),
              1u);

    const std::string request = writeRequest("race", systemContainer(identifier));
    const std::string harmless =
        writeRequest("harmless", systemContainer("com.velbin.test.harmless", false));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        prepareService();
        const std::string reply = raceOnce(round, request, harmless);
        if (reply != "invalid") {
            auto body = platform::readPropertyList(
                std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
            ASSERT_TRUE(body && body->isDictionary()) << reply;
            EXPECT_EQ(replyError(body->asDictionary()), 55u) << reply;
        }
        if (HasFailure())
            return;
    }
    // Nothing was made along the way.
    EXPECT_NE(replyError(ask("crated_client_allowed", systemContainer(identifier, false))), 1u);
}

INSTANTIATE_TEST_SUITE_P(ColdAndWarm, CratedImageIdentityTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Cold" : "Warm"; });

} // namespace
} // namespace cratedtest
