#pragma once

// A device running hopd and grantd with a live phone link, and what the sync suites ask of it.
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/consent/GrantdDevice.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace prvtest {

inline constexpr const char* kPhone = "6F1C2B9A-0D1E-4C55-9A37-3E2A8C7D4B10";
inline constexpr const char* kSyncService = "com.velbin.private.quorl.grantd.sync";

class GrantdSyncFixture : public ::testing::Test {
protected:
    explicit GrantdSyncFixture(bool restored = true, double timeScale = testsupport::kTestTimeScale)
        : device(testsupport::DeviceOptions{false, timeScale, true, restored}) {}

    void SetUp() override {
        ASSERT_TRUE(
            device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), {})).ok());
        ASSERT_NO_FATAL_FAILURE(prvtest::addGrantd(device, grantdChanges));
        beforeStart();
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                return platform::tube::UnixSocket::isLive(
                    platform::DevicePath(platform::hop::kHOPLinkSocketPath));
            },
            std::chrono::seconds(20)));
    }

    // Services or files a suite adds before the device starts.
    virtual void beforeStart() {}

    std::string log() const { return device.serviceLog(grantd::kPRVServiceLabel); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t times(const std::string& text) const {
        std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    bool waitLogged(const std::string& text, size_t n = 1) const {
        return testsupport::waitUntil([&] { return times(text) >= n; }, std::chrono::seconds(20));
    }

    // A client's reply, or {"failed": its output} when it printed none.
    platform::Dictionary ask(const std::string& program, const std::vector<std::string>& args) {
        auto result = device.run(program, args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }
    void pair() {
        auto r = device.pairPhone({"--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string storageRoot() const {
        return device.hostPath(std::string(platform::hop::kHOPPairingStoreDirectory) + "/" +
                               kPhone + "/com.velbin.grantd");
    }

    // The phone on a link of its own, said hello as the paired phone.
    void linkPhone() {
        auto connected =
            phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(connected.ok()) << connected.error().description();
        link = std::move(*connected);
        ASSERT_TRUE(link->hello(kPhone, "Phone").ok());
    }
    // One message of the phone's own session, taken by the watch (hopd answers "not
    // delivered" while grantd's service is not up yet).
    bool step(const platform::Dictionary& message) {
        auto id = link->sendMessage(kSyncService, message);
        if (!id.ok())
            return false;
        auto ack = link->ackFor(*id);
        return ack && ack->ok;
    }
    // The phone takes what the watch sends on its link up to the watch's "done".
    void takeUntilDone() {
        for (auto send = link->nextSend(); send; send = link->nextSend()) {
            link->ack(send->identifier, true);
            if (send->payload.isDictionary() &&
                platform::getOr<std::string>(send->payload.asDictionary(), "kz", {}) == "done")
                break;
        }
    }

    // A connection that sends nothing keeps the on-demand daemon from its idle exit.
    std::unique_ptr<testsupport::Process> holdOpen() {
        auto launch =
            device.launch({testsupport::builtProgram("tests/platform/tube/tube_idle_client"),
                           grantd::kPRVServiceName, "hold", "1"});
        launch.stdoutPath = device.scratch("hold.out");
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        EXPECT_TRUE(testsupport::waitUntil([&] {
            auto out = platform::readFile(launch.stdoutPath);
            return out && out->find("connected") != std::string::npos;
        }));
        return started.ok() ? std::move(*started) : nullptr;
    }

    // Keys of grantd's definition a suite changes, set before SetUp.
    platform::Dictionary grantdChanges;
    testsupport::Device device;
    std::unique_ptr<phone::PhoneLink> link;
    std::unique_ptr<testsupport::Process> held;
};

} // namespace prvtest
