/*
 * Checks what one process can see of another's work on the same calendar database. The fixture's
 * db_ is one side, and the other is a client program started with a command and arguments, whose
 * exit status and printed output are the evidence. Changes made through db_ have to be saved
 * before a client is asked about them, and some tests also ask before the save to show that
 * nothing leaks early. The last test runs two clients at once, so a reader overlaps a large write.
 */
#include "tests/platform/caldb/CalAttributeTable.h"
#include "tests/platform/caldb/CalDatabaseTestSupport.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"

#include <fstream>
#include <sstream>
#include <thread>

using namespace caldbtest;

namespace {

using CalDatabaseProcessTest = CalDatabaseFixture;

// Returns -2 when the client printed nothing, which differs from the -1 that event-row prints for
// an event that is not there. Output that does not start with a number makes std::stoll throw.
int64_t rowOf(const ClientRun& run) { return run.output.empty() ? -2 : std::stoll(run.output); }

TEST_F(CalDatabaseProcessTest, AnotherProcessesSaveIsInTheChangeLogOfOthersOnly) {
    // Taken before the client runs, so that both its insert and its rename fall after this point.
    int64_t startB = CalDatabaseRegisterClientForPersistentChangeTracking(db_, "B");
    auto run = runClient({"add-events", "A", "from-a", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    int64_t row = rowOf(run);
    ASSERT_EQ(runClient({"set-summary", "A", "from-a", "renamed"}).status, 0);

    bool truncated = true;
    std::vector<CalRecordIDRef> ins, upd, del;
    int64_t current = CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
        db_, "B", startB, &truncated, &ins, &upd, &del);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(rows(ins), std::vector<int64_t>{row});
    ins.clear();
    // Same starting point, but asked as "A", the client that made the changes: its own edits are
    // not reported back to it.
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db_, "A", startB, &truncated, &ins,
                                                               &upd, &del);
    EXPECT_TRUE(ins.empty() && upd.empty() && del.empty());

    ASSERT_EQ(runClient({"remove-event", "A", "from-a"}).status, 0);
    ins.clear();
    // Continues from the number the first query returned, so only the removal is left to report.
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db_, "B", current, &truncated, &ins,
                                                               &upd, &del);
    EXPECT_EQ(rows(del), std::vector<int64_t>{row});
}

TEST_F(CalDatabaseProcessTest, RowNumbersAreStableAcrossRestartsAndNeverReused) {
    auto ev = addEvent(db_, "stable");
    int64_t row = CalCalendarItemGetRowID(ev);
    // Letting go of the database and the event leaves the file as the only source for the row
    // number.
    db_.reset();
    ev.reset();
    EXPECT_EQ(rowOf(runClient({"event-row", "stable"})), row);
    ASSERT_EQ(runClient({"remove-event", "other", "stable"}).status, 0);
    EXPECT_EQ(rowOf(runClient({"event-row", "stable"})), -1);
    int64_t next = rowOf(runClient({"add-events", "other", "later", "1"}));
    EXPECT_GT(next, row);
}

TEST_F(CalDatabaseProcessTest, EveryStoreAndCalendarAttributeRoundTripsThroughAnotherProcess) {
    // The second round starts one seed higher, which flips every flag: CalStoreIsEnabled gets seed
    // 4 and reads NO, then seed 5 and reads YES.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto store = CalDatabaseCopyStoreWithPersistentID(db_, "round-trip");
        if (!store) {
            store = CalDatabaseCreateStore(db_);
            auto cal = CalDatabaseCreateCalendar(db_);
            CalStoreAddCalendar(store, cal);
            CalEntitySetProperty(db_, cal, "UUID", platform::Value("CAL-UUID"));
        }
        auto cal = CalStoreCopyCalendars(store).at(0);
        std::ostringstream expected;
        int seed = round;
        for (const auto& row : storeAttributes())
            row.set(store, ++seed);
        // The loop above replaced this ID with a generated string. It is put back because the dump
        // command and the next round's lookup both find the store by "round-trip".
        CalStoreSetAccountPersistentID(store, std::string("round-trip"));
        for (const auto& row : calendarAttributes())
            row.set(cal, ++seed);
        CalSetShowDeclinedEvents(db_, round == 1);
        CalSetAlertInviteeDeclines(db_, round == 0);
        save(db_);
        for (const auto& row : storeAttributes())
            expected << row.name << "=" << row.get(store) << "\n";
        for (const auto& row : calendarAttributes())
            expected << row.name << "=" << row.get(cal) << "\n";
        expected << "CalCalendarCopyUUID=\"CAL-UUID\"\n";
        expected << "CalShowDeclinedEvents=" << (round == 1 ? "YES" : "NO") << "\n";
        expected << "CalAlertInviteeDeclines=" << (round == 0 ? "YES" : "NO") << "\n";
        auto run = runClient({"dump", "round-trip", "CAL-UUID"});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.output, expected.str());
        // The writer's own values were really set, not left at their defaults.
        EXPECT_NE(run.output.find("CalStoreCopyName=\"CalStoreSetName-"), std::string::npos);
    }
}

TEST_F(CalDatabaseProcessTest, AMigrationAndAPropertyAreWhatAnotherProcessReadsAfterTheSave) {
    addEvent(db_, "moved");
    auto task = CalDatabaseCreateTask(db_);
    CalCalendarAddTask(CalDatabaseCopyDefaultLocalCalendar(db_), task);
    auto account = CalDatabaseCreateStore(db_);
    CalStoreSetExternalID(account, std::string("acct"));
    save(db_);
    ASSERT_TRUE(CalDatabaseMigrateCalendarsWithEntityType(db_, kCalEntityTypeEvent,
                                                          CalDatabaseCopyLocalStore(db_), account));
    ASSERT_TRUE(CalDatabaseSetProperty(db_, "Home-CalDAVInfo", platform::Value("server")));
    // The counts are events, then tasks. The migration has already succeeded in this process, yet
    // the client still sees neither it nor the property until the save.
    EXPECT_EQ(runClient({"counts", "acct"}).output, "0 0\n");
    EXPECT_EQ(runClient({"property", "Home-CalDAVInfo"}).output, "none\n");
    save(db_);
    // Only events were migrated, so the task stays behind in the local store.
    EXPECT_EQ(runClient({"counts", "local"}).output, "0 1\n");
    EXPECT_EQ(runClient({"counts", "acct"}).output, "1 0\n");
    EXPECT_NE(runClient({"property", "Home-CalDAVInfo"}).output.find("<string>server</string>"),
              std::string::npos);

    // Clears only the tasks of the local store, and passing std::nullopt below removes the
    // property.
    CalStoreRemoveAllCalendarItemsWithEntityType(db_, CalDatabaseCopyLocalStore(db_),
                                                 kCalEntityTypeTask);
    ASSERT_TRUE(CalDatabaseSetProperty(db_, "Home-CalDAVInfo", std::nullopt));
    save(db_);
    EXPECT_EQ(runClient({"counts", "local"}).output, "0 0\n");
    EXPECT_EQ(runClient({"property", "Home-CalDAVInfo"}).output, "none\n");
}

TEST_F(CalDatabaseProcessTest, AReaderSeesAConsistentFileWhileAWriterSavesTenThousandItems) {
    std::string out = root_.file("reader.out");
    testsupport::Process::Launch launch;
    launch.argv = {testsupport::builtProgram("tests/platform/caldb/caldb_client"), "read-until",
                   "10000", "100"};
    launch.env = testsupport::environmentWith({"VELBIN_ROOT=" + root_.path()});
    launch.stdoutPath = out;
    auto reader = testsupport::Process::start(launch);
    ASSERT_TRUE(reader);
    auto readyDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    // The writer must not start until the reader is running, or the two might not overlap. Each
    // pass reads the whole file again, so a "ready" that was only partly written is found on a
    // later pass.
    while (text.find("ready") == std::string::npos &&
           std::chrono::steady_clock::now() < readyDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polls the child's output
        std::ifstream in(out);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(text.find("ready"), std::string::npos);
    auto writer = runClient({"add-events", "writer", "bulk", "10000"});
    ASSERT_EQ(writer.status, 0) << writer.output;
    // Comparing with an optional holding 0 makes a missing exit status fail as well as a non-zero
    // one.
    auto status = (*reader)->wait(std::chrono::seconds(110));
    std::ifstream in(out);
    text.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(status, std::optional<int>(0)) << text;
    EXPECT_NE(text.find("complete"), std::string::npos) << text;
}

} // namespace
