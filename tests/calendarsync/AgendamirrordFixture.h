#pragma once

// agendamirrord under svcmgr on a fresh device with hopd, the phone paired and its link
// driven from the test; the daemon's log, its small store on disk and its local clients.
#include "calendarsync/JAVRPCEndpoint.h"
#include "calendarsync/ZULMessage.h"
#include "calendarsync/ZULMessaging.h"
#include "calendarsync/daemon/JAVDaemon.h"
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"
#include "calendarsync/launch/JAVServiceDefinition.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/notify/Notify.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/UnixSocket.h"
#include "tests/containers/UnlockedSystemBag.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"
#include "platform/svcmgr/ControlClient.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace agendatest {

using platform::Dictionary;

inline constexpr const char* kService = "com.velbin.private.quorl.agendakitsync";
inline constexpr const char* kPhone = "5E1B7C2A-90D4-4F6B-8C3E-2A7D9F1B6E40";
inline constexpr const char* kLabel = agendamirrord::kJAVServiceLabel;
inline constexpr const char* kPhoneHomeScreenJob =
    "/System/Library/ServiceDefinitions/com.velbin.Launchyard.plist";

inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class AgendamirrordFixture : public ::testing::Test {
protected:
    AgendamirrordFixture()
        : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true}) {}

    // Before start: the phone's home-screen job file, which makes the daemon run as on the
    // phone.
    virtual bool onPhone() const { return false; }

    void SetUp() override {
        if (onPhone()) {
            const std::string job = device_.hostPath(kPhoneHomeScreenJob);
            std::filesystem::create_directories(std::filesystem::path(job).parent_path());
            ASSERT_TRUE(platform::writeFileAtomically(job, "<plist version=\"1.0\"><dict/></plist>\n").ok());
        }
        ASSERT_TRUE(device_.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), {})).ok());
        ASSERT_TRUE(device_.addService(agendamirrord::JAVServiceDefinition(
                                           agendamirrord::JAVBuiltProgramPath()))
                        .ok());
        auto started = device_.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(testsupport::waitUntil([] {
            return platform::tube::UnixSocket::isLive(
                platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        }, std::chrono::seconds(20)));
        auto paired = device_.pairPhone({"--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(paired.exitCode, 0) << paired.err;
        ASSERT_TRUE(connectPhone());
    }
    // The pairing tool's hello can reach hopd after this link's and replace it: the link
    // counts once hopd has answered a send on it (to a service nobody serves).
    bool connectPhone() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto link = phone::PhoneLink::connectAt(
                platform::DevicePath(platform::hop::kHOPLinkSocketPath));
            if (!link.ok() || !(*link)->hello(kPhone, "Phone").ok())
                continue;
            link_ = std::move(*link);
            auto probe = link_->sendMessage("com.velbin.test.agenda.probe", Dictionary{{"probe", true}});
            if (probe.ok() && link_->ackFor(*probe))
                return true;
        }
        return false;
    }
    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "%s\n%s\n", device_.serviceLog(kLabel).c_str(),
                         device_.serviceManagerLog().c_str());
    }

    std::string log() const { return device_.serviceLog(kLabel); }
    bool logShows(const std::string& line, size_t times = 1) const {
        return testsupport::waitUntil([&] { return occurrences(log(), line) >= times; },
                                      std::chrono::seconds(20));
    }
    // The watch's next send of a calendar sync step, others skipped.
    std::optional<phone::LinkSend> nextStep() {
        for (;;) {
            auto s = link_->nextSend();
            if (!s)
                return s;
            if (s->service == kService)
                return s;
        }
    }
    static std::string stepOf(const phone::LinkSend& s) {
        return s.payload.isDictionary()
                   ? platform::getOr<std::string>(s.payload.asDictionary(), "kz", {})
                   : std::string();
    }
    // A step the watch took (hopd refuses one while the sync service is not open).
    bool step(const Dictionary& message) {
        auto id = link_->sendMessage(kService, message);
        auto ack = id.ok() ? link_->ackFor(*id) : std::nullopt;
        return ack && ack->ok;
    }

    // The controller running, the phone's link quiet again.
    void startController() {
        ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
        ASSERT_EQ(notify_post(__CalDatabaseChangedNotification), 0u);
        ASSERT_TRUE(logShows("Starting JAVSyncController"));
    }
    std::unique_ptr<testsupport::Process> launchClient(const std::string& program,
                                                       const std::string& command) {
        auto launch = device_.launch({testsupport::builtProgram("tests/calendarsync/" + program), command});
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }
    // The watch's next send on the mutation service, decoded.
    std::shared_ptr<ZULMessage> nextMutation() {
        for (;;) {
            auto s = link_->nextSend();
            if (!s)
                return nullptr;
            if (s->service != JAVRPCEndpoint::kService || !s->payload.isData())
                continue;
            link_->ack(s->identifier, true);
            return ZULMessaging::_makeMessageFromWireData(s->payload.asData());
        }
    }

    // Another client's store and calendar on the watch (and what `more` adds to them), then
    // the testing notification and the reset session it asks for, which the phone ends with
    // `end`. The envelopes the watch sent are kept in sent_.
    using Seed = std::function<void(const CalDatabaseRef&, const CalCalendarRef&)>;
    void runResetSession(const Dictionary& end, const Seed& more = {}) {
        auto other = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(other);
        CalDatabaseSetClientIdentifier(other, "com.velbin.test.otherclient");
        auto s = CalDatabaseCreateStore(other);
        CalStoreSetType(s, kCalStoreTypeCalDAV);
        CalStoreSetAccountPersistentID(s, std::string("acct-watch"));
        auto c = CalDatabaseCreateCalendar(other);
        CalEntitySetProperty(other, c, "UUID", platform::Value(std::string("CAL-WATCH")));
        CalStoreAddCalendar(s, c);
        if (more)
            more(other, c);
        ASSERT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            other, kCalDatabaseConflictPolicyOverwrite));

        // Until the daemon has seen the unlock and started syncing, it ignores the notification.
        ASSERT_TRUE(logShows("Starting JAVSyncController"));
        ASSERT_EQ(notify_post(JAVDaemon::kTestingNotification), 0u);
        ASSERT_TRUE(logShows("Triggering full sync for testing notification"));
        std::optional<phone::LinkSend> request;
        do {
            request = nextStep();
            ASSERT_TRUE(request) << "no request from the watch";
            link_->ack(request->identifier, true);
        } while (stepOf(*request) != "request");
        EXPECT_TRUE(platform::getOr<bool>(request->payload.asDictionary(), "reset", false));

        ASSERT_TRUE(step(Dictionary{{"kz", "start"}, {"session", "reset-1"}, {"reset", true},
                                    {"watchSends", true}}));
        int changes = 0;
        for (;;) {
            auto next = nextStep();
            ASSERT_TRUE(next) << "the watch stopped sending";
            link_->ack(next->identifier, true);
            if (stepOf(*next) != "change")
                break;
            ++changes;
            if (auto envelope = calendarsync::JAVPBProtoBuffMessage::initWithData(
                    platform::getOr<platform::Data>(next->payload.asDictionary(), "data", {})))
                sent_.push_back(envelope);
        }
        EXPECT_GE(changes, 2) << "at least the store and the calendar";
        ASSERT_TRUE(step(end));
    }
    // The daemon's small store as it is on disk.
    platform::Dictionary tinyStoreOnDisk() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device_.root()))
            if (entry.path().filename() == "tinyStore.plist") {
                auto bytes = platform::readFile(entry.path().string());
                if (!bytes)
                    return {};
                auto value = platform::readPropertyList(std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
                return value && value->isDictionary() ? value->asDictionary() : platform::Dictionary{};
            }
        return {};
    }

    testsupport::Device device_;
    std::unique_ptr<phone::PhoneLink> link_;
    std::vector<std::shared_ptr<calendarsync::JAVPBProtoBuffMessage>> sent_;
};

} // namespace agendatest
