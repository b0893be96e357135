#pragma once

#include "containers/launch/QRVServiceDefinition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace cratedtest {

// A device whose svcmgr starts the built crated on demand, and its signed callers.
class CratedProcessFixture : public ::testing::Test {
protected:
    static constexpr const char* kPlain = "crated_client_plain";     // com.velbin.test.plainapp
    static constexpr const char* kAllowed = "crated_client_allowed"; // com.velbin.test.installer
    static constexpr const char* kAssets = "crated_client_assets";   // userManagedAssets
    static constexpr const char* kUnsigned = "crated_client_unsigned";

    void SetUp() override {
        ASSERT_TRUE(
            device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    // The reply the client got, or {"error": what it printed} when it got none.
    platform::Dictionary ask(const char* client, const platform::Dictionary& request,
                             bool withoutReplyContext = false) {
        const std::string file = requests_.file("request-" + std::to_string(++count_) + ".plist");
        EXPECT_TRUE(platform::writePropertyListFile(file, platform::Value(request),
                                                    platform::PropertyListFormat::Xml)
                        .ok());
        std::vector<std::string> args;
        if (withoutReplyContext)
            args.push_back("--no-reply");
        args.push_back(file);
        auto result = device.run(
            testsupport::builtProgram(std::string("tests/containers/front/clients/") + client),
            args);
        if (result.exitCode != 0)
            return {{"error", result.out + result.err}};
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (!reply || !reply->isDictionary())
            return {{"error", result.out}};
        return reply->asDictionary();
    }

    static uint64_t replyError(const platform::Dictionary& reply) {
        auto it = reply.find("ReplyError");
        return it == reply.end() ? 0 : it->second.asUInt();
    }
    static std::string text(const platform::Dictionary& reply, const char* key) {
        auto it = reply.find(key);
        return it != reply.end() && it->second.isString() ? it->second.asString() : "";
    }

    // A UUID as the client carries it both ways.
    static platform::Value uuidValue(const platform::Dictionary& reply, const char* key) {
        return platform::Value(text(reply, key));
    }
    static std::string uuidText(const platform::Dictionary& reply, const char* key) {
        const std::string carried = text(reply, key);
        return carried.starts_with("uuid:") ? carried.substr(5) : "";
    }

    // What crated wrote to its rotating log.
    std::string cratedLog() const {
        auto log = platform::readFile(
            device.hostPath("/private/var/root/Library/Logs/Hullkeeper/crated.log"));
        return log ? *log : "";
    }

    testsupport::Device device;

private:
    testsupport::TempDir requests_{"crated-requests"};
    int count_ = 0;
};

} // namespace cratedtest
