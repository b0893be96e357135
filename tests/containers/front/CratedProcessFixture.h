#pragma once

#include "containers/launch/QRVServiceDefinition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cratedtest {

// The reply a client printed for a request file, or {"error": what it printed} when none.
inline platform::Dictionary replyOfRun(const testsupport::Device::RunResult& result) {
    if (result.exitCode != 0)
        return {{"error", result.out + result.err}};
    auto reply = platform::readPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
    if (!reply || !reply->isDictionary())
        return {{"error", result.out}};
    return reply->asDictionary();
}

// Each request sent by its own run of the client, all at once; the replies in request order.
inline std::vector<platform::Dictionary>
askAtOnce(testsupport::Device& device, const char* client,
          const std::vector<platform::Dictionary>& requests, const testsupport::TempDir& dir) {
    std::vector<std::string> files;
    for (size_t i = 0; i < requests.size(); ++i) {
        files.push_back(dir.file("at-once-" + std::to_string(i) + ".plist"));
        EXPECT_TRUE(platform::writePropertyListFile(files.back(), platform::Value(requests[i]),
                                                    platform::PropertyListFormat::Xml)
                        .ok());
    }
    const std::string program =
        testsupport::builtProgram(std::string("tests/containers/front/clients/") + client);
    std::vector<std::future<testsupport::Device::RunResult>> runs;
    for (const std::string& file : files)
        runs.push_back(std::async(std::launch::async,
                                  [&device, &program, file] { return device.run(program, {file}); }));
    std::vector<platform::Dictionary> replies;
    for (auto& run : runs)
        replies.push_back(replyOfRun(run.get()));
    return replies;
}

// A device whose svcmgr starts the built crated on demand, and its signed callers. Suites
// that need more of the device (the kernel, a time scale) pass options; suites that set
// crated's environment call start() themselves.
class CratedProcessFixture : public ::testing::Test {
protected:
    static constexpr const char* kPlain = "crated_client_plain";     // com.velbin.test.plainapp
    static constexpr const char* kAllowed = "crated_client_allowed"; // com.velbin.test.installer
    static constexpr const char* kAssets = "crated_client_assets";   // userManagedAssets
    static constexpr const char* kUnsigned = "crated_client_unsigned";

    // With the kernel: the sandbox state and the protection-class rule are its.
    explicit CratedProcessFixture(testsupport::DeviceOptions options = {.withKernel = true})
        : device(options) {}

    void SetUp() override { start(); }

    // crated's definition, with `environment` for the daemon, then the device.
    void start(const platform::Dictionary& environment = {}) {
        platform::Dictionary definition =
            crated::QRVServiceDefinition(crated::QRVBuiltProgramPath());
        if (!environment.empty())
            definition["Environment"] = environment;
        ASSERT_TRUE(device.addService(definition).ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    // A client program of tests/containers/front/clients.
    static std::string clientProgram(const char* client) {
        return testsupport::builtProgram(std::string("tests/containers/front/clients/") + client);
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
        return replyOfRun(device.run(clientProgram(client), args));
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
    testsupport::TempDir requests_{"crated-requests"};

private:
    std::atomic<int> count_ = 0; // ask() may be called from several threads at once
};

} // namespace cratedtest
