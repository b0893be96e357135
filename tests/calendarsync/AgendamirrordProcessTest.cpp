// agendamirrord started by svcmgr on its launch events: the first-unlock gate, the controller
// started once, a testing notification turned into a reset session the simulated phone runs,
// attacks on its local services, and SIGTERM ending it cleanly.
#include "platform/svcmgr/Protocol.h"
#include "tests/calendarsync/AgendamirrordFixture.h"

#include <cfloat>
#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace agendatest {
namespace {

using AgendamirrordProcessTest = AgendamirrordFixture;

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

// The way out writes only what exists: before the first unlock that is nothing.
TEST_F(AgendamirrordProcessTest, ASIGTERMBeforeTheFirstUnlockLeavesThePairingFolderEmpty) {
    ASSERT_EQ(notify_post(JAVDaemon::kSignificantTimeChange), 0u);
    ASSERT_TRUE(logShows("Waiting for first unlock"));
    const pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(logShows("SignalHandler, SIGTERM/SIGQUIT"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device_.root()))
        if (entry.path().parent_path().filename() == "AgendakitSync")
            written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{});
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
    constexpr Expected expected[] = {{"setRemCom", 10}, {"setRemCom", 10}, {"setParStt", 11},
                                     {"setAlmSno", 12}, {"setAlmSno", 12}, {"deleEvent", 13}};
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
    auto incomplete = envelopes[1]->setReminderComplete();
    EXPECT_TRUE(incomplete->hasIsComplete()) << "field 1 is written as 0, not left out";
    EXPECT_FALSE(incomplete->isComplete());
    EXPECT_EQ(incomplete->reminderTitle(), std::optional<std::string>("Bread"));
    auto status = envelopes[2]->setParticipantStatus();
    EXPECT_EQ(status->status(), uint32_t(INT32_MAX));
    EXPECT_FALSE(status->hasStoreIdentifier());
    EXPECT_EQ(status->itemIdentifier(), std::optional<std::string>("ev-1"));
    auto eventSnooze = envelopes[4]->setAlarmSnooze();
    EXPECT_EQ(eventSnooze->storeIdentifier(), std::optional<std::string>("st-1"));
    EXPECT_FALSE(eventSnooze->hasReminderTitle() || eventSnooze->hasAlarmIdentifier());
    EXPECT_EQ(envelopes[5]->deleteEvent()->eventIdentifier(), std::optional<std::string>("ev-3"));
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

// The daemon's own retry handler: a run asks for a delta and ends in "done"; after a restart
// with the fault still on disk, the check-in (without criteria now) schedules the retry again.
TEST_F(AgendamirrordProcessTest, TheRetryRunsToDoneAndARestartWithAFaultOnDiskSchedulesItAgain) {
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    runResetSession(Dictionary{
        {"kz", "end"}, {"session", "reset-1"}, {"state", "failed"}, {"code", int64_t(5)}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(logShows("Scheduling retry sync in "));
    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->fire("com.velbin.agendakitsync.retry", kLabel).ok());
    ASSERT_TRUE(logShows("Retrying a failed sync (1) (delta)"));
    auto history = [&] {
        std::vector<int64_t> states;
        auto list = control->listActivities();
        for (const auto& entry : list ? *list : platform::Array{})
            if (platform::getOr<std::string>(entry.asDictionary(),
                                             platform::svcmgr::protocol::kActivityNameKey,
                                             "") == "com.velbin.agendakitsync.retry")
                for (const auto& state : platform::getOr<platform::Array>(
                         entry.asDictionary(), platform::svcmgr::protocol::kActivityHistoryKey, {}))
                    states.push_back(state.isInt() ? state.asInt() : -1);
        return states;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto states = history();
        return !states.empty() && states.back() == int64_t(platform::svcmgr::ActivityState::Done);
    })) << "the run ends in done";
    EXPECT_EQ(occurrences(log(), "Failed to set done"), 0u);

    const pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
    ASSERT_EQ(platform::getOr<int64_t>(tinyStoreOnDisk(), "FaultCount", -1), 1);
    ASSERT_EQ(notify_post(__CalDatabaseChangedNotification), 0u);
    ASSERT_TRUE(logShows("Starting JAVSyncController", 2));
    EXPECT_TRUE(logShows("Scheduling retry sync in ", 2)) << "the check-in of the new process";
}

// Unprivileged attackers hold large and unfinished frames open on both local services; the
// daemon keeps answering others and is not replaced.
TEST_F(AgendamirrordProcessTest, FramesAttacksOnTheLocalServicesStallNoOtherClient) {
    startController();
    ASSERT_TRUE(device_.letOtherUsersThrough());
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
} // namespace agendatest
