#pragma once

#include "platform/foundation/Value.h"
#include "platform/hop/HOPService.h"
#include "tests/support/Device.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hoptest {

inline constexpr const char* kService = "com.velbin.test.hop";
inline constexpr const char* kManualService = "com.velbin.test.hop.manual";
inline constexpr const char* kPhoneA = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
inline constexpr const char* kPhoneB = "0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90";

// What the watch side heard, in order: from HOPService delegates and registry notifications.
struct Heard {
    std::string kind; // "message", "data", "protobuf", "resource" ({path, metadata}), "sent", "switch", "connected",
                      // "devices", or a registry notification's name
    platform::Value payload;
    platform::hop::HOPMessageContext context;
    std::string identifier;
    bool ok = false;
    int64_t code = 0;
    std::string pairingID;
    int64_t protobufType = 0;
};

class EventLog {
public:
    void add(Heard h);
    std::vector<Heard> all() const;
    // Waits (bounded) until `pred` holds of what was heard.
    bool waitFor(const std::function<bool(const std::vector<Heard>&)>& pred);
    size_t count(const std::string& kind) const;
    // The first heard of the kind whose identifier (or pairing) matches, waiting for it.
    std::optional<Heard> waitKind(const std::string& kind, const std::string& match = {});

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Heard> heard_;
};

// A delegate that writes everything into the log; switches are acknowledged at once.
class Recorder : public platform::hop::HOPServiceDelegate {
public:
    explicit Recorder(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
    void incomingData(platform::hop::HOPService&, const std::string&, const platform::Data& data,
                      const std::string&, const platform::hop::HOPMessageContext& c) override;
    void incomingMessage(platform::hop::HOPService&, const std::string&,
                         const platform::Dictionary& message, const std::string&,
                         const platform::hop::HOPMessageContext& c) override;
    void incomingUnhandledProtobuf(platform::hop::HOPService&, const std::string&,
                                   const platform::hop::HOPProtobuf& p, const std::string&,
                                   const platform::hop::HOPMessageContext& c) override;
    void incomingResourceAtURL(platform::hop::HOPService&, const std::string&, const std::string& url,
                               const platform::Dictionary& metadata, const std::string&,
                               const platform::hop::HOPMessageContext& c) override;
    void didSendWithSuccess(platform::hop::HOPService&, const std::string&, const std::string& id,
                            bool success, const std::optional<platform::Error>& error) override;
    void connectedDevicesChanged(platform::hop::HOPService&,
                                 const std::vector<platform::hop::HOPDevice>&) override;
    void didSwitchActivePairedDevice(platform::hop::HOPService&, const platform::hop::HOPDevice& d,
                                     std::function<void()> ack) override;

private:
    std::shared_ptr<EventLog> log_;
};

// A fresh device with hopd under svcmgr (started at load), the phone CLI run as processes
// of their own, and this program as the watch client.
class HOPProcessTest : public ::testing::Test {
protected:
    explicit HOPProcessTest(double timeScale = testsupport::kTestTimeScale);
    explicit HOPProcessTest(testsupport::DeviceOptions options);
    void SetUp() override;
    // hopd's arguments in its service definition.
    virtual std::vector<std::string> hopdArguments() const { return {}; }

    // Runs the phone CLI to its end.
    testsupport::Device::RunResult phone(const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The XML property lists the phone printed, in order.
    static std::vector<platform::Dictionary> printed(const std::string& out);
    // Pairs the phone (and waits until hopd has it).
    void pair(const std::string& id, const std::string& name = "Phone");
    // An open service with a recorder delegate on its own queue.
    std::shared_ptr<platform::hop::HOPService> open(const std::string& service = kService,
                                                    bool manual = false);
    bool waitForHopd();

    testsupport::Device device_;
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
    std::vector<std::shared_ptr<Recorder>> recorders_;
};

} // namespace hoptest
