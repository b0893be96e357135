// Calendar-item records from the phone applied to a seeded calendar database: remapped
// identifiers, moves, the import and its side properties, invitations, and metadata-only
// updates of participation and completion.
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/log/Logger.h"
#include "platform/tracepoints/KDebugTrace.h"
#include "tests/calendarsync/AgendaTestSupport.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneAgenda.h"

namespace storetest {
namespace {

namespace agenda = phone::agenda;

// The closing line is appended directly, so the body has to end with its own CRLF. eventText()
// output fits, and several components can be concatenated.
std::string calendarText(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// Each line in extra must bring its CRLF, because END:VEVENT follows at once. The default end in
// 2040 keeps the event in the future; the invitation test passes one in 2002 to get an ended
// event.
std::string eventText(const std::string& uid, const std::string& extra = "",
                      const std::string& end = "20400101T110000Z") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Event " + uid +
           "\r\nDTSTART:20400101T100000Z\r\nDTEND:" + end + "\r\n" + extra + "END:VEVENT\r\n";
}

// The text only says who is invited and by whom. Which of the two is the wearer comes from the
// record's metadata, so the tests can vary that while the event stays the same.
const std::string kInvited = "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:me@example.com\r\n"
                             "ORGANIZER:mailto:boss@example.com\r\n";

// Rows are seeded through seed_, a record is encoded as the phone would send it, decoded by the
// serializer and given to store_->updateICS(). Results are then read back with SQL, or taken from
// the log where the rows alone can't tell which path was followed.
class JAVEventStoreCalendarItemsTest : public AgendaStoreTest {
protected:
    // The debug switch is static and outlives the fixture, so leaving it on would change the
    // logging of later tests in the same process.
    void TearDown() override {
        platform::log::Logger::setDebugEnabled(false);
        AgendaStoreTest::TearDown();
    }
    // Some lines looked for are per-event debug lines.
    void SetUp() override {
        // The base setup comes first because seeding needs the database it opens.
        AgendaStoreTest::SetUp();
        platform::log::Logger::setDebugEnabled(true);
        work_ = seedStore(kCalStoreTypeCalDAV, "acct-1");
        calendar_ = seedCalendar(work_, "CAL-1");
        old_ = seedCalendar(work_, "CAL-0", "Old");
        // Seeded objects exist only in seed_ until this save; the store under test finds them
        // afterwards.
        seedSave();
    }
    // Going through the envelope makes every record pass the real serializer. The check is an
    // EXPECT because ASSERT can't be used in a function that returns a value, so a failed decode
    // still returns null to the caller.
    std::shared_ptr<JAVICSWrapper> decode(const agenda::ICSRecord& record) {
        auto change = JAVProtobufSerializer().changeFromData(agenda::envelope(record),
                                                             platform::kz::KZChangeType::Update);
        auto wrapper = std::dynamic_pointer_cast<JAVICSWrapper>(change);
        EXPECT_TRUE(wrapper);
        return wrapper;
    }
    // A null wrapper has already been reported by decode(), so it is skipped here and the test
    // goes on to its own checks.
    void apply(const agenda::ICSRecord& record) {
        if (auto wrapper = decode(record))
            store_->updateICS(wrapper);
    }
    // A record with calendar text. The metadata may be empty, in which case the sync id becomes
    // "none"; otherwise it is the first key, so entries SER and SER/RID=87400 give SER.
    static agenda::ICSRecord full(const std::string& body, std::vector<agenda::ItemMetadata> m,
                                  const std::string& calendar = "CAL-1") {
        agenda::ICSRecord r;
        r.calendarUUID = calendar;
        // The first key must be read before m is moved from below.
        r.syncID = m.empty() ? std::string("none") : m.front().key;
        r.ics = calendarText(body);
        r.metadata = std::move(m);
        return r;
    }
    // Leaving ics unset is what makes the record metadata-only. The list needs at least one entry,
    // since front() on an empty vector is undefined.
    static agenda::ICSRecord metadataOnly(std::vector<agenda::ItemMetadata> m) {
        agenda::ICSRecord r;
        r.calendarUUID = "CAL-1";
        r.syncID = m.front().key;
        r.metadata = std::move(m);
        return r;
    }
    // A series and its detached occurrences share one unique_identifier, so this counts them
    // together: a series with one detached occurrence gives 2.
    int64_t itemsIn(const std::string& uid, const std::string& calendarUUID) const {
        return rows("CalendarItem", "unique_identifier = '" + uid +
                                        "' AND calendar_id = (SELECT ROWID FROM Calendar WHERE "
                                        "UUID = '" + calendarUUID + "')");
    }
    // The default condition picks the master or a plain event and leaves out detached occurrences.
    // An argument for more replaces that condition rather than adding to it. The result is empty
    // when the column is NULL.
    std::optional<int64_t> itemInt(const std::string& column, const std::string& uid,
                                   const std::string& more = "master_id IS NULL") const {
        return sqlInt("SELECT " + column + " FROM CalendarItem WHERE unique_identifier = '" + uid +
                      "' AND " + more);
    }
    // The inner query is used as a single value, so where has to narrow the choice to one item.
    // For a series that means adding a master_id condition, because master and occurrence share
    // the identifier.
    std::optional<int64_t> selfStatus(const std::string& where) const {
        return sqlInt("SELECT status FROM Participant WHERE is_self = 1 AND item_id = (SELECT "
                      "ROWID FROM CalendarItem WHERE " + where + ")");
    }
    // A series in `calendar` of daily occurrences from 1000 s, with one detached at 87400 s.
    void seedSeries(const CalCalendarRef& calendar, const std::string& uid, bool detach = true,
                    int selfStatus = -1) {
        // With daily repeats from 1000 the second occurrence starts at 1000 + 86400 = 87400, which
        // is the detached one and the number in the key SER/RID=87400.
        auto master = seedEvent(calendar, uid, 1000, 2000);
        CalEventSetRecurrenceRule(master, "FREQ=DAILY;COUNT=5");
        // A negative status means no self attendee at all, which differs from an attendee whose
        // status is 0.
        if (selfStatus >= 0) {
            auto a = CalDatabaseCreateAttendee(seed_);
            CalAttendeeSetEmailAddress(a, "me@example.com");
            CalAttendeeSetAddress(a, "mailto:me@example.com");
            CalAttendeeSetStatus(a, selfStatus);
            CalCalendarItemSetSelfAttendee(master, a);
        }
        if (detach) {
            auto occurrence = seedEvent(calendar, uid, 87400, 88400);
            // The last argument is the start the occurrence had in the series. It ties the
            // separate row to that one repeat of the master.
            CalEventSetOriginalEvent(occurrence, master, 87400);
        }
        seedSave();
    }

    CalStoreRef work_;
    CalCalendarRef calendar_, old_;
};

TEST_F(JAVEventStoreCalendarItemsTest, AReplacedIdentifierRemovesTheOldEventOnlyWhenItDiffers) {
    seedEvent(calendar_, "OLD-1");
    seedEvent(calendar_, "SAME");
    seedSave();
    // Old and new identifiers are equal here. Removing by old identifier without comparing the two
    // would delete the very event the record carries.
    auto same = full(eventText("SAME"), {{.key = "SAME"}});
    same.oldIdentifier = "SAME";
    same.nuevoIdentifier = "SAME";
    apply(same);
    EXPECT_EQ(itemsIn("SAME", "CAL-1"), 1);
    EXPECT_EQ(log_.count("Item ID remapping complete"), 0u);

    // The old identifier differs but names no event, so there is nothing to remove and the
    // completion line must not appear.
    auto unknown = full(eventText("NEW-0"), {{.key = "NEW-0"}});
    unknown.oldIdentifier = "NOWHERE";
    unknown.nuevoIdentifier = "NEW-0";
    apply(unknown);
    EXPECT_EQ(log_.count("Item ID remapping complete"), 0u);

    // Only this record has an old identifier that both differs and exists. The old row goes, the
    // new one comes from the import, and the log line names both.
    auto remapped = full(eventText("NEW-1"), {{.key = "NEW-1"}});
    remapped.oldIdentifier = "OLD-1";
    remapped.nuevoIdentifier = "NEW-1";
    apply(remapped);
    EXPECT_EQ(itemsIn("OLD-1", "CAL-1"), 0);
    EXPECT_EQ(itemsIn("NEW-1", "CAL-1"), 1);
    EXPECT_EQ(log_.count("Item ID remapping complete: OLD-1 => NEW-1"), 1u);
}

// The calendar text holds only the master, while the metadata names the master and one occurrence.
// Deleting the master from CAL-0 takes the occurrence with it, so the second key has its own
// deletion skipped. CAL-1 ends with one row, since the import brought no occurrence.
TEST_F(JAVEventStoreCalendarItemsTest, AMovedSeriesLeavesItsOldCalendarWithItsOccurrences) {
    seedSeries(old_, "SER");
    ASSERT_EQ(itemsIn("SER", "CAL-0"), 2);
    auto record = full(eventText("SER", "RRULE:FREQ=DAILY;COUNT=5\r\n"),
                       {{.key = "SER"}, {.key = "SER/RID=87400"}});
    // Naming the old calendar selects the path that clears the whole series from it.
    record.oldCalendarIdentifier = "CAL-0";
    apply(record);
    EXPECT_EQ(itemsIn("SER", "CAL-0"), 0);
    EXPECT_EQ(itemsIn("SER", "CAL-1"), 1);
    EXPECT_EQ(log_.count("Skipping deletion for event with identifier SER/RID=87400"), 1u);
    EXPECT_EQ(log_.count("Calendars don't match, so deleting from old calendar"), 1u);
}

// The record names neither an old calendar nor the occurrence. Of the two rows in CAL-0 only the
// master is removed, which leaves 1, and the import adds 1 to CAL-1.
TEST_F(JAVEventStoreCalendarItemsTest, WithoutAnOldCalendarTheItemElsewhereGoesButNotItsOccurrences) {
    seedSeries(old_, "SER");
    auto record = full(eventText("SER", "RRULE:FREQ=DAILY;COUNT=5\r\n"), {{.key = "SER"}});
    apply(record);
    EXPECT_EQ(itemsIn("SER", "CAL-0"), 1) << "the detached occurrence stays";
    EXPECT_EQ(itemsIn("SER", "CAL-1"), 1);
    EXPECT_EQ(log_.count("no old calendar id was sent"), 1u);
}

TEST_F(JAVEventStoreCalendarItemsTest, AnImportedPhantomMasterGetsNoSidePropertiesButItsOccurrenceDoes) {
    // A RECURRENCE-ID without a matching master event makes the import create a phantom master to
    // hang the occurrence on. Both rows get the identifier ghost, and master_id tells them apart.
    std::string occurrence = "BEGIN:VEVENT\r\nUID:ghost\r\nSUMMARY:One\r\n"
                             "RECURRENCE-ID:20400113T100000Z\r\nDTSTART:20400113T110000Z\r\n"
                             "DTEND:20400113T113000Z\r\nEND:VEVENT\r\n";
    // The key is the plain identifier, yet its external id must land on the occurrence and not on
    // the phantom master.
    apply(full(occurrence, {{.key = "ghost", .externalID = "ext-ghost"}}));
    EXPECT_EQ(log_.count("Ignoring sidecar data for phantom master with identifier: [ghost]"), 1u);
    EXPECT_EQ(sqlText("SELECT external_id FROM CalendarItem WHERE unique_identifier = 'ghost' AND "
                      "master_id IS NOT NULL"),
              "ext-ghost");
    // The master row exists, as the lookup below shows, but its external_id is NULL and so reads
    // as empty.
    EXPECT_FALSE(sqlText("SELECT external_id FROM CalendarItem WHERE unique_identifier = 'ghost' "
                         "AND master_id IS NULL"));
    auto master = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(
        db_, "ghost", CalDatabaseCopyCalendarWithUUID(db_, "CAL-1"));
    ASSERT_TRUE(master);
    // The map key of an item joins its identifier and its calendar's UUID with two colons, which
    // keeps equal identifiers in different calendars apart.
    EXPECT_TRUE(environment_->recordMap()->isIdentifierPresent("ghost::CAL-1",
                                                               CalEntityCopyRecordID(master)))
        << "created items are mapped once saved";
}

TEST_F(JAVEventStoreCalendarItemsTest, AnInvitationNeedingAResponseIsMarkedUnalertedAndSeen) {
    // The metadata names the wearer by email and address. Without a match the attendee in the text
    // would be a stranger and no invitation would follow.
    agenda::ItemMetadata me{.key = "INV-1", .selfAttendeeEmail = "me@example.com",
                            .selfAttendeeUUID = "mailto:me@example.com"};
    apply(full(eventText("INV-1", kInvited), {me}));
    EXPECT_EQ(itemInt("invitation_status", "INV-1"), kCalInvitationStatusUnalerted);
    EXPECT_EQ(selfStatus("unique_identifier = 'INV-1'"), kCalAttendeeStatusNeedsAction);
    // The seen map is not guaranteed to be updated when apply() returns, so the test polls for the
    // row instead of reading it once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return seenRows() == 1; }, std::chrono::seconds(10)));

    me.key = "INV-1";
    apply(full(eventText("INV-1", kInvited + "STATUS:CANCELLED\r\n"), {me}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return seenRows() == 0; }, std::chrono::seconds(10)))
        << "a cancelled invitation leaves the seen map";
    // Log counts add up over the test: 1 came from the first record, so the cancelled one added
    // nothing.
    EXPECT_EQ(log_.count("we are considering a notification for invitations"), 1u);

    me.key = "INV-OLD";
    // The end in 2002 has passed, so although the wearer is matched and still has to answer, the
    // status stays None.
    apply(full(eventText("INV-OLD", kInvited, "20020101T110000Z"), {me}));
    EXPECT_EQ(itemInt("invitation_status", "INV-OLD"), kCalInvitationStatusNone);
    EXPECT_EQ(log_.count("we are considering a notification for invitations"), 1u)
        << "an ended invitation is not considered";
}

// The record names the wearer's attendee by email or, failing that, by address: either one
// matching is enough, and an invitation follows from it.
TEST_F(JAVEventStoreCalendarItemsTest, TheWearersAttendeeIsFoundByEmailOrElseByAddress) {
    struct Case {
        const char* uid;
        std::optional<std::string> email, address;
        int64_t isSelf;
    };
    // The rows cover a match by email alone, by email despite another address, by address despite
    // another email, by address alone, and no match. The attendee in the text is the same each
    // time.
    const Case cases[] = {
        {"SELF-EMAIL", "me@example.com", std::nullopt, 1},
        {"SELF-EMAIL-OTHER-ADDRESS", "me@example.com", "mailto:other@example.com", 1},
        {"SELF-ADDRESS", "other@example.com", "mailto:me@example.com", 1},
        {"SELF-ADDRESS-ONLY", std::nullopt, "mailto:me@example.com", 1},
        {"SELF-NEITHER", "other@example.com", "mailto:other@example.com", 0},
    };
    // Each case has its own identifier, so one database serves all of them without a record
    // touching an earlier case's event.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        agenda::ItemMetadata m{
            .key = c.uid, .selfAttendeeEmail = c.email, .selfAttendeeUUID = c.address};
        apply(full(eventText(c.uid, kInvited), {m}));
        // Role 1 is the attendee's row; the organizer's row of the same event has role 2. IFNULL
        // turns a missing is_self into 0, so a row never marked as self compares equal to the
        // expected 0.
        EXPECT_EQ(sqlInt("SELECT IFNULL(is_self, 0) FROM Participant WHERE role = 1 AND item_id = "
                         "(SELECT ROWID FROM CalendarItem WHERE unique_identifier = '" +
                         std::string(c.uid) + "')"),
                  c.isSelf);
        // The invitation depends on the match: an event whose attendee is not the wearer is
        // imported with status None.
        EXPECT_EQ(itemInt("invitation_status", c.uid),
                  c.isSelf ? kCalInvitationStatusUnalerted : kCalInvitationStatusNone);
    }
}

// The wearer organises an imported event only when the record names both the self organizer's
// email and address and one of them is the event's organizer's; an event they organise does not
// invite them.
TEST_F(JAVEventStoreCalendarItemsTest, TheOrganizerIsTheWearerOnlyWhenTheRecordNamesIt) {
    struct Case {
        const char* uid;
        std::optional<std::string> email, address;
        int64_t isSelf;
    };
    // ORG-NO-ADDRESS has the right email but no address and still gives 0, whereas ORG-EMAIL has
    // the right email with a wrong address and gives 1. Both fields must be present, but only one
    // has to match.
    const Case cases[] = {
        {"ORG-NONE", std::nullopt, std::nullopt, 0},
        {"ORG-EMAIL", "boss@example.com", "mailto:other@example.com", 1},
        {"ORG-ADDRESS", "other@example.com", "mailto:boss@example.com", 1},
        {"ORG-OTHER", "other@example.com", "mailto:other@example.com", 0},
        {"ORG-NO-ADDRESS", "boss@example.com", std::nullopt, 0},
    };
    // The attendee email matches in every case, so the organizer fields alone decide whether an
    // invitation results.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        agenda::ItemMetadata m{.key = c.uid,
                               .selfAttendeeEmail = "me@example.com",
                               .selfOrganizerEmail = c.email,
                               .selfOrganizerUUID = c.address};
        apply(full(eventText(c.uid, kInvited), {m}));
        // There is no IFNULL for the organizer: an unmatched one must hold a stored 0, as a NULL
        // would read as empty and fail the comparison.
        EXPECT_EQ(sqlInt("SELECT is_self FROM Participant WHERE role = 2 AND item_id = (SELECT "
                         "ROWID FROM CalendarItem WHERE unique_identifier = '" +
                         std::string(c.uid) + "')"),
                  c.isSelf);
        // The expectation is the reverse of the attendee test: being recognised as the organizer
        // removes the invitation.
        EXPECT_EQ(itemInt("invitation_status", c.uid),
                  c.isSelf ? kCalInvitationStatusNone : kCalInvitationStatusUnalerted);
    }
}

TEST_F(JAVEventStoreCalendarItemsTest, AMetadataOnlyOccurrenceRecordUpdatesParticipationThroughTheFramework) {
    // No occurrence is detached yet, so a separate row found later must come from applying the
    // record.
    seedSeries(calendar_, "SER-M", false, kCalAttendeeStatusNeedsAction);
    // Only the occurrence's key is sent. The master is looked at as well, but with no status of
    // its own in the record it must stay at NeedsAction.
    apply(metadataOnly({{.key = "SER-M/RID=87400", .attendeeStatus = kCalAttendeeStatusAccepted}}));
    EXPECT_EQ(log_.count("Saved event with identifier SER-M/RID=87400"), 1u);
    EXPECT_EQ(rows("CalendarItem", "unique_identifier = 'SER-M' AND master_id IS NOT NULL"), 1)
        << "span 0 detached the occurrence";
    EXPECT_EQ(selfStatus("unique_identifier = 'SER-M' AND master_id IS NOT NULL"),
              kCalAttendeeStatusAccepted);
    // The comma at the end of the searched text matters: without it, SER-M would also match lines
    // about SER-M/RID=87400.
    EXPECT_EQ(log_.count("Participant status did not change. No need to save event with identifier SER-M,"), 1u)
        << "no status for the master: converted from 0, which it already has";
    EXPECT_EQ(selfStatus("unique_identifier = 'SER-M' AND master_id IS NULL"),
              kCalAttendeeStatusNeedsAction);

    // Now both have a status. The master changes to Declined, while the occurrence repeats the
    // Accepted it already has.
    apply(metadataOnly({{.key = "SER-M", .attendeeStatus = kCalAttendeeStatusDeclined},
                        {.key = "SER-M/RID=87400", .attendeeStatus = kCalAttendeeStatusAccepted}}));
    EXPECT_EQ(log_.count("Saved event with identifier SER-M,"), 1u) << "span 2 for the master";
    EXPECT_EQ(selfStatus("unique_identifier = 'SER-M' AND master_id IS NULL"),
              kCalAttendeeStatusDeclined);

    // An occurrence before 2001: its key is the unsigned form of a negative start.
    auto early = seedEvent(calendar_, "SER-OLD", -172800, -171800);
    CalEventSetRecurrenceRule(early, "FREQ=DAILY;COUNT=5");
    auto self = CalDatabaseCreateAttendee(seed_);
    CalAttendeeSetEmailAddress(self, "me@example.com");
    CalAttendeeSetAddress(self, "mailto:me@example.com");
    CalAttendeeSetStatus(self, kCalAttendeeStatusNeedsAction);
    CalCalendarItemSetSelfAttendee(early, self);
    seedSave();
    // Converting to unsigned wraps modulo 2^64, so -86400 becomes 18446744073709465216 in the key.
    // The store has to turn that back into a negative start to find the occurrence.
    const std::string key = "SER-OLD/RID=" + std::to_string(uint64_t(int64_t(-86400)));
    apply(metadataOnly({{.key = key, .attendeeStatus = kCalAttendeeStatusAccepted}}));
    EXPECT_EQ(log_.count("Saved event with identifier " + key), 1u);
    EXPECT_EQ(selfStatus("unique_identifier = 'SER-OLD' AND master_id IS NOT NULL"),
              kCalAttendeeStatusAccepted);
}

TEST_F(JAVEventStoreCalendarItemsTest, AnEventsAttendeeStatusIsSetOnlyWhenItDiffers) {
    auto e = seedEvent(calendar_, "EV-S");
    auto a = CalDatabaseCreateAttendee(seed_);
    CalAttendeeSetEmailAddress(a, "me@example.com");
    CalAttendeeSetStatus(a, kCalAttendeeStatusAccepted);
    CalCalendarItemSetSelfAttendee(e, a);
    // The event starts out as New so that the None checked at the end is a real change, brought
    // about by the new attendee status.
    CalEventSetInvitationStatus(e, kCalInvitationStatusNew);
    seedSave();
    // Runs one update by hand so the save flag can be seen. It is read on the store's queue
    // between _beginUpdates and _endUpdates, while it still reflects this update alone.
    auto run = [&](int status) {
        auto w = decode(metadataOnly({{.key = "EV-S", .attendeeStatus = uint64_t(status)}}));
        // Neither 0 nor 1, the values the checks expect, so a block that never ran can't pass for
        // a result.
        uint32_t flag = 9;
        store_->queue()->sync([&] {
            store_->_beginUpdates(false);
            store_->performUpdateWithICSWrapper(*w);
            flag = store_->databaseNeedsSave();
            store_->_endUpdates();
        });
        return flag;
    };
    // The synced status equals the seeded Accepted, so nothing is written and no save is asked
    // for; the next run, with Declined, gives 1.
    EXPECT_EQ(run(kCalAttendeeStatusAccepted), 0u) << "unchanged: the flag stays as it was";
    EXPECT_EQ(log_.count("No need to set attendee status, synced value is the same"), 1u);
    EXPECT_EQ(run(kCalAttendeeStatusDeclined), 1u);
    EXPECT_EQ(selfStatus("unique_identifier = 'EV-S'"), kCalAttendeeStatusDeclined);
    EXPECT_EQ(itemInt("invitation_status", "EV-S"), kCalInvitationStatusNone);
}

TEST_F(JAVEventStoreCalendarItemsTest, AReminderRecordSetsACompletionOnlyWhenCompleted) {
    seedTask(calendar_, "TK-1");
    seedSave();
    // Entity type 3 makes the store look for a reminder. Without a completion date in the record,
    // the column must stay NULL.
    auto open = metadataOnly({{.key = "TK-1", .entityType = 3}});
    apply(open);
    EXPECT_FALSE(sqlInt("SELECT completion_date FROM CalendarItem WHERE unique_identifier = 'TK-1'"));
    auto done = metadataOnly({{.key = "TK-1", .entityType = 3}});
    done.taskCompletionDate = 5000;
    apply(done);
    // The cast drops the fraction a stored date may have, so the result can be compared with a
    // whole number.
    EXPECT_EQ(sqlInt("SELECT CAST(completion_date AS INTEGER) FROM CalendarItem WHERE "
                     "unique_identifier = 'TK-1'"),
              5000);
}

TEST_F(JAVEventStoreCalendarItemsTest, BadRecordsChangeNothing) {
    int64_t before = rows("CalendarItem");
    // The event itself is valid; only its calendar is unknown. The record is given up with a
    // fault-level line and nothing is put in another calendar.
    apply(full(eventText("LOST"), {{.key = "LOST"}}, "NO-SUCH-CALENDAR"));
    EXPECT_EQ(log_.countAtLevel("does not exist, aborting", platform::log::kLevelFault), 1u);
    EXPECT_EQ(rows("CalendarItem"), before);

    // Each record is built by a lambda called on the spot, or by metadataOnly(), and none may
    // change the number of items. The metadata case goes through a missing event, a missing
    // occurrence, a missing reminder, a key with two RID parts and an unknown entity type.
    struct Case {
        const char* name;
        agenda::ICSRecord record;
    } cases[] = {
        {"ICS that imports nothing", [] {
             agenda::ICSRecord r;
             r.calendarUUID = "CAL-1";
             r.ics = "not a calendar";
             r.metadata = {{.key = "X"}};
             return r;
         }()},
        {"metadata for items that do not exist",
         metadataOnly({{.key = "GONE"}, {.key = "GONE/RID=5"}, {.key = "T", .entityType = 3},
                       {.key = "a/RID=1/RID=2"}, {.key = "odd", .entityType = 77}})},
        {"no calendar at all", [] {
             // Neither a calendar nor calendar text is set, so the item's key is all the store has
             // to go on.
             agenda::ICSRecord r;
             r.syncID = "S";
             r.metadata = {{.key = "S"}};
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.record);
        EXPECT_EQ(rows("CalendarItem"), before);
    }
    // At least one, not exactly one: the searched text is also the beginning of a line about
    // GONE/RID=5.
    EXPECT_GE(log_.countAtLevel("No calendar item with identifier GONE", platform::log::kLevelError), 1u);
}

} // namespace
} // namespace storetest
