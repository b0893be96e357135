// Store, calendar and deletion records from the phone applied to a calendar database that
// another client seeded, checked in the file itself.
#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/tracepoints/KDebugTrace.h"
#include "tests/calendarsync/AgendaTestSupport.h"
#include "tools/phone/PhoneAgenda.h"

namespace storetest {
namespace {

namespace agenda = phone::agenda;

// Two stores are seeded: a CalDAV one that takes part in sync and a native one that must come
// through unchanged. Each test sends records through apply() and then reads the database, while
// recorded trace points tell how many saves the store made.
class JAVEventStoreIncomingTest : public AgendaStoreTest {
protected:
    void SetUp() override {
        AgendaStoreTest::SetUp();
        work_ = seedStore(kCalStoreTypeCalDAV, "acct-1");
        calendar_ = seedCalendar(work_, "CAL-1");
        native_ = seedStore(kCalStoreTypeNative, "native-1");
        nativeCalendar_ = seedCalendar(native_, "NAT-CAL");
        seedEvent(nativeCalendar_, "NAT-EV");
        seedSave();
        // Recorded trace points are kept outside the fixture, so they are cleared once seeding is
        // done and saves() counts from zero in each test.
        platform::tracepoints::clearRecordedTracePoints();
    }
    // Decodes the phone's envelope and hands the record on as the sync controller does.
    void apply(const platform::Data& envelope) {
        // The serializer returns a common base type, and the casts pick the one store method that
        // fits. A change that is null or of another type matches no branch and is dropped without
        // a failure, so a test has to check for the effect it expects.
        auto change = JAVProtobufSerializer().changeFromData(envelope,
                                                             platform::kz::KZChangeType::Update);
        if (auto s = std::dynamic_pointer_cast<JAVStoreWrapper>(change))
            store_->updateStore(s);
        else if (auto c = std::dynamic_pointer_cast<JAVCalendarWrapper>(change))
            store_->updateCalendar(c);
        else if (auto i = std::dynamic_pointer_cast<JAVICSWrapper>(change))
            store_->updateICS(i);
        else if (auto d = std::dynamic_pointer_cast<JAVDeletionWrapper>(change))
            store_->deleteItem(d);
        // The callers query the database straight away, so pending work is flushed before
        // returning.
        flush();
    }
    // The type is a plain number so that a test can send a value that is none of the wrapper's
    // named types. Leaving out the calendar sends the record without one.
    void deletion(uint32_t type, const std::string& id,
                  std::optional<std::string> calendar = std::nullopt) {
        apply(agenda::envelope(agenda::DeletionRecord{.syncId = id, .type = type,
                                                      .calendarIdentifier = calendar}));
    }
    // Adds 1 for each trace point that marks the beginning of a save. The count runs from the
    // start of the test, not from the last record.
    size_t saves() const {
        size_t n = 0;
        for (const auto& t : platform::tracepoints::recordedTracePoints())
            n += t.code == kJAVTraceSaveBegin;
        return n;
    }
    // Counts over all calendars and includes detached occurrences, which share their master's
    // identifier.
    int64_t items(const std::string& uid) const {
        return rows("CalendarItem", "unique_identifier = '" + uid + "'");
    }
    // There is no WHERE clause because Settings is read as a table with a single row.
    std::optional<int64_t> setting(const std::string& column) const {
        return sqlInt("SELECT " + column + " FROM Settings");
    }
    // Doubles as an existence check: the result is empty when no calendar has this UUID.
    std::optional<int64_t> calendarRow(const std::string& uuid) const {
        return sqlInt("SELECT ROWID FROM Calendar WHERE UUID = '" + uuid + "'");
    }

    CalStoreRef work_, native_;
    CalCalendarRef calendar_, nativeCalendar_;
};

TEST_F(JAVEventStoreIncomingTest, AStoreRecordCreatesAStoreOnceAndThenUpdatesIt) {
    apply(agenda::envelope(agenda::StoreRecord{.name = "Mail", .accountPersistentID = "acct-9"}));
    EXPECT_EQ(rows("Store", "account_persistent_id = 'acct-9'"), 1);
    EXPECT_EQ(sqlText("SELECT name FROM Store WHERE account_persistent_id = 'acct-9'"), "Mail");
    EXPECT_EQ(log_.count("Create or update store: "), 1u);
    // The row number is kept so that the second record can be shown to update this row. A delete
    // followed by an insert would also leave one store with the new name.
    auto row = sqlInt("SELECT ROWID FROM Store WHERE account_persistent_id = 'acct-9'");
    // A store is mapped under its persistent account id alone, without the calendar suffix that
    // items carry.
    EXPECT_TRUE(environment_->recordMap()->isIdentifierPresent(
        "acct-9", CalEntityCopyRecordID(CalDatabaseCopyStoreWithPersistentID(db_, "acct-9"))));

    apply(agenda::envelope(agenda::StoreRecord{.name = "Mail 2", .accountPersistentID = "acct-9"}));
    EXPECT_EQ(rows("Store", "account_persistent_id = 'acct-9'"), 1);
    EXPECT_EQ(sqlText("SELECT name FROM Store WHERE account_persistent_id = 'acct-9'"), "Mail 2");
    EXPECT_EQ(sqlInt("SELECT ROWID FROM Store WHERE account_persistent_id = 'acct-9'"), row);
}

TEST_F(JAVEventStoreIncomingTest, ALocalStoreRecordWithoutALocalStoreCreatesNothing) {
    // Without this setting the database has no local store to match the record. The store must log
    // an error and not create a second, ordinary one.
    sqlExec("UPDATE Settings SET local_store_id = NULL");
    int64_t before = rows("Store");
    apply(agenda::envelope(agenda::StoreRecord{.name = "Local", .type = 0, .isLocalStore = true}));
    EXPECT_EQ(rows("Store"), before);
    EXPECT_EQ(log_.countAtLevel("Received store wrapper that I'm not sure how to process: ",
                                platform::log::kLevelError),
              1u);
}

// The number is a set of bits: 1 stands for events, 2 for tasks and 3 for both. With 4 or 0
// neither known bit is set and no calendar is made, which shows as an empty mask.
TEST_F(JAVEventStoreIncomingTest, ANewCalendarHoldsWhatItsSupportedEntityTypesSay) {
    struct Case {
        uint64_t types;
        std::optional<int64_t> mask;
    } cases[] = {{1, kCalCalendarEntityMaskEvents},
                 {2, kCalCalendarEntityMaskTasks},
                 {3, kCalCalendarEntityMaskEvents | kCalCalendarEntityMaskTasks},
                 {4, std::nullopt},
                 {0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.types);
        // A separate UUID for each case makes every record create a calendar instead of updating
        // the previous one.
        std::string uuid = "NEW-" + std::to_string(c.types);
        apply(agenda::envelope(agenda::CalendarRecord{.uuid = uuid, .storePersistentID = "acct-1",
                                                      .title = "New",
                                                      .supportedEntityTypes = c.types}));
        EXPECT_EQ(sqlInt("SELECT entity_mask FROM Calendar WHERE UUID = '" + uuid + "'"), c.mask);
        if (c.mask) {
            EXPECT_EQ(sqlInt("SELECT store_id FROM Calendar WHERE UUID = '" + uuid + "'"),
                      sqlInt("SELECT ROWID FROM Store WHERE account_persistent_id = 'acct-1'"));
        }
    }
    // A record without attributes doesn't describe a calendar to create, so the step that sets
    // defaults finds none. The count of 1 also shows that no record in the loop logged this line.
    apply(agenda::envelope(agenda::CalendarRecord{.uuid = "BARE", .withAttributes = false}));
    EXPECT_FALSE(calendarRow("BARE"));
    EXPECT_EQ(log_.count("Asked to set a nonexistent calendar as the default. Ignoring."), 1u);
}

TEST_F(JAVEventStoreIncomingTest, ACalendarOfAnUnknownStoreGoesToTheLocalStoreOrNowhere) {
    // The named store doesn't exist but a local one does, so the calendar is created there and the
    // missing store is logged as an error.
    apply(agenda::envelope(agenda::CalendarRecord{.uuid = "ORPHAN", .storePersistentID = "gone"}));
    EXPECT_EQ(sqlInt("SELECT store_id FROM Calendar WHERE UUID = 'ORPHAN'"), setting("local_store_id"));
    EXPECT_EQ(log_.countAtLevel("Store not found with storeID: ", platform::log::kLevelError), 1u);
    EXPECT_EQ(log_.count("Created calendar with title "), 1u);

    sqlExec("UPDATE Settings SET local_store_id = NULL");
    // The setting was changed by SQL, outside db_, which has already worked with the local store
    // for ORPHAN. Resetting it makes it read the file again, and this runs on the store's queue
    // because the store uses db_ there.
    store_->queue()->sync([&] { CalDatabaseReset(db_); });
    apply(agenda::envelope(agenda::CalendarRecord{.uuid = "HOMELESS", .storePersistentID = "gone"}));
    EXPECT_FALSE(calendarRow("HOMELESS"));
    EXPECT_EQ(log_.countAtLevel("No local store to hold calendar HOMELESS",
                                platform::log::kLevelError),
              1u);
}

TEST_F(JAVEventStoreIncomingTest, DefaultCalendarsFollowTheFlagsAndOnlyTrueFlagsMoveThem) {
    // Only the event flag is set, so the default for events moves to CAL-1 while the one for tasks
    // has to stay elsewhere.
    apply(agenda::envelope(agenda::CalendarRecord{.uuid = "CAL-1", .storePersistentID = "acct-1",
                                                  .title = "Work",
                                                  .isDefaultEventCalendar = true}));
    EXPECT_EQ(setting("default_event_calendar_id"), calendarRow("CAL-1"));
    EXPECT_NE(setting("default_task_calendar_id"), calendarRow("CAL-1")) << "a false flag";
    EXPECT_EQ(log_.count("Setting default event calendar to calendar with name"), 1u);

    // Built directly, without a store or attributes, so that the default flag is the only thing
    // that could count as a change.
    auto again = JAVCalendarWrapper::initWithStoreIdentifier(std::nullopt, nullptr, "CAL-1");
    again->isDefaultEventCalendar = true;
    // Starts as true so that the false checked below must come from the call.
    bool changed = true;
    store_->queue()->sync([&] {
        changed = store_->_updateCalendar(CalDatabaseCopyCalendarWithUUID(db_, "CAL-1"), *again);
    });
    EXPECT_FALSE(changed) << "already the default";
    EXPECT_EQ(log_.count("Setting default event calendar to calendar with name"), 1u);

    // The flag is now false. That must not take the default away from CAL-1, since a false flag
    // means no statement about the default.
    apply(agenda::envelope(agenda::CalendarRecord{.uuid = "CAL-1", .storePersistentID = "acct-1",
                                                  .title = "Work"}));
    EXPECT_EQ(setting("default_event_calendar_id"), calendarRow("CAL-1"));
}

TEST_F(JAVEventStoreIncomingTest, DeletionsOfEachTypeRemoveTheirEntityAndKeepItsRowMapping) {
    auto other = seedStore(kCalStoreTypeExchange, "acct-del");
    seedCalendar(other, "CAL-IN-DEL");
    seedCalendar(work_, "CAL-DEL");
    auto event = seedEvent(calendar_, "EV-DEL");
    seedTask(calendar_, "TK-DEL");
    seedSave();
    // The event is looked up again through db_ because the row mapping belongs to the store's
    // side, while event above belongs to seed_.
    auto mapped = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(db_, "EV-DEL", CalDatabaseCopyCalendarWithUUID(db_, "CAL-1"));
    store_->queue()->sync([&] { store_->_updateRowMappingForEntity(mapped); });
    // Taken before the deletion, as the mapping is checked by this id once the event is gone.
    auto recordID = CalEntityCopyRecordID(mapped);

    deletion(JAVDeletionWrapper::Store, "acct-del");
    // Deleting a store takes its calendars along, so CAL-IN-DEL disappears without a record of its
    // own.
    EXPECT_EQ(rows("Store", "account_persistent_id = 'acct-del'"), 0);
    EXPECT_FALSE(calendarRow("CAL-IN-DEL"));
    deletion(JAVDeletionWrapper::Calendar, "CAL-DEL");
    EXPECT_FALSE(calendarRow("CAL-DEL"));
    deletion(JAVDeletionWrapper::Reminder, "TK-DEL", "CAL-1");
    EXPECT_EQ(items("TK-DEL"), 0);
    deletion(JAVDeletionWrapper::Event, "EV-DEL", "CAL-1");
    EXPECT_EQ(items("EV-DEL"), 0);
    EXPECT_EQ(log_.count("Deleting event with identifier EV-DEL, from calendar with identifier CAL-1"), 1u);
    EXPECT_TRUE(environment_->recordMap()->identifierForRecordID(recordID))
        << "a phone deletion leaves the row mapping (row numbers are never reused)";
    // Four deletions give four saves, one for each record; the seeding above adds none.
    EXPECT_EQ(saves(), 4u);
}

TEST_F(JAVEventStoreIncomingTest, ADeletionOfAnotherTypeDeletesNothingButStillSaves) {
    int64_t before = rows("CalendarItem");
    // Type 5 is none of the four types used in the test above. The record passes through the whole
    // update, which ends in a save even though nothing was deleted.
    deletion(5, "NAT-EV");
    EXPECT_EQ(rows("CalendarItem"), before);
    EXPECT_EQ(saves(), 1u);
}

TEST_F(JAVEventStoreIncomingTest, AnEventDeletionFallsBackToAnyCalendarAndTakesOccurrences) {
    seedEvent(calendar_, "EV-ANY");
    auto master = seedEvent(calendar_, "SER", 1000, 2000);
    CalEventSetRecurrenceRule(master, "FREQ=DAILY;COUNT=3");
    auto occurrence = seedEvent(calendar_, "SER", 87400, 88400);
    CalEventSetOriginalEvent(occurrence, master, 87400);
    seedSave();
    ASSERT_EQ(items("SER"), 2);

    // The record names a calendar that doesn't exist. The event is then searched for in any
    // calendar, so it is still removed from CAL-1.
    deletion(JAVDeletionWrapper::Event, "EV-ANY", "VANISHED");
    EXPECT_EQ(items("EV-ANY"), 0);
    EXPECT_EQ(log_.count("from any calendar, old mapping didn't send calendar to delete from"), 1u);
    // One record naming the master is enough for both rows; a detached occurrence left behind
    // would have no series.
    deletion(JAVDeletionWrapper::Event, "SER", "CAL-1");
    EXPECT_EQ(items("SER"), 0) << "the master and its detached occurrence";

    std::string occurrenceOnly =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ghost\r\nSUMMARY:One\r\n"
        "RECURRENCE-ID:20400113T100000Z\r\nDTSTART:20400113T110000Z\r\n"
        "DTEND:20400113T113000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // Imports an occurrence whose master is missing from the text, straight into the seeded
    // calendar. The import adds a phantom master, and the deletion below has to remove that row as
    // well.
    ASSERT_TRUE(CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
        platform::Data(occurrenceOnly.begin(), occurrenceOnly.end()), seed_, calendar_,
        kCalCalendarImportTodos, 1));
    seedSave();
    ASSERT_EQ(items("ghost"), 2) << "a phantom master and its occurrence";
    deletion(JAVDeletionWrapper::Event, "ghost", "CAL-1");
    EXPECT_EQ(items("ghost"), 0);
}

TEST_F(JAVEventStoreIncomingTest, ANativeStoresEntitiesAreNotDeletedByThePhone) {
    deletion(JAVDeletionWrapper::Event, "NAT-EV", "NAT-CAL");
    deletion(JAVDeletionWrapper::Calendar, "NAT-CAL");
    deletion(JAVDeletionWrapper::Store, "native-1");
    EXPECT_EQ(items("NAT-EV"), 1);
    EXPECT_TRUE(calendarRow("NAT-CAL"));
    EXPECT_EQ(rows("Store", "account_persistent_id = 'native-1'"), 1);
    // Event, calendar and store are each refused with an error line of their own, which makes
    // three.
    EXPECT_EQ(log_.countAtLevel("does not take part in sync", platform::log::kLevelError), 3u);
}

// Nothing the phone sends writes into a native store: not its type (which would let a later
// deletion take it with all it holds), not its calendars, not their items. A received type
// never makes a store native either.
TEST_F(JAVEventStoreIncomingTest, RecordsAimedAtANativeStoreChangeNothing) {
    // Builds a complete, importable event, so that only the target calendar can be the reason for
    // it being refused.
    auto ics = [](const std::string& calendar, const std::string& uid) {
        agenda::ICSRecord r;
        r.calendarUUID = calendar;
        r.syncID = uid;
        r.ics =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
            "\r\nSUMMARY:Overwritten\r\nDTSTART:20400101T100000Z\r\nDTEND:20400101T110000Z\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n";
        return agenda::envelope(r);
    };
    struct Case {
        const char* name;
        std::vector<platform::Data> records;
    };
    // The cases run one after another on the same database, and all checks are repeated after
    // each. The first sends a store record with another type and then a deletion: had the type
    // been accepted, the deletion would no longer be stopped by the store being native.
    const Case cases[] = {
        {"the native store as a synced one, then its deletion",
         {agenda::envelope(
              agenda::StoreRecord{.name = "Taken", .type = 0, .accountPersistentID = "native-1"}),
          agenda::envelope(
              agenda::DeletionRecord{.syncId = "native-1", .type = JAVDeletionWrapper::Store})}},
        {"a calendar record for the native store's calendar",
         {agenda::envelope(agenda::CalendarRecord{.uuid = "NAT-CAL",
                                                  .storePersistentID = "native-1",
                                                  .title = "Renamed",
                                                  .isDefaultEventCalendar = true})}},
        {"a new calendar for the native store",
         {agenda::envelope(agenda::CalendarRecord{
             .uuid = "NAT-NEW", .storePersistentID = "native-1", .title = "New"})}},
        {"an event record aimed at the native calendar",
         {ics("NAT-CAL", "NAT-EV"), ics("NAT-CAL", "NAT-NEW-EV")}},
        {"a synced store sent as native, then its deletion",
         {agenda::envelope(
              agenda::StoreRecord{.name = "Mail", .type = 5, .accountPersistentID = "acct-1"}),
          agenda::envelope(
              agenda::StoreRecord{.name = "New", .type = 5, .accountPersistentID = "acct-new"})}},
    };
    // Read before any record is applied, so the later comparisons are against what was seeded.
    const auto nativeTitle = sqlText("SELECT title FROM Calendar WHERE UUID = 'NAT-CAL'");
    const auto nativeSummary =
        sqlText("SELECT summary FROM CalendarItem WHERE unique_identifier = 'NAT-EV'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& record : c.records)
            apply(record);
        EXPECT_EQ(sqlInt("SELECT type FROM Store WHERE account_persistent_id = 'native-1'"),
                  kCalStoreTypeNative);
        EXPECT_EQ(sqlText("SELECT title FROM Calendar WHERE UUID = 'NAT-CAL'"), nativeTitle);
        EXPECT_FALSE(calendarRow("NAT-NEW"));
        EXPECT_EQ(items("NAT-EV"), 1);
        EXPECT_EQ(sqlText("SELECT summary FROM CalendarItem WHERE unique_identifier = 'NAT-EV'"),
                  nativeSummary);
        // The event case sends two identifiers: NAT-EV would overwrite an existing item, and
        // NAT-NEW-EV would add one.
        EXPECT_EQ(items("NAT-NEW-EV"), 0);
        // The last case sends type 5 for both stores. The existing acct-1 keeps its CalDAV type,
        // and acct-new isn't created at all.
        EXPECT_EQ(sqlInt("SELECT type FROM Store WHERE account_persistent_id = 'acct-1'"),
                  kCalStoreTypeCalDAV);
        EXPECT_EQ(rows("Store", "account_persistent_id = 'acct-new'"), 0);
    }
    // One record asked for NAT-CAL to become the default for new events. There may be no default
    // calendar, so the pointer is tested before its UUID is compared.
    auto defaultCalendar = CalDatabaseCopyDefaultCalendarForNewEvents(db_);
    EXPECT_FALSE(defaultCalendar &&
                 CalCalendarCopyUUID(defaultCalendar) == std::optional<std::string>("NAT-CAL"));
}

TEST_F(JAVEventStoreIncomingTest, ADeletionByIdentifierThatMatchesNothingLogsEachKindInOrder) {
    // With no type given, the identifier is tried as a store, a calendar, an event and a reminder
    // in turn. This call bypasses apply(), so the flush has to be made here.
    store_->deleteItemWithIdentifier("NOTHING");
    flush();
    const std::vector<std::string> expected = {
        "No store exists for NOTHING", "No calendar exists for NOTHING",
        "Deleting event with identifier NOTHING, from any calendar",
        "No event exists for NOTHING", "No reminder exists for NOTHING"};
    // Collects the expected texts in the order they were logged. None of them contains another, so
    // a line adds at most one entry, and comparing the lists catches a wrong order, a missing line
    // and a repeated one.
    std::vector<std::string> seen;
    for (const auto& line : log_.lines())
        for (const auto& text : expected)
            if (line.message.find(text) != std::string::npos)
                seen.push_back(text);
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace storetest
