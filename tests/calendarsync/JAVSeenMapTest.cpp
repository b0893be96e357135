// The seen map: which invitations were shown, what brings one back, and sweeping.
#include "calendarsync/JAVSeenMap.h"

#include "calendarsync/JAVSyncWindow.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <fstream>
#include <sqlite3.h>

namespace storetest {
namespace {

// Checks a map that remembers, under an identifier, the start, end and location an invitation had
// when it was shown. didShowInvite records them, and shouldShowInvite compares an event with that
// record and answers yes when there is none or something differs. The identifier is passed beside
// the event, so separate event objects can be held against one entry. The tests also cover
// deleting, sweeping, reopening and files that cannot be used.
class JAVSeenMapTest : public NoPairingTest {
protected:
    void SetUp() override {
        NoPairingTest::SetUp();
        db_ = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(db_);
    }
    std::string path() const { return root_.file("SeenMap.db"); }
    CalEventRef event(double start, double end, std::optional<std::string> location) {
        auto ev = CalDatabaseCreateEvent(db_);
        CalEventSetStartDate(ev, start);
        CalEventSetEndDate(ev, end);
        CalEventSetLocation(ev, location);
        return ev;
    }
    CalDatabaseRef db_;
};

TEST_F(JAVSeenMapTest, AnInviteIsRaisedAgainOnlyWhenItsTimesOrLocationChange) {
    auto map = JAVSeenMap::initWithPath(path());
    ASSERT_TRUE(map);
    auto ev = event(1000, 2000, "Room 1");
    EXPECT_TRUE(map->shouldShowInvite(ev, "UID-1")) << "never shown";
    map->didShowInvite(ev, "UID-1");
    EXPECT_FALSE(map->shouldShowInvite(ev, "UID-1"));

    struct Case {
        const char* name;
        double start, end;
        std::optional<std::string> location;
        bool show;
    };
    // Each case differs from the shown invitation in at most one field. Nothing is recorded inside
    // the loop, so all of them compare with the first showing.
    const Case cases[] = {
        {"unchanged", 1000, 2000, "Room 1", false},
        {"new start", 1500, 2000, "Room 1", true},
        {"new end", 1000, 2500, "Room 1", true},
        {"new location", 1000, 2000, "Room 2", true},
        {"location gone", 1000, 2000, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map->shouldShowInvite(event(c.start, c.end, c.location), "UID-1"), c.show);
    }

    // Absence needs its own case, since a plain SQL comparison of two NULLs is not true.
    auto noPlace = event(1000, 2000, std::nullopt);
    map->didShowInvite(noPlace, "UID-2");
    EXPECT_FALSE(map->shouldShowInvite(noPlace, "UID-2")) << "two absent locations are equal";
    EXPECT_TRUE(map->shouldShowInvite(event(1000, 2000, "Hall"), "UID-2"));

    map->deleteInviteByUUID("UID-1");
    EXPECT_TRUE(map->shouldShowInvite(ev, "UID-1"));
}

TEST_F(JAVSeenMapTest, SweepRemovesEntriesThatHaveEndedAndKeepsTheOthers) {
    auto map = JAVSeenMap::initWithPath(path());
    ASSERT_TRUE(map);
    const double now = JAVSyncWindow::currentAbsoluteTime();
    // Ended an hour ago, while the other starts in an hour; the wide margins keep the test's own
    // running time from mattering.
    auto ended = event(now - 7200, now - 3600, std::nullopt);
    auto coming = event(now + 3600, now + 7200, std::nullopt);
    map->didShowInvite(ended, "ended");
    map->didShowInvite(coming, "coming");
    map->sweep();
    // Sweeping is seen only through this answer: yes means the entry is gone, as for an invitation
    // never shown.
    EXPECT_TRUE(map->shouldShowInvite(ended, "ended"));
    EXPECT_FALSE(map->shouldShowInvite(coming, "coming"));
}

TEST_F(JAVSeenMapTest, RowsSurviveAReopenAndAnOldSeenTableIsDropped) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "create table seen (x TEXT)", nullptr, nullptr, nullptr);
        // Closed before the map opens the file, so this connection holds no lock on it.
        sqlite3_close(db);
    }
    auto ev = event(10, 20, "Here");
    {
        auto map = JAVSeenMap::initWithPath(path());
        ASSERT_TRUE(map);
        map->didShowInvite(ev, "UID");
        map->shouldShowInvite(ev, "UID"); // waits for the write
    }
    // The first map left scope above, so the answer below has to come from the file.
    auto again = JAVSeenMap::initWithPath(path());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->shouldShowInvite(ev, "UID"));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // A failed query leaves -1, which cannot be mistaken for the 0 that shows the table was
    // dropped.
    int tables = -1;
    sqlite3_exec(
        db, "select count(*) from sqlite_master where name = 'seen'",
        [](void* out, int, char** v, char**) {
            *static_cast<int*>(out) = atoi(v[0]);
            return 0;
        },
        &tables, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(tables, 0);
}

TEST_F(JAVSeenMapTest, AFileThatIsNotSqliteGivesNoMap) {
    std::ofstream(path(), std::ios::binary) << std::string(4096, 'z');
    // Unlike the record map, which is returned even for such a file, this one gives null, so
    // callers must check the result.
    EXPECT_EQ(JAVSeenMap::initWithPath(path()), nullptr);
    EXPECT_EQ(JAVSeenMap::initWithPath(root_.file("no/such/dir/SeenMap.db")), nullptr);
    // Only one of the two failures logs this: SQLite opens the file of z's without reading it,
    // while the missing folder fails at the open.
    EXPECT_EQ(log_.countAtLevel("Sqlite create failed", platform::log::kLevelError), 1u);
}

TEST_F(JAVSeenMapTest, WithoutAPathTheMapUsesAPrivateTemporaryDatabase) {
    auto map = JAVSeenMap::initWithPath(std::nullopt);
    ASSERT_TRUE(map);
    auto ev = event(1, 2, std::nullopt);
    // The check that follows waits for this write, so no pause is needed between them.
    map->didShowInvite(ev, "UID");
    EXPECT_FALSE(map->shouldShowInvite(ev, "UID"));
}

} // namespace
} // namespace storetest
