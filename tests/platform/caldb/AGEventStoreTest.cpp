/*
 * Checks event lookup, editing and committing through AGEventStore against one weekly series
 * imported into two calendars of the same database. The fixture imports and saves the series
 * before a test creates its store, since init() is given no handle to db_. The longer test then
 * edits one occurrence, edits the series, and commits. A second database connection looks at the
 * result before and after that commit, so uncommitted and committed states are told apart.
 */
#include "platform/caldb/AGEventStore.h"
#include "tests/platform/caldb/CalDatabaseTestSupport.h"

using namespace caldbtest;

namespace {

// Ten weekly occurrences, from 6 January to 10 March 2025. The attendee marked X-VELBIN-SELF
// starts as NEEDS-ACTION while the other has already accepted, so a pending participation status
// can only have come from the self attendee.
const std::string kSeries =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Review\r\nDTSTART:20250106T100000Z\r\n"
    "DTEND:20250106T110000Z\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n"
    "ATTENDEE;PARTSTAT=NEEDS-ACTION;X-VELBIN-SELF=TRUE:mailto:me@example.com\r\n"
    "ATTENDEE;PARTSTAT=ACCEPTED:mailto:boss@example.com\r\n"
    "ORGANIZER:mailto:boss@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Event times count seconds from 1 January 2001 UTC, which is 978307200 in Unix time, giving
// 757850400 here.
constexpr double kFirst = 1736157600.0 - 978307200.0; // 2025-01-06 10:00 UTC

class AGEventStoreTest : public CalDatabaseFixture {
protected:
    void SetUp() override {
        CalDatabaseFixture::SetUp();
        home_ = CalDatabaseCopyDefaultLocalCalendar(db_);
        work_ = CalDatabaseCreateCalendar(db_);
        // The second calendar has to belong to a store before the import, and both imports use the
        // same UID, so a lookup by UID alone is ambiguous on purpose.
        CalStoreAddCalendar(CalDatabaseCopyLocalStore(db_), work_);
        for (const auto& cal : {home_, work_})
            ASSERT_TRUE(CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
                platform::Data(kSeries.begin(), kSeries.end()), db_, cal, 0, 1));
        save(db_);
        master_ = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(db_, "weekly", home_);
        ASSERT_TRUE(master_);
    }

    CalCalendarRef home_, work_;
    CalEventRef master_;
};

TEST_F(AGEventStoreTest, ItemsWithTheMastersUIDAreFoundInBothCalendars) {
    auto store = AGEventStore::init();
    ASSERT_TRUE(store);
    auto items = store->calendarItemsWithExternalIdentifier("weekly");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->calendar()->calendarIdentifier(), CalCalendarCopyUUID(home_));
    EXPECT_EQ(items[1]->calendar()->calendarIdentifier(), CalCalendarCopyUUID(work_));
    EXPECT_EQ(items[0]->calendarItemExternalIdentifier(), "weekly");
    EXPECT_EQ(items[0]->title(), "Review");
    EXPECT_FALSE(items[0]->originalStartDate());
    EXPECT_TRUE(store->calendarItemsWithExternalIdentifier("other").empty());
}

TEST_F(AGEventStoreTest, SpanZeroDetachesOneOccurrenceSpanTwoChangesTheSeriesCommitWritesBoth) {
    auto store = AGEventStore::init();
    ASSERT_TRUE(store);
    // The row number names the series in home_ only, unlike the UID "weekly", which matches two
    // series.
    platform::Value row(CalCalendarItemGetRowID(master_));
    // One week after the first start: 757850400 + 604800 = 758455200, the second occurrence.
    double second = kFirst + 7 * 86400;
    EXPECT_FALSE(store->eventForUID(row, second + 60)); // not a start of the series
    auto occurrence = store->eventForUID(row, second);
    ASSERT_TRUE(occurrence);
    EXPECT_EQ(occurrence->originalStartDate(), second);
    EXPECT_EQ(occurrence->participationStatus(), kAGParticipantStatusPending);
    occurrence->setParticipationStatus(kAGParticipantStatusAccepted);
    occurrence->setInvitationStatus(kCalInvitationStatusNone);
    platform::Error error;
    ASSERT_TRUE(store->saveEvent(occurrence, AGEventStore::kSpanThisEvent, false, &error))
        << error.description();

    // Index 0 is the home calendar's series, the one the detached occurrence came from. Declining
    // it after the occurrence was accepted shows that the later series edit leaves the earlier
    // detached answer alone.
    auto master = store->calendarItemsWithExternalIdentifier("weekly").at(0);
    master->setParticipationStatus(kAGParticipantStatusDeclined);
    ASSERT_TRUE(store->saveEvent(master, AGEventStore::kSpanFutureEvents, false, &error));

    auto reader = open("B");
    auto before = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(
        reader, "weekly", CalDatabaseCopyDefaultLocalCalendar(reader));
    EXPECT_TRUE(CalEventCopyDetachedEvents(before).empty()); // nothing before the commit
    ASSERT_TRUE(store->commit(&error)) << error.description();

    // The reader already fetched this series before the commit, so it is reset before fetching
    // again.
    CalDatabaseReset(reader);
    auto saved = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(
        reader, "weekly", CalDatabaseCopyDefaultLocalCalendar(reader));
    EXPECT_EQ(CalEventGetParticipationStatus(saved), kCalAttendeeStatusDeclined);
    auto detached = CalEventCopyDetachedEvents(saved);
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(CalEventGetOriginalStartDate(detached[0]), second);
    EXPECT_EQ(CalEventGetStartDate(detached[0]), second);
    EXPECT_EQ(CalEventGetParticipationStatus(detached[0]), kCalAttendeeStatusAccepted);
    // Detaching carries over both attendees, not just the one whose status changed.
    EXPECT_EQ(CalCalendarItemCopyAttendees(detached[0]).size(), 2u);
    // The series in the other calendar is untouched.
    auto other = store->calendarItemsWithExternalIdentifier("weekly").at(1);
    EXPECT_EQ(other->participationStatus(), kAGParticipantStatusPending);

    // The detached item now answers for its date, through its persistent object too.
    auto again = store->eventForUID(row, second);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isUndetachedOccurrence());
    // With no occurrence date passed, the status comes from the persistent object itself:
    // Accepted, where the series would say Declined.
    auto wrapped = AGEvent::initWithPersistentObject(again->persistentObject(), std::nullopt);
    EXPECT_EQ(wrapped->participationStatus(), kAGParticipantStatusAccepted);
    EXPECT_EQ(master->detachedItems().size(), 1u);
}

} // namespace
