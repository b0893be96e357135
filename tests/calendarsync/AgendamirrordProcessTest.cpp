// agendamirrord started by svcmgr on its launch events: the first-unlock gate, the controller
// started once, a testing notification turned into a reset session the simulated phone runs,
// attacks on its local services, and SIGTERM ending it cleanly.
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

#include <cfloat>
#include <climits>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

using platform::Dictionary;

constexpr const char* kService = "com.velbin.private.quorl.agendakitsync";
constexpr const char* kPhone = "5E1B7C2A-90D4-4F6B-8C3E-2A7D9F1B6E40";
constexpr const char* kLabel = agendamirrord::kJAVServiceLabel;

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class AgendamirrordProcessTest : public ::testing::Test {
protected:
    AgendamirrordProcessTest()
        : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true}) {}

    void SetUp() override {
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
        auto paired = device_.run(testsupport::builtProgram("tools/phone/phone"),
                                  {"pair", "--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(paired.exitCode, 0) << paired.err;
        auto link = phone::PhoneLink::connectAt(
            platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        link_ = std::move(*link);
        ASSERT_TRUE(link_->hello(kPhone, "Phone").ok());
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
    bool step(const Dictionary& message) {
        auto id = link_->sendMessage(kService, message);
        return id.ok() && link_->ackFor(*id);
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

    // Another client's store and calendar on the watch, then the testing notification and
    // the reset session it asks for, which the phone ends with `end`.
    void runResetSession(const Dictionary& end) {
        auto other = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(other);
        CalDatabaseSetClientIdentifier(other, "com.velbin.test.otherclient");
        auto s = CalDatabaseCreateStore(other);
        CalStoreSetType(s, kCalStoreTypeCalDAV);
        CalStoreSetAccountPersistentID(s, std::string("acct-watch"));
        auto c = CalDatabaseCreateCalendar(other);
        CalEntitySetProperty(other, c, "UUID", platform::Value(std::string("CAL-WATCH")));
        CalStoreAddCalendar(s, c);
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
};

TEST_F(AgendamirrordProcessTest, TheGateHoldsUntilTheFirstUnlockThenTheControllerStartsOnce) {
    ASSERT_EQ(notify_post(JAVDaemon::kTestingNotification), 0u);
    ASSERT_TRUE(logShows("JAVSyncController NOT started."));
    EXPECT_TRUE(logShows("Class C locked, full sync request ignored"));
    EXPECT_EQ(occurrences(log(), "Starting JAVSyncController"), 0u);
    EXPECT_TRUE(logShows("Waiting for first unlock"));

    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    ASSERT_TRUE(logShows("Got first unlock notification"));
    ASSERT_TRUE(logShows("Starting JAVSyncController"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(notify_post(__CalDatabaseChangedNotification), 0u);
    ASSERT_TRUE(logShows("Handled notification " + std::string(__CalDatabaseChangedNotification), 3));
    EXPECT_EQ(occurrences(log(), "Starting JAVSyncController"), 1u);

    // On the watch the time change is the preferences observer's, as is a mirrored key.
    ASSERT_EQ(notify_post(JAVDaemon::kSignificantTimeChange), 0u);
    EXPECT_TRUE(logShows("Calling pref observer for notification: SignificantTimeChangeNotification"));
    ASSERT_EQ(notify_post("overlayCalendarID"), 0u);
    EXPECT_TRUE(logShows("Calling pref observer for notification: overlayCalendarID"));
}

TEST_F(AgendamirrordProcessTest, ATestingNotificationAsksThePhoneForAResetSessionItThenRuns) {
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    runResetSession(Dictionary{{"kz", "end"}, {"session", "reset-1"}, {"state", "finished"}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(logShows("New estimated rates: full "));
    EXPECT_TRUE(logShows("Session timeout: 600"));

    pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(logShows("SignalHandler, SIGTERM/SIGQUIT"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
}

TEST_F(AgendamirrordProcessTest, AnEntitledClientsMutationsReachThePhoneOneEnvelopeFieldEach) {
    startController();
    auto client = launchClient("agenda_mutator_client", "mutate");
    ASSERT_TRUE(client);
    struct Expected {
        const char* type;
        int field; // of the envelope
    };
    constexpr Expected expected[] = {{"setRemCom", 10}, {"setParStt", 11}, {"setAlmSno", 12},
                                     {"setAlmSno", 12}, {"deleEvent", 13}};
    std::vector<std::shared_ptr<calendarsync::JAVPBProtoBuffMessage>> envelopes;
    for (const auto& e : expected) {
        auto message = nextMutation();
        ASSERT_TRUE(message) << "no " << e.type;
        EXPECT_EQ(message->msgType(), std::optional<std::string>(e.type));
        ASSERT_TRUE(message->data());
        auto envelope = calendarsync::JAVPBProtoBuffMessage::initWithData(*message->data());
        ASSERT_TRUE(envelope) << e.type;
        int present = envelope->hasSetReminderComplete() * 10 + envelope->hasSetParticipantStatus() * 11 +
                      envelope->hasSetAlarmSnooze() * 12 + envelope->hasDeleteEvent() * 13;
        EXPECT_EQ(present, e.field) << e.type << ": only its own field";
        EXPECT_FALSE(envelope->hasStoreWrapper() || envelope->hasICSWrapper() ||
                     envelope->hasPacketNumber());
        envelopes.push_back(envelope);
    }
    auto complete = envelopes[0]->setReminderComplete();
    EXPECT_TRUE(complete->isComplete());
    EXPECT_EQ(complete->calendarName(), std::optional<std::string>("Home"));
    EXPECT_FALSE(complete->hasReminderTitle()) << "a null string is left out";
    auto status = envelopes[1]->setParticipantStatus();
    EXPECT_EQ(status->status(), uint32_t(INT32_MAX));
    EXPECT_FALSE(status->hasStoreIdentifier());
    EXPECT_EQ(status->itemIdentifier(), std::optional<std::string>("ev-1"));
    auto eventSnooze = envelopes[3]->setAlarmSnooze();
    EXPECT_EQ(eventSnooze->storeIdentifier(), std::optional<std::string>("st-1"));
    EXPECT_FALSE(eventSnooze->hasReminderTitle() || eventSnooze->hasAlarmIdentifier());
    EXPECT_EQ(envelopes[4]->deleteEvent()->eventIdentifier(), std::optional<std::string>("ev-3"));
    EXPECT_TRUE(logShows("Sent deleteEvent message, identifier: "));

    // The phone's own mutation is not carried out on the watch.
    ASSERT_TRUE(link_->sendData(JAVRPCEndpoint::kService,
                                ZULMessaging::_makeWireMessageType("setParStt", platform::Data{1, 2}))
                    .ok());
    EXPECT_TRUE(logShows("Called on watch."));
}

TEST_F(AgendamirrordProcessTest, AClientWithoutTheEntitlementIsRefusedTheStatusReporterStaysOpen) {
    startController();
    auto client = launchClient("agenda_plain_client", "mutate");
    ASSERT_TRUE(client);
    ASSERT_TRUE(logShows("Refusing mutator client"));
    EXPECT_EQ(occurrences(log(), "Sent "), 0u);

    auto answer = device_.run(testsupport::builtProgram("tests/calendarsync/agenda_plain_client"),
                              {"status"});
    EXPECT_EQ(answer.exitCode, 0) << answer.err;
    EXPECT_NE(answer.out.find("syncing: 0"), std::string::npos) << answer.out;
}

// A failed session counts a fault and schedules a retry; SIGTERM right after leaves the count
// on disk.
TEST_F(AgendamirrordProcessTest, AFailedSessionsFaultIsOnDiskAfterSIGTERM) {
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    runResetSession(Dictionary{{"kz", "end"}, {"session", "reset-1"}, {"state", "failed"},
                               {"code", int64_t(5)}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(logShows("Scheduling retry sync in "));
    // The retry activity in its run state asks for a delta.
    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->fire("com.velbin.agendakitsync.retry", kLabel).ok());
    EXPECT_TRUE(logShows("Retrying a failed sync (1) (delta)"));
    pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(logShows("SignalHandler, SIGTERM/SIGQUIT"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
    auto stored = tinyStoreOnDisk();
    EXPECT_EQ(platform::getOr<int64_t>(stored, "FaultCount", -1), 1);
    EXPECT_EQ(platform::getOr<int64_t>(stored, "RetryMustBeReset", -1), 1);
}

// Unprivileged attackers hold large and unfinished frames open on both local services; the
// daemon keeps answering others and is not replaced.
TEST_F(AgendamirrordProcessTest, FramesAttacksOnTheLocalServicesStallNoOtherClient) {
    startController();
    const std::string top = device_.root().substr(0, device_.root().rfind('/'));
    ASSERT_EQ(::chmod(top.c_str(), 0711), 0);
    pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    struct Attack {
        const char* service;
        const char* mode;
        const char* connections;
        const char* bytes;
    };
    constexpr Attack attacks[] = {
        {agendamirrord::kJAVStatusReporterService, "partial", "16", "1000000"},
        {agendamirrord::kJAVStatusReporterService, "data", "4", "12000000"},
        {agendamirrord::kJAVMutatorService, "partial", "16", "1000000"},
        {agendamirrord::kJAVMutatorService, "entries", "4", "12000000"},
    };
    int n = 0;
    for (const auto& a : attacks) {
        SCOPED_TRACE(std::string(a.service) + " " + a.mode);
        const std::string out = device_.scratch("attacker-" + std::to_string(++n) + ".out");
        auto attacker = testsupport::Process::start(
            {{testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker"),
              device_.hostPath(platform::tube::ServiceSocket::kDirectoryDevicePath) + "/" + a.service,
              a.mode, a.connections, a.bytes},
             testsupport::environmentWith({}),
             out,
             {}});
        ASSERT_TRUE(attacker.ok());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto text = platform::readFile(out);
            return text && text->find("sent") != std::string::npos;
        }, std::chrono::seconds(30)));
        auto answer = device_.run(testsupport::builtProgram("tests/calendarsync/agenda_plain_client"),
                                  {"status"});
        EXPECT_EQ(answer.exitCode, 0) << answer.err;
        EXPECT_NE(answer.out.find("syncing: "), std::string::npos);
        (*attacker)->stop(std::chrono::seconds(1));
    }
    EXPECT_EQ(device_.servicePid(kLabel), pid);
}

} // namespace
