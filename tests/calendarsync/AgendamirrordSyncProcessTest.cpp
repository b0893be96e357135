// agendamirrord's sessions with the simulated phone, the daemon under svcmgr: the phone's
// delta landing in the calendar files, the migration check before and after that, another
// client's changes going out with one refused on the way, the status reporter while faults
// are recorded, and hopd starting the daemon for a phone's message.
#include "tests/calendarsync/AgendamirrordFixture.h"

#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncController.h"
#include "calendarsync/JAVSyncWindow.h"
#include "platform/caldb/CalendarItemFunctions.h"
#include "platform/caldb/CalendarStoreFunctions.h"
#include "tools/phone/PhoneAgenda.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sqlite3.h>

namespace agendatest {
namespace {

using platform::Data;
namespace agenda = phone::agenda;

std::string eventICS(const std::string& uid, const std::string& summary,
                     const std::string& extra = "") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nSUMMARY:" + summary +
           "\r\nDTSTART:20400101T100000Z\r\nDTEND:20400101T110000Z\r\n" + extra +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Rows of a table of an SQLite file; -1 when it cannot be read.
int64_t sqliteRows(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return n;
}

// Counts posts of a process-wide notification.
class PostCounter {
public:
    explicit PostCounter(const char* name) {
        notify_register_dispatch(name, &token_, platform::dispatch::Queue::serial("agendatest.posts"),
                                 [count = count_](int) { ++*count; });
    }
    ~PostCounter() { notify_cancel(token_); }
    int count() const { return *count_; }

private:
    int token_ = 0;
    // Shared with the handler, which may still run once cancelled.
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

class AgendamirrordSyncProcessTest : public AgendamirrordFixture {
protected:
    // Tried again until the watch's sync service is open.
    bool start(const std::string& session, bool watchSends, bool reset = false) {
        return testsupport::waitUntil([&] {
            return step(Dictionary{{"kz", "start"}, {"session", session}, {"reset", reset},
                                   {"watchSends", watchSends}});
        }, std::chrono::seconds(60));
    }
    bool change(const std::string& session, const std::string& id, int64_t type, const Data& data) {
        return step(Dictionary{{"kz", "change"}, {"session", session}, {"objectIdentifier", id},
                               {"type", type}, {"data", data}});
    }
    bool end(const std::string& session) {
        return step(Dictionary{{"kz", "end"}, {"session", session}, {"state", "finished"}});
    }
    // A receiving session of one store, so that the watch has heard from the phone.
    void hearFromPhone() {
        ASSERT_TRUE(start("hello", false));
        ASSERT_TRUE(change("hello", "acct-0", 1,
                           agenda::envelope(agenda::StoreRecord{.name = "Home",
                                                                .accountPersistentID = "acct-0"})));
        ASSERT_TRUE(end("hello"));
        ASSERT_TRUE(logShows("Recv complete with error: None"));
    }
    // The file of the daemon's pairing folder with this name; empty when there is none.
    std::string pairingFile(const std::string& name) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device_.root()))
            if (entry.path().filename() == name &&
                entry.path().parent_path().filename() == "AgendakitSync")
                return entry.path().string();
        return {};
    }
    bool storedInteger(const std::string& key, int64_t atLeast) const {
        return testsupport::waitUntil([&] {
            return platform::getOr<int64_t>(tinyStoreOnDisk(), key, INT64_MIN) >= atLeast;
        }, std::chrono::seconds(20));
    }
    // Another client's store, calendar and `events` events on the watch.
    void otherClientsCalendar(int events) {
        auto other = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(other);
        CalDatabaseSetClientIdentifier(other, "com.velbin.test.otherclient");
        auto s = CalDatabaseCreateStore(other);
        CalStoreSetType(s, kCalStoreTypeCalDAV);
        CalStoreSetAccountPersistentID(s, std::string("acct-watch"));
        CalStoreSetAllowsEvents(s, true);
        auto c = CalDatabaseCreateCalendar(other);
        CalEntitySetProperty(other, c, "UUID", platform::Value(std::string("CAL-WATCH")));
        CalStoreAddCalendar(s, c);
        const double tomorrow = JAVSyncWindow::currentAbsoluteTime() + 86400;
        for (int i = 0; i < events; ++i) {
            auto e = CalDatabaseCreateEvent(other);
            CalCalendarItemSetUniqueIdentifier(e, "watch-ev-" + std::to_string(i));
            CalCalendarItemSetSummary(e, "Watch event " + std::to_string(i));
            CalEventSetStartDate(e, tomorrow + i * 3600);
            CalEventSetEndDate(e, tomorrow + i * 3600 + 1800);
            CalCalendarAddEvent(c, e);
        }
        ASSERT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            other, kCalDatabaseConflictPolicyOverwrite));
    }
};

TEST_F(AgendamirrordSyncProcessTest, ThePhonesDeltaReachesTheCalendarFilesAndTheMigrationCheckFollows) {
    startController();
    ASSERT_EQ(notify_post(JAVDaemon::kMigrationDidFinish), 0u);
    ASSERT_TRUE(logShows("Migration check dropped as we haven't heard from the phone yet."));

    PostCounter saving(JAVAgendakitSyncIsSaving), saved(JAVAgendakitSyncSaveComplete);
    ASSERT_TRUE(start("in-1", false));
    ASSERT_TRUE(change("in-1", "acct-1", 1,
                       agenda::envelope(agenda::StoreRecord{.name = "Mail",
                                                            .accountPersistentID = "acct-1"})));
    ASSERT_TRUE(change("in-1", "CAL-1", 1,
                       agenda::envelope(agenda::CalendarRecord{.uuid = "CAL-1",
                                                               .storePersistentID = "acct-1",
                                                               .title = "Work",
                                                               .isDefaultEventCalendar = true})));
    for (const char* uid : {"ev-1", "ev-2"}) {
        agenda::ICSRecord ics;
        ics.calendarUUID = "CAL-1";
        ics.syncID = uid;
        ics.ics = eventICS(uid, std::string("Event ") + uid);
        ASSERT_TRUE(change("in-1", uid, 1, agenda::envelope(ics)));
    }
    // An invitation still to be answered, which the seen map remembers.
    agenda::ICSRecord invitation;
    invitation.calendarUUID = "CAL-1";
    invitation.syncID = "inv-1";
    invitation.ics = eventICS("inv-1", "Invitation",
                              "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:me@example.com\r\n"
                              "ORGANIZER:mailto:boss@example.com\r\n");
    invitation.metadata = {agenda::ItemMetadata{.key = "inv-1", .selfAttendeeEmail = "me@example.com",
                                                .selfAttendeeUUID = "mailto:me@example.com"}};
    ASSERT_TRUE(change("in-1", "inv-1", 1, agenda::envelope(invitation)));
    ASSERT_TRUE(end("in-1"));
    ASSERT_TRUE(logShows("Recv complete with error: None"));

    ASSERT_TRUE(start("in-2", false));
    ASSERT_TRUE(change("in-2", "ev-2", 3,
                       agenda::envelope(agenda::DeletionRecord{.syncId = "ev-2", .type = 4,
                                                               .calendarIdentifier = "CAL-1"})));
    ASSERT_TRUE(end("in-2"));
    ASSERT_TRUE(logShows("Recv complete with error: None", 2));

    auto db = CalDatabaseCreateWithOptions(6);
    ASSERT_TRUE(db);
    auto calendar = CalDatabaseCopyCalendarWithUUID(db, "CAL-1");
    ASSERT_TRUE(calendar) << "the phone's calendar is in the watch's database";
    EXPECT_EQ(CalCalendarCopyTitle(calendar), std::optional<std::string>("Work"));
    auto defaultCalendar = CalDatabaseCopyDefaultCalendarForNewEvents(db);
    ASSERT_TRUE(defaultCalendar);
    EXPECT_EQ(CalCalendarCopyUUID(defaultCalendar), std::optional<std::string>("CAL-1"));
    auto event = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(db, "ev-1", calendar);
    ASSERT_TRUE(event);
    EXPECT_EQ(CalCalendarItemCopySummary(event), std::optional<std::string>("Event ev-1"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        CalDatabaseReset(db);
        return !CalDatabaseCopyEventWithUniqueIdentifierInCalendar(
            db, "ev-2", CalDatabaseCopyCalendarWithUUID(db, "CAL-1"));
    })) << "the deletion was applied";

    EXPECT_TRUE(storedInteger(JAVSyncController::kHeardFromPhoneKey, 1));
    EXPECT_TRUE(storedInteger(JAVSyncController::kMigrationSyncCountKey, 1));
    EXPECT_TRUE(testsupport::waitUntil([&] { return saving.count() >= 2 && saved.count() >= 2; }))
        << saving.count() << " saving, " << saved.count() << " saved";

    // Once the phone has been heard from and a receive counted, no migration sync is needed.
    ASSERT_EQ(notify_post(JAVDaemon::kMigrationDidFinish), 0u);
    EXPECT_TRUE(logShows("Migration number is fine, no migration sync needed."));

    // What the maps hold is on disk once SIGTERM has committed it.
    pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
    const std::string recordMap = pairingFile("RecordMap.db");
    ASSERT_FALSE(recordMap.empty());
    EXPECT_GT(sqliteRows(recordMap, "record"), 0) << "the store, the calendar and the event are mapped";
    const std::string seenMap = pairingFile("SeenMap.db");
    ASSERT_FALSE(seenMap.empty());
    EXPECT_EQ(sqliteRows(seenMap, "seendata"), 1) << "the invitation";
}

// On a device that is not internal, with no "Obfuscate" preference, the daemon's log never
// shows what the phone's records say.
TEST_F(AgendamirrordSyncProcessTest, TitlesTheDaemonLogsAreRedactedOnAnOrdinaryDevice) {
    startController();
    ASSERT_TRUE(start("in-private", false));
    ASSERT_TRUE(change(
        "in-private", "acct-p", 1,
        agenda::envelope(agenda::StoreRecord{.name = "Mail", .accountPersistentID = "acct-p"})));
    ASSERT_TRUE(
        change("in-private", "CAL-P", 1,
               agenda::envelope(agenda::CalendarRecord{
                   .uuid = "CAL-P", .storePersistentID = "acct-p", .title = "Divorce lawyer"})));
    agenda::ICSRecord ics;
    ics.calendarUUID = "CAL-P";
    ics.syncID = "ev-p";
    ics.ics = eventICS("ev-p", "Clinic visit");
    ASSERT_TRUE(change("in-private", "ev-p", 1, agenda::envelope(ics)));
    ASSERT_TRUE(end("in-private"));
    ASSERT_TRUE(logShows("Recv complete with error: None"));
    ASSERT_NE(log().find("Created calendar with title"), std::string::npos);
    EXPECT_EQ(log().find("Divorce lawyer"), std::string::npos);
    EXPECT_EQ(log().find("Clinic visit"), std::string::npos);
}

// A reset session from the phone first empties what the phone synced before.
TEST_F(AgendamirrordSyncProcessTest, AReceivedResetSessionResetsTheDataStore) {
    startController();
    auto receive = [&](const std::string& session, bool reset, const std::string& account,
                       const std::string& calendar) {
        ASSERT_TRUE(start(session, false, reset));
        ASSERT_TRUE(change(session, account, 1,
                           agenda::envelope(agenda::StoreRecord{.name = "Mail",
                                                                .accountPersistentID = account})));
        ASSERT_TRUE(change(session, calendar, 1,
                           agenda::envelope(agenda::CalendarRecord{.uuid = calendar,
                                                                   .storePersistentID = account,
                                                                   .title = "Work"})));
        ASSERT_TRUE(end(session));
    };
    receive("in-1", false, "acct-old", "CAL-OLD");
    ASSERT_TRUE(logShows("Recv complete with error: None"));
    receive("reset-in", true, "acct-new", "CAL-NEW");
    ASSERT_TRUE(logShows("Recv complete with error: None", 2));
    auto db = CalDatabaseCreateWithOptions(6);
    EXPECT_TRUE(CalDatabaseCopyCalendarWithUUID(db, "CAL-NEW"));
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(db, "CAL-OLD")) << "the reset removed it";
}

// A change from the phone that decodes to no record ends its session with an error; nothing
// is applied, the daemon goes on and takes the next session.
TEST_F(AgendamirrordSyncProcessTest, ThePhonesGarbageEndsItsSessionAndChangesNothing) {
    startController();
    const pid_t pid = device_.servicePid(kLabel);
    struct Bad {
        const char* name;
        int64_t type;
        Data data;
    };
    const Bad bad[] = {
        {"not a message", 1, Data{0xff, 0xff, 0xff, 0xff, 0x0f, 0x12, 0x80}},
        {"empty, of no change type", 9, Data{}},
        {"an envelope of no known record", 1, agenda::envelope(99, agenda::Message().varint(1, 5))},
    };
    size_t ended = 0;
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        const std::string session = "in-bad-" + std::to_string(ended);
        ASSERT_TRUE(start(session, false));
        change(session, "junk", b.type, b.data);
        end(session);
        ASSERT_TRUE(logShows("Recv complete with error: ", ++ended));
        EXPECT_EQ(device_.servicePid(kLabel), pid);
    }
    EXPECT_EQ(occurrences(log(), "Recv complete with error: None"), 0u);
    ASSERT_TRUE(start("in-good", false));
    ASSERT_TRUE(change("in-good", "acct-ok", 1,
                       agenda::envelope(agenda::StoreRecord{.name = "Mail", .accountPersistentID = "acct-ok"})));
    ASSERT_TRUE(end("in-good"));
    ASSERT_TRUE(logShows("Recv complete with error: None"));
    auto db = CalDatabaseCreateWithOptions(6);
    std::vector<std::string> accounts;
    for (const auto& store : CalDatabaseCopyOfAllStores(db))
        accounts.push_back(CalStoreCopyAccountPersistentID(store).value_or(""));
    EXPECT_EQ(std::count(accounts.begin(), accounts.end(), "acct-ok"), 1);
}

TEST_F(AgendamirrordSyncProcessTest, AReceiveEndingWithAnErrorStillEndsTheUpdateSession) {
    startController();
    PostCounter saved(JAVAgendakitSyncSaveComplete);
    ASSERT_TRUE(start("in-bad", false));
    ASSERT_TRUE(change("in-bad", "acct-9", 1,
                       agenda::envelope(agenda::StoreRecord{.name = "Mail",
                                                            .accountPersistentID = "acct-9"})));
    ASSERT_TRUE(step(Dictionary{{"kz", "end"}, {"session", "in-bad"}, {"state", "failed"},
                                {"code", int64_t(5)}}));
    ASSERT_TRUE(logShows("Recv complete with error: "));
    EXPECT_TRUE(testsupport::waitUntil([&] { return saved.count() >= 1; }));
    EXPECT_TRUE(storedInteger(JAVSyncController::kHeardFromPhoneKey, 1));

    // The update session was closed: another client's change still goes out.
    otherClientsCalendar(1);
    std::optional<phone::LinkSend> request;
    do {
        request = nextStep();
        ASSERT_TRUE(request) << "the watch asked for no session";
        link_->ack(request->identifier, true);
    } while (stepOf(*request) != "request");
}

TEST_F(AgendamirrordSyncProcessTest, AnotherClientsChangesGoOutAndARefusedOneIsOfferedAgain) {
    startController();
    hearFromPhone();
    if (HasFatalFailure())
        return;
    const int64_t cursorBefore =
        platform::getOr<int64_t>(tinyStoreOnDisk(), JAVChangeObserver::kSequenceKey, 0);

    otherClientsCalendar(4);
    std::optional<phone::LinkSend> request;
    do {
        request = nextStep();
        ASSERT_TRUE(request) << "the watch asked for no session";
        link_->ack(request->identifier, true);
    } while (stepOf(*request) != "request");
    EXPECT_FALSE(platform::getOr<bool>(request->payload.asDictionary(), "reset", true)) << "a delta";

    ASSERT_TRUE(start("out-1", true));
    std::vector<std::string> offered;
    std::vector<uint32_t> packets;
    for (;;) {
        auto next = nextStep();
        ASSERT_TRUE(next) << "the watch stopped sending";
        // A change the database announced late can make the watch ask for a session again.
        if (stepOf(*next) == "request") {
            link_->ack(next->identifier, true);
            continue;
        }
        if (stepOf(*next) != "change") {
            link_->ack(next->identifier, true);
            EXPECT_EQ(stepOf(*next), "done");
            break;
        }
        offered.push_back(platform::getOr<std::string>(next->payload.asDictionary(),
                                                       "objectIdentifier", ""));
        auto envelope = calendarsync::JAVPBProtoBuffMessage::initWithData(
            platform::getOr<Data>(next->payload.asDictionary(), "data", {}));
        ASSERT_TRUE(envelope && envelope->hasPacketNumber()) << offered.back();
        packets.push_back(envelope->packetNumber());
        const bool refuse = offered.size() == 3;
        link_->ack(next->identifier, !refuse, refuse ? 2011 : 0);
    }
    ASSERT_EQ(offered.size(), 7u) << "the store, the calendar, four events and one again";
    EXPECT_EQ(offered[3], offered[2]) << "the refused change comes first again";
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()).size(), 6u);
    for (size_t i = 1; i < packets.size(); ++i)
        EXPECT_EQ(packets[i], packets[i - 1] + 1) << "packet numbers run on, also past the refusal";
    ASSERT_TRUE(end("out-1"));
    ASSERT_TRUE(logShows("New estimated rates: full "));
    EXPECT_TRUE(storedInteger(JAVChangeObserver::kSequenceKey, cursorBefore + 1))
        << "the cursor moved past the changes sent";
    EXPECT_EQ(platform::getOr<int64_t>(tinyStoreOnDisk(), "FaultCount", 0), 0);
}

// The testing notification's reset session carries the stores, the calendars with their
// default flags, the events in the sync window and the open tasks.
TEST_F(AgendamirrordSyncProcessTest, AResetSessionCarriesTheWindowsEventsAndOpenTasks) {
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    const double now = JAVSyncWindow::currentAbsoluteTime();
    runResetSession(Dictionary{{"kz", "end"}, {"session", "reset-1"}, {"state", "finished"}},
                    [now](const CalDatabaseRef& db, const CalCalendarRef& calendar) {
        auto event = [&](const std::string& uid, double start) {
            auto e = CalDatabaseCreateEvent(db);
            CalCalendarItemSetUniqueIdentifier(e, uid);
            CalCalendarItemSetSummary(e, uid);
            CalEventSetStartDate(e, start);
            CalEventSetEndDate(e, start + 1800);
            CalCalendarAddEvent(calendar, e);
        };
        event("in-window", now + 86400);
        event("far-future", now + 90 * 86400);
        auto task = CalDatabaseCreateTask(db);
        CalCalendarItemSetUniqueIdentifier(task, "open-task");
        CalCalendarItemSetSummary(task, "open-task");
        CalCalendarAddTask(calendar, task);
        CalDatabaseSetDefaultCalendarForNewEvents(db, calendar, 0);
    });
    if (HasFatalFailure())
        return;
    int stores = 0;
    std::shared_ptr<calendarsync::JAVPBCalendarWrapper> calendar;
    std::string items;
    for (const auto& envelope : sent_) {
        stores += envelope->hasStoreWrapper();
        if (envelope->hasCalendarWrapper())
            calendar = envelope->calendarWrapper();
        if (envelope->hasICSWrapper())
            items += envelope->iCSWrapper()->syncID().value_or("") + " ";
    }
    EXPECT_GE(stores, 1);
    ASSERT_TRUE(calendar) << "the calendar went";
    EXPECT_TRUE(calendar->isDefaultEventCalendar());
    EXPECT_NE(items.find("in-window"), std::string::npos) << items;
    EXPECT_NE(items.find("open-task"), std::string::npos) << items;
    EXPECT_EQ(items.find("far-future"), std::string::npos) << items;
}

// A fault is reported while it is being worked off.
TEST_F(AgendamirrordSyncProcessTest, TheStatusReporterAnswersYesWhileFaultsAreRecorded) {
    startController();
    auto status = [&] {
        auto answer = device_.run(testsupport::builtProgram("tests/calendarsync/agenda_plain_client"),
                                  {"status"});
        EXPECT_EQ(answer.exitCode, 0) << answer.err;
        return answer.out;
    };
    EXPECT_NE(status().find("syncing: 0"), std::string::npos);
    runResetSession(Dictionary{{"kz", "end"}, {"session", "reset-1"}, {"state", "failed"},
                               {"code", int64_t(5)}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(logShows("Scheduling retry sync in "));
    EXPECT_NE(status().find("syncing: 1"), std::string::npos);
}

// The daemon is not running: the phone's message to the sync service is refused, hopd raises
// the launch event, svcmgr starts the daemon, and the phone's next try gets through.
TEST_F(AgendamirrordSyncProcessTest, APhonesMessageStartsTheDaemonThroughHopd) {
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    ASSERT_EQ(device_.servicePid(kLabel), 0);
    ASSERT_TRUE(start("in-hop", false))
        << "the sync service never opened";
    EXPECT_TRUE(logShows("Launched from HOP"));
    EXPECT_GT(device_.servicePid(kLabel), 0);
    ASSERT_TRUE(change("in-hop", "acct-h", 1,
                       agenda::envelope(agenda::StoreRecord{.name = "Mail",
                                                            .accountPersistentID = "acct-h"})));
    ASSERT_TRUE(end("in-hop"));
    EXPECT_TRUE(logShows("Recv complete with error: None"));
}

} // namespace
} // namespace agendatest
