// The sync record models as built from calendar-database items, and the names of calendars,
// stores and occurrences.
#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVEntityNaming.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "tests/calendarsync/AgendaTestSupport.h"

namespace storetest {
namespace {

// Seeds a CalDAV store, a calendar and items, then checks the records and names that the sync code
// builds from them. An item record holds one property entry per identifier, where a detached
// occurrence has a key of its own beside its master's. Passing an event store to
// wrapperForCalendarItem turns an event's record into a minimal one, while a task's keeps its
// text. Seeded stores and calendars are looked up through db_ only after seedSave(). The remaining
// tests cover how calendars, stores, occurrences and deletions are named and compared.
class JAVRecordModelsTest : public AgendaStoreTest {
protected:
    void SetUp() override {
        // Runs first, since the seeding below uses the base class's helpers.
        AgendaStoreTest::SetUp();
        work_ = seedStore(kCalStoreTypeCalDAV, "acct-1");
        calendar_ = seedCalendar(work_, "CAL-1");
    }
    // An event whose wearer attends with `status`.
    CalEventRef invitedEvent(const std::string& uid, int status) {
        auto e = seedEvent(calendar_, uid);
        auto a = CalDatabaseCreateAttendee(seed_);
        // The bare email and the mailto address differ on purpose of telling them apart: the
        // record is expected to give back the bare one.
        CalAttendeeSetEmailAddress(a, "me@example.org");
        CalAttendeeSetAddress(a, "mailto:me@example.org");
        CalAttendeeSetStatus(a, status);
        CalCalendarItemSetSelfAttendee(e, a);
        // Derived from the uid, so EV-1 gives ext-EV-1 and cannot be confused with the unique
        // identifier.
        CalCalendarItemSetExternalID(e, "ext-" + uid);
        return e;
    }
    std::string icsText(JAVICSWrapper& w) {
        auto data = w.ICSData();
        // Absent text becomes an empty string, so a search in it fails as an ordinary expectation
        // instead of reading an empty optional.
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

    CalStoreRef work_;
    CalCalendarRef calendar_;
};

TEST_F(JAVRecordModelsTest, ASingleEventIsOneFullRecordKeyedByItsUniqueIdentifier) {
    auto e = invitedEvent("EV-1", kCalAttendeeStatusAccepted);
    seedSave();
    // With no event store the record is the full one: text, attendee email and external identifier
    // are all filled in.
    auto w = JAVICSWrapper::wrapperForCalendarItem(e, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->calendarItemCount, 1);
    EXPECT_EQ(w->syncId(), "EV-1");
    EXPECT_EQ(w->objectIdentifier(), "EV-1");
    ASSERT_EQ(w->properties().size(), 1u);
    EXPECT_EQ(w->properties().begin()->first, "EV-1");
    EXPECT_NE(icsText(*w).find("UID:EV-1"), std::string::npos);
    EXPECT_EQ(w->selfAttendeeEmailForIdentifier("EV-1"), "me@example.org");
    EXPECT_EQ(w->externalIDForIdentifier("EV-1"), "ext-EV-1");
    EXPECT_EQ(w->attendeeStatusForIdentifier("EV-1"), kCalAttendeeStatusAccepted);
    EXPECT_EQ(w->oldCalendarIdentifier, "CAL-1") << "no event store: the calendar's UUID";
    ASSERT_TRUE(w->calendarIdentifier);
    EXPECT_EQ(w->calendarIdentifier->identifier(), "CAL-1");
}

TEST_F(JAVRecordModelsTest, ADetachedOccurrenceIsSentAsItsMastersRecordWithOneEntryPerOccurrence) {
    auto master = seedEvent(calendar_, "SER-1", 1000, 2000);
    CalEventSetRecurrenceRule(master, "FREQ=DAILY;COUNT=5");
    // One day after the master's start: 1000 + 86400 = 87400. It shares the master's unique
    // identifier, as a changed occurrence of the series does.
    auto occurrence = seedEvent(calendar_, "SER-1", 87400, 88400);
    // The original start given here, not the unique identifier alone, tells the occurrence from
    // its master; it ends up in the key as RID=87400.
    CalEventSetOriginalEvent(occurrence, master, 87400);
    seedSave();
    // Two saved events carry SER-1. This must find the master, because the occurrence is then
    // reached through its list of detached events.
    auto saved = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(seed_, "SER-1", calendar_);
    auto detached = CalEventCopyDetachedEvents(saved);
    ASSERT_EQ(detached.size(), 1u);

    // The occurrence is passed in, yet the record takes the master's identifier and covers both
    // events, so the sync id is SER-1 without a RID part.
    auto w = JAVICSWrapper::wrapperForCalendarItem(detached[0], nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->syncId(), "SER-1");
    EXPECT_EQ(w->title, "Meeting SER-1");
    ASSERT_EQ(w->properties().size(), 2u);
    EXPECT_TRUE(w->properties().count("SER-1"));
    EXPECT_TRUE(w->properties().count("SER-1/RID=87400"));
    EXPECT_NE(icsText(*w).find("RECURRENCE-ID"), std::string::npos);
}

TEST_F(JAVRecordModelsTest, WithAnEventStoreAnEventIsMinimalAndAReminderStaysFull) {
    auto e = invitedEvent("EV-2", kCalAttendeeStatusTentative);
    auto t = seedTask(calendar_, "TK-1");
    seedSave();
    auto event = JAVICSWrapper::wrapperForCalendarItem(e, nullptr, store_.get());
    ASSERT_TRUE(event);
    // Of the three values set by invitedEvent, only the attendee status survives in the minimal
    // record; the email and external identifier read as absent.
    EXPECT_FALSE(event->ICSData());
    EXPECT_EQ(event->attendeeStatusForIdentifier("EV-2"), kCalAttendeeStatusTentative);
    EXPECT_FALSE(event->selfAttendeeEmailForIdentifier("EV-2"));
    EXPECT_FALSE(event->externalIDForIdentifier("EV-2"));

    // The same store is passed as for the event, so the difference comes from the kind of item.
    auto task = JAVICSWrapper::wrapperForCalendarItem(t, nullptr, store_.get());
    ASSERT_TRUE(task);
    EXPECT_NE(icsText(*task).find("UID:TK-1"), std::string::npos);
    EXPECT_EQ(task->oldCalendarIdentifier, "CAL-1") << "unmapped: the calendar's UUID";
}

TEST_F(JAVRecordModelsTest, AnInvitationStatusIsSentOnlyForTheListedIdentifiers) {
    auto e = invitedEvent("EV-3", kCalAttendeeStatusNeedsAction);
    // A status other than 0 on the event itself means that the zeros expected below come from the
    // set of identifiers, not from the event.
    CalEventSetInvitationStatus(e, kCalInvitationStatusChanged);
    seedSave();
    JAVICSWrapper::IdentifierSet listed{"EV-3"}, other{"EV-9"};
    struct Case {
        const char* name;
        const JAVICSWrapper::IdentifierSet* needsInvite;
        uint32_t expected;
    } cases[] = {{"listed", &listed, kCalInvitationStatusChanged},
                 {"not listed", &other, 0},
                 {"no set", nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null set counts as listing nobody, not everybody: it gives 0 like a set without EV-3.
        auto w = JAVICSWrapper::wrapperForCalendarItem(e, c.needsInvite, nullptr);
        EXPECT_EQ(w->invitationStatusForIdentifier("EV-3"), c.expected);
    }
}

TEST_F(JAVRecordModelsTest, ReadingAnUnknownIdentifierAddsAnEmptyEntry) {
    JAVICSWrapper w;
    // The getter answers nothing but still leaves an entry behind, so reading changes what
    // properties() holds. The wrapper was new, so the one entry comes from this call.
    EXPECT_FALSE(w.selfAttendeeEmailForIdentifier("nobody"));
    ASSERT_EQ(w.properties().size(), 1u);
    EXPECT_EQ(w.properties().begin()->first, "nobody");
    std::string before = w.syncId();
    // An absent sync id is logged and the earlier value stays, rather than being cleared.
    w.setSyncId(std::nullopt);
    EXPECT_EQ(w.syncId(), before);
    EXPECT_EQ(log_.count("Attempt to set a nil sync id politely ignored."), 1u);
}

// The text is kept as written until its deflated form is asked for, and read by inflating after
// that: every read, before and after, gives the text of the last write.
TEST_F(JAVRecordModelsTest, TheTextReadsAsTheLastWriteOnEveryRead) {
    const std::string first(300, 'a'), second = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
    struct Step {
        std::optional<std::string> write;
    };
    // The order puts different content after each write, so leftovers of the previous one would
    // show. Null and empty are separate cases: null reads as no data, the empty string as data of
    // zero bytes.
    const Step steps[] = {{first}, {second}, {std::nullopt}, {std::string()}, {first}};
    JAVICSWrapper w;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.write ? std::to_string(step.write->size()) + " bytes" : "null");
        // A failing ASSERT inside this lambda leaves only the lambda; the outer loop still goes on
        // to the next check.
        auto expectReadsAsWritten = [&](const char* when) {
            // Read more than once, so that a read which disturbed the kept text would be caught by
            // the next.
            for (int read = 0; read < 3; ++read) {
                auto data = w.ICSData();
                ASSERT_EQ(data.has_value(), step.write.has_value()) << when << " read " << read;
                if (data) {
                    EXPECT_EQ(std::string(data->begin(), data->end()), *step.write)
                        << when << " read " << read;
                }
            }
        };
        w.setICSData(step.write ? std::optional<platform::Data>(
                                      platform::Data(step.write->begin(), step.write->end()))
                                : std::nullopt);
        expectReadsAsWritten("plain");
        // This call is what moves the wrapper from plain to deflated text, so it has to stand
        // between the two rounds of reads.
        EXPECT_EQ(w.zICSData().has_value(), step.write.has_value());
        if (step.write && !step.write->empty()) {
            EXPECT_NE(w.zICSData(), w.ICSData()) << "kept deflated";
        }
        expectReadsAsWritten("inflated");
    }
}

TEST_F(JAVRecordModelsTest, CalendarAndStoreNames) {
    auto a = JAVCalendarID::initWithIdentifier("X", true);
    auto b = JAVCalendarID::initWithIdentifier(std::nullopt, true);
    // For the default local calendar the flag decides and the identifier is ignored, so "X" equals
    // no identifier.
    EXPECT_TRUE(a == b) << "two default local calendars";
    // Equal names need equal hashes, so the hash cannot depend on the ignored identifier either.
    EXPECT_EQ(a.hash(), 1u);
    // Without the flag, an absent identifier matches nothing, not even another absent one.
    EXPECT_FALSE(JAVCalendarID::initWithIdentifier(std::nullopt, false) ==
                 JAVCalendarID::initWithIdentifier(std::nullopt, false));
    EXPECT_TRUE(JAVCalendarID::initWithIdentifier("U", false) ==
                JAVCalendarID::initWithIdentifier("U", false));
    EXPECT_FALSE(a == JAVCalendarID::initWithIdentifier("X", false));

    // The default local calendar is named by its flag alone and has no identifier, yet the name
    // leads back to a calendar.
    auto local = JAVCalendarID::initWithCalendar(CalDatabaseCopyDefaultLocalCalendar(db_));
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isDefaultLocalCalendar());
    EXPECT_FALSE(local->identifier());
    EXPECT_TRUE(JAVCopyCalendarForCalendarID(db_, local));
    seedSave();
    auto work = JAVCalendarID::initWithCalendar(CalDatabaseCopyCalendarWithUUID(db_, "CAL-1"));
    EXPECT_EQ(work->identifier(), "CAL-1");
    EXPECT_NE(work->description().find("UUID: CAL-1"), std::string::npos);

    auto storeID = JAVStoreID::initWithStore(CalDatabaseCopyStoreWithPersistentID(db_, "acct-1"));
    ASSERT_TRUE(storeID);
    EXPECT_FALSE(storeID->isLocalStore());
    EXPECT_EQ(storeID->persistentID(), "acct-1");
    EXPECT_TRUE(JAVCopyStoreForStoreID(db_, storeID));
    // The local store is found by its flag, with no persistent identifier; an unknown identifier
    // below finds none.
    EXPECT_TRUE(JAVCopyStoreForStoreID(db_, JAVStoreID::initWithPersistentID(std::nullopt, true)));
    EXPECT_FALSE(JAVCopyStoreForStoreID(db_, JAVStoreID::initWithPersistentID("nope", false)));
}

TEST_F(JAVRecordModelsTest, AnOccurrenceKeyIsItsOriginalStartInWholeSeconds) {
    auto master = seedEvent(calendar_, "SER-2", 1000, 2000);
    CalEventSetRecurrenceRule(master, "FREQ=DAILY;COUNT=5");
    auto occurrence = seedEvent(calendar_, "SER-2");
    // The fraction is cut off, not rounded: 1234567.9 gives 1234567.
    CalEventSetOriginalEvent(occurrence, master, 1234567.9);
    EXPECT_EQ(JAVCreateCanonicalUniqueIdentifier(occurrence, master), "SER-2/RID=1234567");
    // Cutting goes towards zero, so -3.5 becomes -3 and not -4. As an unsigned 64-bit value that
    // wraps to 18446744073709551613.
    EXPECT_EQ(JAVOccurrenceSeconds(-3.5), uint64_t(int64_t(-3)));
    // No unique identifier is set on this event, and with it as the master there is no key at all.
    auto orphan = CalDatabaseCreateEvent(seed_);
    EXPECT_FALSE(JAVCreateCanonicalUniqueIdentifier(occurrence, orphan));
}

TEST_F(JAVRecordModelsTest, StoreCalendarAndDeletionRecords) {
    seedSave();
    auto storeRecord = JAVStoreWrapper::initWithStore(CalDatabaseCopyStoreWithPersistentID(db_, "acct-1"));
    ASSERT_TRUE(storeRecord);
    EXPECT_EQ(storeRecord->objectIdentifier(), "acct-1");
    EXPECT_NE(storeRecord->description().find("type=CalDAV"), std::string::npos);
    EXPECT_FALSE(JAVStoreWrapper::initWithStore(nullptr));

    auto calendarRecord = JAVCalendarWrapper::initWithCalendarRef(
        CalDatabaseCopyCalendarWithUUID(db_, "CAL-1"), true);
    ASSERT_TRUE(calendarRecord);
    EXPECT_EQ(calendarRecord->objectIdentifier(), "CAL-1");
    ASSERT_TRUE(calendarRecord->attributes());
    EXPECT_EQ(calendarRecord->storeIdentifier()->persistentID(), "acct-1");
    EXPECT_FALSE(calendarRecord->isDefaultEventCalendar);

    // A missing record ID gives no wrapper and one log line, even though the store is present.
    EXPECT_FALSE(JAVDeletionWrapper::deletionWrapperForRecordID(nullptr, store_.get()));
    EXPECT_EQ(log_.count("Called with nil recordID or nil event store"), 1u);
    // Built from identifiers alone: this test seeds no event EV-1, and a deletion does not need
    // one.
    auto deletion = JAVDeletionWrapper::initWithIdentifier("EV-1", "CAL-1", JAVDeletionWrapper::Event);
    EXPECT_EQ(deletion->changeType(), platform::kz::KZChangeType::Delete);
    EXPECT_NE(deletion->description().find("type=Event"), std::string::npos);
}

} // namespace
} // namespace storetest
