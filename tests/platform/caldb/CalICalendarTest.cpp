/*
 * Imports iCalendar text into a calendar, saves, and checks the result through a second handle or
 * by exporting it again. The fixture provides two calendars in one store, so that a series can be
 * imported twice side by side and the copies compared. Refused texts must leave the calendar
 * empty, and accepted ones must keep their rows, their occurrences and the lines the importer
 * doesn't know. The last test needs no database and checks the attendee status mapping in both
 * directions.
 */
#include "tests/platform/caldb/CalDatabaseTestSupport.h"

#include <set>
#include <sstream>

using namespace caldbtest;

namespace {

// Built from iterators, not from a C string, so a NUL byte inside the text survives; one of the
// refused texts depends on that.
platform::Data bytes(const std::string& s) { return platform::Data(s.begin(), s.end()); }
std::string text(const platform::Data& d) { return std::string(d.begin(), d.end()); }

// The body is followed directly by the END line, so it has to bring its own final line end; a case
// that leaves it out produces a broken last line on purpose.
std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

class CalICalendarTest : public CalDatabaseFixture {
protected:
    void SetUp() override {
        // The base class has to run first, since it opens db_. Its ASSERT does not stop this
        // function if that fails.
        CalDatabaseFixture::SetUp();
        cal_ = CalDatabaseCopyDefaultLocalCalendar(db_);
        other_ = CalDatabaseCreateCalendar(db_);
        CalStoreAddCalendar(CalDatabaseCopyLocalStore(db_), other_);
        save(db_);
    }

    // An empty optional means the text was refused; that differs from a vector without items,
    // which would be a successful import.
    std::optional<std::vector<CalCalendarItemRef>> import(const std::string& ics,
                                                          const CalCalendarRef& cal) {
        return CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
            bytes(ics), db_, cal, kCalCalendarImportTodos, 1);
    }

    CalCalendarRef cal_, other_;
};

// Five weekly meetings from 6 January 2025 at 10:00 UTC. The second VEVENT shares the UID, and its
// RECURRENCE-ID names the occurrence of 13 January, which it moves to 15:00.
const std::string kSeries = calendar(
    "BEGIN:VEVENT\r\nUID:series-1\r\nSUMMARY:Standup\r\nDTSTART:20250106T100000Z\r\n"
    "DTEND:20250106T103000Z\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
    "ATTENDEE;PARTSTAT=NEEDS-ACTION;X-VELBIN-SELF=TRUE:mailto:me@example.com\r\n"
    "ATTENDEE;PARTSTAT=ACCEPTED:mailto:you@example.com\r\n"
    "ORGANIZER:mailto:you@example.com\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:series-1\r\nSUMMARY:Standup (moved)\r\n"
    "RECURRENCE-ID:20250113T100000Z\r\nDTSTART:20250113T150000Z\r\n"
    "DTEND:20250113T153000Z\r\nEND:VEVENT\r\n");

TEST_F(CalICalendarTest, ASeriesWithADetachedOccurrenceTravelsAsTheSameSeries) {
    auto first = import(kSeries, cal_);
    ASSERT_TRUE(first);
    // Two VEVENTs give one returned item: the moved occurrence is reached through its master and
    // not listed beside it.
    ASSERT_EQ(first->size(), 1u);
    save(db_);
    auto master = first->at(0);
    ASSERT_EQ(CalEventCopyDetachedEvents(master).size(), 1u);
    EXPECT_TRUE(CalEventIsInvite(master));

    std::string exported = text(CalCreateiCalendarDataWithoutLineFoldingFromCalEntities({master}));
    EXPECT_NE(exported.find("RECURRENCE-ID:20250113T100000Z"), std::string::npos) << exported;

    // The same UID already exists in cal_ of the same database. Importing into other_ has to
    // create a second series there and not update the first.
    auto second = import(exported, other_);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1u);
    save(db_);
    // A handle opened after the save reads what reached the file, not the objects db_ still holds
    // in memory.
    auto reader = open("B");
    auto events = CalCalendarCopyEvents(CalDatabaseCopyCalendarWithUUID(reader, *CalCalendarCopyUUID(other_)));
    // The calendar's listing counts the detached occurrence as an event of its own, so a series
    // with one moved meeting gives 2 here although the import returned 1.
    ASSERT_EQ(events.size(), 2u);
    auto copy = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(
        reader, "series-1", CalDatabaseCopyCalendarWithUUID(reader, *CalCalendarCopyUUID(other_)));
    ASSERT_TRUE(copy);
    EXPECT_NE(CalCalendarItemGetRowID(copy), CalCalendarItemGetRowID(master));
    EXPECT_EQ(CalEventCopyRecurrenceRule(copy), CalEventCopyRecurrenceRule(master));
    EXPECT_EQ(CalEventGetStartDate(copy), CalEventGetStartDate(master));
    EXPECT_EQ(CalCalendarItemCopyAttendees(copy).size(), 2u);
    EXPECT_EQ(CalEventGetParticipationStatus(copy), kCalAttendeeStatusNeedsAction);
    EXPECT_TRUE(CalCalendarItemCopySelfAttendee(copy));
    auto detached = CalEventCopyDetachedEvents(copy);
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(CalCalendarItemCopySummary(detached[0]), "Standup (moved)");
    // 7 * 86400 seconds is one week: the series starts on 6 January at 10:00 and the occurrence
    // originally stood on 13 January at 10:00. The original date must stay that of the
    // RECURRENCE-ID, not that of the new start.
    EXPECT_EQ(CalEventGetOriginalStartDate(detached[0]),
              CalEventGetStartDate(copy) + 7 * 86400);
    // 5 * 3600 seconds leads from the original 10:00 to the moved start at 15:00.
    EXPECT_EQ(CalEventGetStartDate(detached[0]), CalEventGetOriginalStartDate(detached[0]) + 5 * 3600);
}

TEST_F(CalICalendarTest, AnOccurrenceAloneMakesAPhantomMasterThatTheMasterReplaces) {
    // The RECURRENCE-ID points at a series the text doesn't contain, so the import has to make a
    // master for the occurrence to hang from.
    std::string occurrence = calendar(
        "BEGIN:VEVENT\r\nUID:ghost\r\nSUMMARY:Only one\r\nRECURRENCE-ID:20250113T100000Z\r\n"
        "DTSTART:20250113T110000Z\r\nDTEND:20250113T113000Z\r\nEND:VEVENT\r\n");
    auto first = import(occurrence, cal_);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    auto phantom = first->at(0);
    EXPECT_TRUE(CalCalendarItemIsPhantomMaster(phantom));
    // Before the save the phantom has only a temporary record ID, which is why its row is read
    // after the save and not here.
    EXPECT_TRUE(CalRecordIDIsTemporary(CalEntityCopyRecordID(phantom)));
    save(db_);
    int64_t row = CalCalendarItemGetRowID(phantom);
    ASSERT_EQ(CalEventCopyDetachedEvents(phantom).size(), 1u);
    // Both rows are remembered, so that the second import can be shown to reuse them and not to
    // delete and recreate the events.
    int64_t detachedRow = CalCalendarItemGetRowID(CalEventCopyDetachedEvents(phantom)[0]);

    // Same UID but no RECURRENCE-ID: this is the real master, and it arrives later than its
    // occurrence.
    std::string withMaster = calendar(
        "BEGIN:VEVENT\r\nUID:ghost\r\nSUMMARY:The series\r\nDTSTART:20250106T100000Z\r\n"
        "DTEND:20250106T103000Z\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n");
    auto second = import(withMaster, cal_);
    ASSERT_TRUE(second);
    save(db_);
    auto reader = open("B");
    auto master = CalDatabaseCopyEventWithUniqueIdentifierInStore(reader, "ghost", nullptr);
    ASSERT_TRUE(master);
    // The real master takes over the phantom's row. A new row would leave the saved occurrence
    // attached to the old one.
    EXPECT_EQ(CalCalendarItemGetRowID(master), row);
    EXPECT_FALSE(CalCalendarItemIsPhantomMaster(master));
    EXPECT_EQ(CalCalendarItemCopySummary(master), "The series");
    auto detached = CalEventCopyDetachedEvents(master);
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(CalCalendarItemGetRowID(detached[0]), detachedRow);
}

TEST_F(CalICalendarTest, ReimportUpdatesInPlaceAndTasksKeepCompletionAndLocationAlarms) {
    // Only the event's summary varies between two calls; the three UIDs stay the same, so the
    // second import meets items that already exist.
    auto event = [](const std::string& summary) {
        return calendar("BEGIN:VEVENT\r\nUID:same\r\nSUMMARY:" + summary +
                        "\r\nDTSTART:20250301T080000Z\r\nDTEND:20250301T090000Z\r\nEND:VEVENT\r\n"
                        "BEGIN:VTODO\r\nUID:done\r\nSUMMARY:Buy milk\r\n"
                        "COMPLETED:20250302T120000Z\r\nEND:VTODO\r\n"
                        "BEGIN:VTODO\r\nUID:near\r\nSUMMARY:At the shop\r\nBEGIN:VALARM\r\n"
                        "ACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nX-VELBIN-PROXIMITY:ARRIVE\r\n"
                        "END:VALARM\r\nEND:VTODO\r\n");
    };
    auto first = import(event("First"), cal_);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 3u);
    save(db_);
    int64_t row = CalCalendarItemGetRowID(first->at(0));
    auto second = import(event("Second"), cal_);
    ASSERT_TRUE(second);
    save(db_);
    // Items are returned in the order of the text here, so index 0 is the event in both imports,
    // and its row must not change.
    EXPECT_EQ(CalCalendarItemGetRowID(second->at(0)), row);
    auto reader = open("B");
    auto again = CalDatabaseCopyEventWithUniqueIdentifierInStore(reader, "same", nullptr);
    EXPECT_EQ(CalCalendarItemCopySummary(again), "Second");
    // The count shows that no duplicate was added; the two tasks are not part of an event listing.
    EXPECT_EQ(CalCalendarCopyEvents(CalDatabaseCopyDefaultLocalCalendar(reader)).size(), 1u);

    auto done = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        reader, "done", kCalEntityTypeTask, nullptr, nullptr);
    ASSERT_TRUE(done);
    ASSERT_TRUE(CalTaskCopyCompletionDate(done));
    // 1740916800 is 2 March 2025, 12:00 UTC, in Unix time, and 978307200 is the start of 2001 in
    // the same scale. The library's dates count from 2001, so the expected value is 762609600.
    EXPECT_EQ(*CalTaskCopyCompletionDate(done), 1740916800.0 - 978307200.0);
    auto near = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        reader, "near", kCalEntityTypeTask, nullptr, nullptr);
    ASSERT_TRUE(near);
    EXPECT_FALSE(CalTaskCopyCompletionDate(near));
    auto alarms = CalCalendarItemCopyAlarms(near);
    ASSERT_EQ(alarms.size(), 1u);
    // One alarm carries both conditions: the proximity line gives it a location, and the trigger
    // of minus five minutes is still kept as -300 seconds.
    EXPECT_TRUE(CalAlarmHasLocation(alarms[0]));
    EXPECT_EQ(CalAlarmCopyTriggerOffset(alarms[0]), -300.0);
}

TEST_F(CalICalendarTest, UnknownPropertiesComeBackUnchangedAndNoLineIsFolded) {
    // 300 characters are far beyond the 75 octets at which iCalendar writers usually fold, so an
    // exporter that folds would be noticed.
    std::string longSummary(300, 'x');
    // The quoted comma in the parameter and the backslash before the comma in the value are both
    // things a parse and rewrite could change. The search below therefore expects the line
    // character for character.
    std::string unknown = "X-PHONE-THING;X-PARAM=\"a,b\":keep this \\, exactly";
    std::string description = "DESCRIPTION:" + std::string(200, 'd');
    auto items = import(calendar("BEGIN:VEVENT\r\nUID:kept\r\nSUMMARY:" + longSummary +
                                 "\r\nDTSTART:20250301T080000Z\r\nDTEND:20250301T090000Z\r\n" +
                                 unknown + "\r\n" + description + "\r\nEND:VEVENT\r\n"),
                        cal_);
    ASSERT_TRUE(items);
    save(db_);
    std::string exported = text(CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(*items));
    // The line ends on both sides belong to the search, so a line that was folded, extended or
    // joined to another doesn't match.
    EXPECT_NE(exported.find("\r\n" + unknown + "\r\n"), std::string::npos) << exported;
    EXPECT_NE(exported.find("\r\n" + description + "\r\n"), std::string::npos);
    EXPECT_NE(exported.find("SUMMARY:" + longSummary + "\r\n"), std::string::npos);
    std::istringstream lines(exported);
    // getline splits at the line feed and leaves the carriage return at the end. A continuation
    // line would begin with a space or a tab, which no exported line may do.
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(!line.empty() && (line[0] == ' ' || line[0] == '\t')) << line;
}

// However a line of the text is folded (a CRLF or a bare LF, then a space or a tab), its
// property comes back as one line.
TEST_F(CalICalendarTest, AFoldedUnknownPropertyComesBackAsOneLine) {
    // Each fold loses its line break and exactly one space or tab: "ab", " cd" and "\tef" become
    // "abcdef", and "gh" and " ij" become "ghij".
    auto items = import(calendar("BEGIN:VEVENT\r\nUID:folded\r\nDTSTART:20250301T080000Z\r\n"
                                 "X-ONE:ab\r\n cd\r\n\tef\r\nX-TWO:gh\n ij\r\nEND:VEVENT\r\n"),
                        cal_);
    ASSERT_TRUE(items);
    save(db_);
    std::string exported = text(CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(*items));
    // One search covers both properties, so they must also come out next to each other and in the
    // order they came in.
    EXPECT_NE(exported.find("\r\nX-ONE:abcdef\r\nX-TWO:ghij\r\n"), std::string::npos) << exported;
}

TEST_F(CalICalendarTest, RefusedTextsImportNothing) {
    // Apart from the garbage, each refused text contains this valid event. An importer that kept
    // the readable part and skipped the rest would leave it in the calendar and fail the check.
    const std::string good = "BEGIN:VEVENT\r\nUID:good\r\nDTSTART:20250301T080000Z\r\nEND:VEVENT\r\n";
    struct Case {
        const char* name;
        // A std::string and not a C string, because the NUL case has a zero byte in the middle and
        // would be cut off there.
        std::string ics;
    } cases[] = {
        {"truncated", calendar(good).substr(0, calendar(good).size() - 10)},
        {"no UID", calendar(good + "BEGIN:VEVENT\r\nDTSTART:20250301T080000Z\r\nEND:VEVENT\r\n")},
        {"bad date", calendar(good + "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20251399T250000Z\r\nEND:VEVENT\r\n")},
        {"absurd count",
         calendar(good + "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20250301T080000Z\r\n"
                         "RRULE:FREQ=SECONDLY;COUNT=2000000000\r\nEND:VEVENT\r\n")},
        {"nested", calendar("BEGIN:VEVENT\r\nUID:n\r\nDTSTART:20250301T080000Z\r\n" + good +
                            "END:VEVENT\r\n")},
        {"unknown zone",
         calendar(good + "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Nowhere/Land:20250301T080000\r\n"
                         "END:VEVENT\r\n")},
        {"garbage", std::string(10 * 1024 * 1024, 'G')},
        {"NUL", calendar(good + std::string(1, '\0'))},
        {"not a calendar", good},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(import(c.ics, cal_));
        // Saving after the refusal gives half-added leftovers a chance to show. The cases share
        // one calendar, so it must be empty again before the next one starts.
        save(db_);
        EXPECT_TRUE(CalCalendarCopyEvents(cal_).empty());
    }
    EXPECT_TRUE(import(calendar(good), cal_)); // the good part alone is fine
}

// A record's text is one event or task under a header of VERSION and PRODID: whatever its body
// holds, it imports as the same body under a longer header, which libical reads whole.
TEST_F(CalICalendarTest, OneItemUnderAPlainHeaderImportsAsUnderAnyOther) {
    const std::string start = "DTSTART:20250301T080000Z\r\n";
    // A case doesn't say whether its body is valid; the test asks only that both headers lead to
    // the same answer. In "folded lines" the text " END:VEVENT" begins with a space, so it
    // continues X-ONE and does not close the event.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"event", "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:A\r\n" + start +
                      "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n"
                      "ORGANIZER:mailto:boss@example.com\r\nEND:VEVENT\r\n"},
        {"task with an alarm", "BEGIN:VTODO\r\nUID:b\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                               "TRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VTODO\r\n"},
        {"folded lines", "BEGIN:VEVENT\r\nUID:c\r\n" + start +
                             "X-ONE:ab\r\n END:VEVENT\r\nX-TWO:cd\n ef\r\nEND:VEVENT\r\n"},
        {"two events", "BEGIN:VEVENT\r\nUID:d\r\n" + start + "END:VEVENT\r\nBEGIN:VEVENT\r\n"
                       "UID:d2\r\n" + start + "END:VEVENT\r\n"},
        {"an END too many", "BEGIN:VEVENT\r\nUID:e\r\n" + start + "END:VEVENT\r\nEND:VEVENT\r\n"},
        {"a line after the event", "BEGIN:VEVENT\r\nUID:f\r\n" + start + "END:VEVENT\r\nX-A:1\r\n"},
        {"an alarm left open", "BEGIN:VEVENT\r\nUID:g\r\n" + start +
                                   "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VEVENT\r\n"},
        {"ENDs named the other way round", "BEGIN:VEVENT\r\nUID:h\r\n" + start +
                                               "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VEVENT\r\n"
                                               "END:VALARM\r\n"},
        {"a line without a value", "BEGIN:VEVENT\r\nUID:i\r\n" + start + "JUNK\r\nEND:VEVENT\r\n"},
        {"an empty line", "BEGIN:VEVENT\r\nUID:j\r\n\r\n" + start + "END:VEVENT\r\n"},
        {"lower case", "begin:vevent\r\nuid:k\r\n" + start + "end:vevent\r\n"},
        {"bare line feeds", "BEGIN:VEVENT\r\nUID:l\n" + start + "END:VEVENT\n"},
        {"no UID", "BEGIN:VEVENT\r\n" + start + "END:VEVENT\r\n"},
        {"no line end", "BEGIN:VEVENT\r\nUID:m\r\n" + start + "END:VEVENT"},
    };
    // A product name with a bare line feed ends there for libical: what follows is a line of
    // the calendar's own, here one without a value, which it cannot read.
    const std::string event = "BEGIN:VEVENT\r\nUID:n\r\n" + start + "END:VEVENT\r\n";
    // Read up to the CRLF, the product name would swallow JUNK and the text would look valid. It
    // has to be refused like any other calendar with an unreadable line.
    EXPECT_FALSE(import("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\nJUNK\r\n" + event +
                            "END:VCALENDAR\r\n",
                        cal_));
    auto under = [](const std::string& header, const std::string& body) {
        return "BEGIN:VCALENDAR\r\n" + header + body + "END:VCALENDAR\r\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = import(under("VERSION:2.0\r\nPRODID:-//Test//EN\r\n", c.body), cal_);
        // This header has CALSCALE where the other has PRODID, so it is not the plain form.
        // Importing into other_ keeps the two results apart, so they can be exported and compared.
        auto longer = import(under("VERSION:2.0\r\nCALSCALE:GREGORIAN\r\n", c.body), other_);
        // Being refused under both headers counts as agreement; being accepted under only one ends
        // the test.
        ASSERT_EQ(bool(plain), bool(longer));
        if (!plain)
            continue;
        save(db_);
        // The whole exports are compared, so a lost alarm, attendee or unknown line on either side
        // shows up as a difference.
        EXPECT_EQ(text(CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(*plain)),
                  text(CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(*longer)));
    }
}

TEST(CalParticipantStatusTable, EveryAttendeeStatusMapsToOneFrameworkStatusAndBack) {
    std::set<int> seen;
    // The loop depends on the statuses being consecutive numbers from needs-action to unknown; a
    // status added after unknown would not be covered.
    for (int status = kCalAttendeeStatusNeedsAction; status <= kCalAttendeeStatusUnknown; ++status) {
        int framework = CalAttendeeStatusToAGParticipantStatus(status);
        // insert reports false when the value is already in the set, that is, when two attendee
        // statuses share one framework status and the way back would be ambiguous.
        EXPECT_TRUE(seen.insert(framework).second) << status;
        EXPECT_EQ(CalAGParticipantStatusToAttendeeStatus(framework), status);
    }
    EXPECT_EQ(CalAttendeeStatusToAGParticipantStatus(kCalAttendeeStatusAccepted),
              kAGParticipantStatusAccepted);
    // Needs-action has to sort below accepted, so the order of the framework values matters here
    // and not just that they differ.
    EXPECT_LT(CalAttendeeStatusToAGParticipantStatus(kCalAttendeeStatusNeedsAction),
              kAGParticipantStatusAccepted);
    // A number outside the table maps to unknown and is not passed through.
    EXPECT_EQ(CalAttendeeStatusToAGParticipantStatus(99), kAGParticipantStatusUnknown);
}

} // namespace
