// grantd, started by svcmgr on its activated socket, against signed clients.
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <span>

namespace {

using platform::Dictionary;

class GrantdProcessTest : public ::testing::Test {
protected:
    static constexpr const char* kManager = "grantd_client_manager";
    static constexpr const char* kString = "grantd_client_string";
    static constexpr const char* kPlain = "grantd_client_plain";

    void SetUp() override {
        ASSERT_TRUE(device
                        .addService(grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(),
                                                                 device.root()))
                        .ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    Dictionary ask(const char* client, const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram(std::string("tests/consent/clients/") + client), args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    std::string log() const { return device.serviceLog(grantd::kPRVServiceLabel); }

    int64_t overrides() const {
        const std::string file = device.hostPath("/private/var/mobile/Library/PRV/PRV.db");
        sqlite3* db = nullptr;
        int64_t count = -1;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM access_overrides", -1, &s,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                count = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return count;
    }

    testsupport::Device device;
};

TEST_F(GrantdProcessTest, DispatchAndTheManagerGate) {
    const std::vector<std::string> get{"function=PRVAccessGetOverride", "service=kPRVServiceCamera"};
    const std::vector<std::string> set{"function=PRVAccessSetOverride", "service=kPRVServiceCamera",
                                       "override=true"};
    EXPECT_EQ(ask(kPlain, {"service=kPRVServiceCamera"}), Dictionary{});
    EXPECT_EQ(ask(kPlain, {"function=PRVAccessRequestX"}), Dictionary{});
    EXPECT_EQ(ask(kPlain, get), (Dictionary{{"result", true}}));
    for (const char* refused : {kPlain, kString}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(ask(refused, set), Dictionary{});
    }
    EXPECT_EQ(overrides(), 0);
    EXPECT_EQ(ask(kManager, set), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask(kPlain, get), (Dictionary{{"override", true}, {"result", true}}));
    EXPECT_EQ(overrides(), 1);

    const std::string text = log();
    EXPECT_NE(text.find("Ignoring unknown request (PRVAccessRequestX)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Refusing PRVAccessSetOverride from unprivileged client (pid "),
              std::string::npos)
        << text;
}

TEST_F(GrantdProcessTest, AOneWayRequestLeavesTheDaemonServing) {
    EXPECT_EQ(ask(kManager, {"--oneway", "function=PRVAccessSetOverride",
                             "service=kPRVServiceCamera", "override=true"}),
              Dictionary{});
    EXPECT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
    EXPECT_EQ(overrides(), 0);
}

} // namespace
