#pragma once

// wareferryd under svcmgr on a fresh device with hopd and the registry's daemons, the phone on
// the link; helpers to run the signed local clients and the registry's, and to read what the
// phone is sent.
#include "appinstall/launch/FRYServiceDefinition.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/UnixSocket.h"
#include "workspace/launch/WSServiceDefinition.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace frytest {

using platform::Dictionary;

inline constexpr const char* kPhone = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
inline constexpr const char* kSyncService = "com.velbin.private.quorl.appsyncferry";
inline constexpr const char* kWareferryLog = "/private/var/mobile/Library/Logs/Wareferry/Wareferry.log";

inline uint64_t typeOf(const phone::LinkSend& s) {
    return s.payload.isDictionary() ? platform::getOr<uint64_t>(s.payload.asDictionary(), "T", 0) : 0;
}

// The registry's daemons and hopd on the device, with the homes, extension points and root
// certificate they need; wareferryd is added after.
inline void addRegistryAndLink(testsupport::Device& device) {
    ASSERT_TRUE(device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
    ASSERT_TRUE(device.addService(installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath())).ok());
    ASSERT_TRUE(device.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok());
    ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
    ASSERT_TRUE(installhelper::ZEHRestoreInstallDaemonHome(device.root()).ok());
    ASSERT_TRUE(platform::tube::installExtensionPoints(device.root()).ok());
    // So the registry can verify the apps signed with the test certificates.
    ASSERT_TRUE(platform::jqv::installPlatformRootCertificate(device.root(),
                                                              std::string(JQV_TEST_CERTS) + "/root.der"));
    testsupport::letOthersThrough(device.root());
}

// Starts the device, pairs the phone, then adds wareferryd as `definition` says (so what it
// sends at start-up has a phone to go to), until hopd's link is live again.
inline void startWithWareferry(testsupport::Device& device, const Dictionary& definition) {
    auto linkLive = [] {
        return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
    };
    auto started = device.start();
    ASSERT_TRUE(started.ok()) << started.error().description();
    ASSERT_TRUE(testsupport::waitUntil(linkLive, std::chrono::seconds(20)));
    auto paired = device.pairPhone({"--id", kPhone, "--name", "Phone"});
    ASSERT_EQ(paired.exitCode, 0) << paired.err;
    ASSERT_TRUE(device.addService(definition).ok());
    ASSERT_TRUE(testsupport::waitUntil(linkLive, std::chrono::seconds(20)));
}

// The phone's link to hopd, its hello said.
inline bool connectPhone(std::unique_ptr<phone::PhoneLink>& link) {
    auto connected = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
    if (!connected.ok())
        return false;
    link = std::move(*connected);
    return link->hello(kPhone, "Phone").ok() && link->awaitPaired().ok();
}

inline std::string wareferryLog(const testsupport::Device& device) {
    std::ifstream in(device.hostPath(kWareferryLog));
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline size_t occurrences(const std::string& all, const std::string& text) {
    size_t n = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

// Its services are listened on once start-up is done; a message sent before is dropped.
inline bool waitServing(const testsupport::Device& device, size_t starts = 1) {
    return testsupport::waitUntil([&] { return device.servicePid(appinstall::kFRYServiceLabel) != 0; }) &&
           testsupport::waitUntil([&] {
               return occurrences(wareferryLog(device), "Serving the phone's transfers and sync requests") >= starts;
           }, std::chrono::seconds(60));
}

class FRYDaemonProcessFixture : public ::testing::Test {
protected:
    FRYDaemonProcessFixture() : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true, false}) {}

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the registry's daemons run as their own users";
        ASSERT_NO_FATAL_FAILURE(addRegistryAndLink(device_));
        Dictionary definition = appinstall::FRYServiceDefinition(appinstall::FRYBuiltProgramPath());
        adjust(definition);
        ASSERT_NO_FATAL_FAILURE(startWithWareferry(device_, definition));
        ASSERT_TRUE(connectPhone());
        if (startsAtLoad()) {
            ASSERT_TRUE(waitServing());
        }
    }
    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "==> Wareferry.log <==\n%s\n", log().c_str());
    }

    // A test's own changes to the daemon's definition.
    virtual void adjust(Dictionary&) {}
    virtual bool startsAtLoad() const { return true; }

    bool connectPhone() { return frytest::connectPhone(link_); }
    bool waitServing(size_t starts = 1) { return frytest::waitServing(device_, starts); }

    std::string log() const { return wareferryLog(device_); }
    size_t occurrences(const std::string& text) const { return frytest::occurrences(log(), text); }
    bool logShows(const std::string& text) const {
        return testsupport::waitUntil([&] { return occurrences(text) > 0; }, std::chrono::seconds(20));
    }

    // The watch's next send on the sync service that `wanted` takes, others acknowledged and
    // skipped; none when nothing came in time.
    std::optional<phone::LinkSend> nextSync(const std::function<bool(const phone::LinkSend&)>& wanted,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto sent = link_->nextSend(std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()));
            if (!sent)
                break;
            (void)link_->ack(sent->identifier, true);
            if (sent->service == kSyncService && wanted(*sent))
                return sent;
        }
        return std::nullopt;
    }
    std::optional<phone::LinkSend> nextSyncOfType(uint64_t type,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return nextSync([type](const phone::LinkSend& s) { return typeOf(s) == type; }, timeout);
    }
    // Answers a request the watch sent.
    bool answer(const phone::LinkSend& request, const Dictionary& response) {
        phone::SendOptions options;
        options.inResponseTo = request.identifier;
        return link_->sendMessage(kSyncService, response, options).ok();
    }

    // What a client printed as a property list, or {"failed": its output}.
    static Dictionary parsed(const testsupport::Device::RunResult& result) {
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }
    // One of the application-manager clients ("all", "list", "string", "plain").
    Dictionary ask(const std::string& client, const std::vector<std::string>& args) {
        return parsed(device_.run(
            testsupport::builtProgram("tests/appinstall/clients/wareferry_manager_client_" + client), args));
    }
    // The registry's installer client.
    Dictionary registry(const std::vector<std::string>& args) {
        return parsed(device_.run(
            testsupport::builtProgram("tests/workspace/clients/workspace_client_installer"), args));
    }
    static int64_t errorCode(const Dictionary& reply) {
        const Dictionary* e = platform::get<Dictionary>(reply, "error");
        return e ? platform::getOr<int64_t>(*e, "code", -1) : 0;
    }
    static std::string errorText(const Dictionary& reply) {
        const Dictionary* e = platform::get<Dictionary>(reply, "error");
        return e ? platform::getOr<std::string>(*e, "description", "") : "";
    }

    testsupport::Device device_;
    std::unique_ptr<phone::PhoneLink> link_;
};

} // namespace frytest
