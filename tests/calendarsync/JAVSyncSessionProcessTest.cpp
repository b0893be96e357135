// Calendar sync sessions over the companion sync service through hopd: the simulated phone's
// link, driven from this program, sends records the watch applies to its calendar database,
// sees a failed save fail its session, and takes the changes another client made on the watch.
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/kz/KZService.h"
#include "platform/tube/UnixSocket.h"
#include "tests/calendarsync/AgendaTestController.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/calendarsync/PairedPhoneSupport.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneAgenda.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>

namespace storetest {
namespace {

using platform::Data;
using platform::Dictionary;
namespace agenda = phone::agenda;

// The watch's service registers under this name and the phone's messages are addressed to it, so
// both sides must use the same one.
constexpr const char* kService = "com.velbin.private.quorl.agendakitsync";
constexpr const char* kPhone = "3C8A1F52-6B0D-4E97-9A41-7D2E5B0C8F16";

// Builds one event from 10:00 to 11:00 UTC on 1 January 2040. The uid goes into the UID property,
// by which the tests later look the event up, and lines end in CRLF as iCalendar requires.
std::string eventICS(const std::string& uid) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nSUMMARY:Event " + uid +
           "\r\nDTSTART:20400101T100000Z\r\nDTEND:20400101T110000Z\r\nEND:VEVENT\r\n"
           "END:VCALENDAR\r\n";
}

// Holds two handles on the calendar database: db_ sits behind the watch's event store, and other_
// plays a separate client that makes changes and looks at what was saved. Sessions run on the
// service's own queue, so tests poll for their outcome.
class JAVSyncSessionProcessTest : public ::testing::Test {
protected:
    JAVSyncSessionProcessTest()
        : device_(testsupport::DeviceOptions{true, testsupport::kTestTimeScale}) {}

    void SetUp() override {
        // Stops the set-up when pairing fails, since the link would then be unusable for the steps
        // that follow.
        ASSERT_NO_FATAL_FAILURE(calendarsynctest::startWithPairedPhone(device_, kPhone, link_));

        environment_ = std::make_shared<JAVEnvironment>();
        environment_->setRecordMap(JAVRecordMap::initWithPath(files_.file("RecordMap.db")));
        environment_->setTinyStore(JAVTinyStore::initWithPath(files_.file("tinyStore.plist")));
        environment_->tinyStore()->setIntegerValue(1, JAVSyncCoordinator::kHeardFromPhoneKey);
        db_ = CalDatabaseCreateWithOptions(6);
        other_ = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(db_ && other_);
        // Gives the second handle its own client name, so its saves count as another client's
        // changes and are picked up for sending.
        CalDatabaseSetClientIdentifier(other_, "com.velbin.test.otherclient");
        store_ = JAVEventStore::initWithDatabase(db_, environment_);
        controller_ = std::make_shared<AgendaTestController>(environment_, store_);
        environment_->setSyncController(controller_);
        service_ = platform::kz::KZService::initWithService(kService, 0, false);
        // The delegate is in place before the service is resumed, so no session can arrive without
        // a controller to take it. Its serial queue keeps the callbacks in order.
        service_->setDelegate(controller_, platform::dispatch::Queue::serial("agendatest.sync"));
        platform::Error error;
        ASSERT_TRUE(service_->resume(&error)) << error.description();
    }
    // Suspends the service before detaching the controller, so no new session reaches it half
    // taken down. The null checks cover a set-up that stopped early.
    void TearDown() override {
        if (service_)
            service_->suspend();
        if (environment_)
            environment_->setSyncController(nullptr);
    }

    // True only when the message was accepted for sending and then acknowledged, so a refused send
    // and a missing acknowledgement both fail the calling test.
    bool step(const Dictionary& message) {
        auto id = link_->sendMessage(kService, message);
        return id.ok() && link_->ackFor(*id);
    }
    // The phone opens the session in either direction; watchSends says whether the watch is the
    // one to supply the changes.
    bool start(const std::string& session, bool watchSends) {
        return step(Dictionary{{"kz", "start"}, {"session", session}, {"reset", false},
                               {"watchSends", watchSends}});
    }
    // The type travels as a bare number: the tests send 1 with a new record and 3 with a deletion.
    bool change(const std::string& session, const std::string& id, int64_t type,
                const Data& data) {
        return step(Dictionary{{"kz", "change"}, {"session", session}, {"objectIdentifier", id},
                               {"type", type}, {"data", data}});
    }
    bool end(const std::string& session) {
        return step(Dictionary{{"kz", "end"}, {"session", session}, {"state", "finished"}});
    }
    // The watch's next step; anything but a change is answered done.
    std::optional<phone::LinkSend> watchStep() {
        auto s = link_->nextSend();
        // A change is left unanswered so the caller decides its fate. The other steps are
        // acknowledged here, and a caller must not answer them a second time.
        if (s && stepOf(*s) != "change")
            link_->ack(s->identifier, true);
        return s;
    }
    // Gives an empty string for a payload that is no dictionary or has no step name, which matches
    // none of the steps compared against.
    static std::string stepOf(const phone::LinkSend& s) {
        return s.payload.isDictionary()
                   ? platform::getOr<std::string>(s.payload.asDictionary(), "kz", {})
                   : std::string();
    }
    void saveOther() {
        // The save returns an error when it fails, so a false value here means success.
        ASSERT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            other_, kCalDatabaseConflictPolicyOverwrite));
    }
    // Drops what this handle has cached before looking, because saves made through the other
    // handle would otherwise stay unseen. The result is null when no calendar has the UUID.
    CalCalendarRef seen(const std::string& uuid) {
        CalDatabaseRevert(other_);
        CalDatabaseReset(other_);
        return CalDatabaseCopyCalendarWithUUID(other_, uuid);
    }

    // Declared first so it is destroyed last, after the service, the store and the link that run
    // on the device.
    testsupport::Device device_;
    testsupport::TempDir files_{"agendasync"};
    std::unique_ptr<phone::PhoneLink> link_;
    std::shared_ptr<JAVEnvironment> environment_;
    CalDatabaseRef db_, other_;
    std::shared_ptr<JAVEventStore> store_;
    std::shared_ptr<AgendaTestController> controller_;
    std::shared_ptr<platform::kz::KZService> service_;
};

TEST_F(JAVSyncSessionProcessTest, ThePhonesRecordsAreAppliedAndRoutedByClass) {
    ASSERT_TRUE(start("in-1", false));
    // The order follows the references: the calendar names its store by acct-1 and the event names
    // its calendar by CAL-1, so each parent arrives before its child.
    ASSERT_TRUE(change("in-1", "acct-1", 1,
                       agenda::envelope(agenda::StoreRecord{.name = "Mail",
                                                            .accountPersistentID = "acct-1"})));
    ASSERT_TRUE(change("in-1", "CAL-1", 1,
                       agenda::envelope(agenda::CalendarRecord{.uuid = "CAL-1",
                                                               .storePersistentID = "acct-1",
                                                               .title = "Work"})));
    agenda::ICSRecord ics;
    ics.calendarUUID = "CAL-1";
    ics.syncID = "ev-1";
    ics.ics = eventICS("ev-1");
    ASSERT_TRUE(change("in-1", "ev-1", 1, agenda::envelope(ics)));
    ASSERT_TRUE(end("in-1"));
    // The acknowledgement of the end message does not show that the controller has finished, so
    // the count of ended sessions is awaited before anything is checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller_->ended() == 1; }));
    EXPECT_FALSE(controller_->lastEndError());
    EXPECT_EQ(controller_->unrouted(), 0);
    auto calendar = seen("CAL-1");
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInCalendar(other_, "ev-1", calendar));

    ASSERT_TRUE(start("in-2", false));
    // The 3 marks the change as a deletion, while the 4 belongs to the deletion record itself. The
    // record also names the calendar in which the event is to be found.
    ASSERT_TRUE(change("in-2", "ev-1", 3,
                       agenda::envelope(agenda::DeletionRecord{.syncId = "ev-1", .type = 4,
                                                               .calendarIdentifier = "CAL-1"})));
    ASSERT_TRUE(end("in-2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller_->ended() == 2; }));
    // Pushes the deletion through the store's queue and into the database, where the second handle
    // can see it.
    store_->_flushQueue();
    store_->saveDatabaseIfNeeded();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Calls seen on every poll, which refreshes the handle each time; a calendar fetched once
        // could go on showing the deleted event.
        return !CalDatabaseCopyEventWithUniqueIdentifierInCalendar(other_, "ev-1", seen("CAL-1"));
    }));
}

TEST_F(JAVSyncSessionProcessTest, AFailedSaveFailsTheSessionForThePhone) {
    ASSERT_TRUE(start("in-fail", false));
    // Armed after the session has opened, so the failure falls on the save made for the record
    // below.
    CalDatabaseFailNextSaveWithError(db_, platform::Error("CalDatabase", 13));
    // The change is still acknowledged although its save fails; the phone learns of the failure
    // from the end message.
    ASSERT_TRUE(change("in-fail", "acct-2", 1,
                       agenda::envelope(agenda::StoreRecord{.name = "Mail",
                                                            .accountPersistentID = "acct-2"})));
    std::optional<phone::LinkSend> ended;
    // Allows for other steps before the end message, but gives up after five so a watch that never
    // ends the session cannot keep the test running.
    for (int i = 0; i < 5 && !ended; ++i) {
        auto s = watchStep();
        ASSERT_TRUE(s) << "the watch told the phone nothing";
        if (stepOf(*s) == "end")
            ended = s;
    }
    ASSERT_TRUE(ended);
    auto body = ended->payload.asDictionary();
    EXPECT_NE(platform::getOr<std::string>(body, "state", {}), "finished");
    // The injected code 13 must reach the phone unchanged, not replaced by a general failure.
    EXPECT_EQ(platform::getOr<int64_t>(body, "code", 0), 13);
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller_->ended() == 1; }));
    EXPECT_TRUE(controller_->lastEndError());
}

TEST_F(JAVSyncSessionProcessTest, ThePhoneTakesAnotherClientsChangesAndTheCursorMoves) {
    // Makes a store and a calendar with no event in it, so exactly two records are due to be sent.
    auto s = CalDatabaseCreateStore(other_);
    CalStoreSetType(s, kCalStoreTypeCalDAV);
    CalStoreSetAccountPersistentID(s, std::string("acct-out"));
    auto c = CalDatabaseCreateCalendar(other_);
    CalEntitySetProperty(other_, c, "UUID", platform::Value(std::string("CAL-OUT")));
    CalStoreAddCalendar(s, c);
    saveOther();
    // Read before the session starts, because the cursor may move as soon as the session ends.
    int before = store_->changeObserver()->lastSequenceNumber();

    ASSERT_TRUE(start("out-1", true));
    std::vector<std::string> steps;
    for (;;) {
        auto next = watchStep();
        ASSERT_TRUE(next) << "the watch stopped sending";
        steps.push_back(stepOf(*next));
        // Only changes are answered here, as watchStep has already answered anything else. The
        // first other step ends the loop, and it must be the done message.
        if (steps.back() == "change")
            link_->ack(next->identifier, true);
        if (steps.back() != "change")
            break;
    }
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "change"), 2) << "the store and calendar";
    EXPECT_EQ(steps.back(), "done");
    ASSERT_TRUE(end("out-1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller_->ended() == 1; }));
    // Polled because the cursor moves in the completion, which may still be queued when the
    // session is counted as ended.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return store_->changeObserver()->lastSequenceNumber() > before; }));
}

} // namespace
} // namespace storetest
