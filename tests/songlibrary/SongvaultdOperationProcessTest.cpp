// Database operations through the running daemon: what each answers and what the file holds.
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <algorithm>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;

class SongvaultdOperationProcessTest : public SongvaultdProcessFixture {
protected:
    // Each call is a client run of its own, so a transaction opened in one call cannot be named in
    // the next. Tests that need one put the entire script into a single steps() call.
    Lines operation(const Lines& words) {
        Lines args = {"operation"};
        args.insert(args.end(), words.begin(), words.end());
        return steps(kAllowed, args);
    }
    // The tests insert numbers from 20 upwards, which keeps rows the table already has, such as
    // the one with n = 1, out of the result.
    Lines rows() { return column(kLibrary, "SELECT n FROM t WHERE n >= 20 ORDER BY n"); }
};

TEST_F(SongvaultdOperationProcessTest, TheCheckAnswersBeforeAnythingIsWritten) {
    const std::string bulk = "Missing attributes for operation type: "
                             "SVDatabaseOperationTypeBulkStatementExecution";
    // The answers fall into three kinds: code 600 for a type with no operation, 500 for attributes
    // that are absent or of the wrong shape, and 200 for a path that is not allowed.
    const struct {
        const char* name;
        Lines words;
        std::string answer;
    } cases[] = {
        {"type 0", {"0", kLibrary}, "error 600 No operation exists for operation type: 0"},
        {"type 9", {"9", kLibrary}, "error 600 No operation exists for operation type: 9"},
        {"no attributes", {"3", kLibrary, "no-attributes"}, "error 500 " + bulk},
        {"statements that are no list",
         {"3", kLibrary, "attr:SVDatabaseOperationAttributeStatementsKey=5"},
         "error 500 " + bulk},
        {"a statement without its text",
         {"3", kLibrary, "attr:SVDatabaseOperationAttributeStatementsKey=[x]"},
         "error 500 " + bulk},
        {"no path",
         {"3", "-", "sql=INSERT INTO t VALUES (20, 'x')"},
         "error 200 Database path is outside the media library."},
        {"a path outside the media root",
         {"3", "/private/var/mobile/Library.db", "sql=INSERT INTO t VALUES (20, 'x')"},
         "error 200 Database path is outside the media library."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(operation(c.words), Lines{"operation " + c.answer});
    }
    // Checked once after all cases, since none of them may have written a row.
    EXPECT_EQ(rows(), Lines{});
}

TEST_F(SongvaultdOperationProcessTest, OnlyEntitledClientsRunStatements) {
    for (const char* client : {kPlain, kFalse}) {
        SCOPED_TRACE(client);
        Lines lines =
            steps(client, {"operation", "3", kLibrary, "sql=INSERT INTO t VALUES (20, 'planted')"});
        ASSERT_EQ(lines.size(), 1u);
        // Only the start of the line is fixed; the reason after it is printed if the check fails.
        // An operation that ran and was refused would begin with "operation error" instead.
        EXPECT_EQ(lines[0].rfind("operation failed ", 0), 0u) << lines[0];
    }
    EXPECT_EQ(rows(), Lines{});
}

TEST_F(SongvaultdOperationProcessTest, AnOperationOfItsOwnCommitsExactlyWhenItSucceeded) {
    // Its own transaction, also for an identifier the writer does not know.
    EXPECT_EQ(operation({"3", kLibrary, "in=uuid:6b0f1c2e-0d6e-4a57-9d38-5d1f3c1a0b2e",
                         "sql=INSERT INTO t VALUES (?, ?)", "p=20", "p=s:kept",
                         "sql=UPDATE t SET title = 'changed' WHERE n = 1"}),
              Lines{"operation ok"});
    // The two p= words fill the two question marks of the statement before them, which makes the
    // row (20, 'kept').
    EXPECT_EQ(rows(), Lines{"20"});
    EXPECT_EQ(column(kLibrary, "SELECT title FROM t WHERE n = 1"), Lines{"changed"});

    // The second statement fails: the first is rolled back with it.
    Lines failed = operation({"3", kLibrary, "sql=INSERT INTO t VALUES (21, 'lost')",
                              "sql=INSERT INTO missing VALUES (1)"});
    ASSERT_EQ(failed.size(), 1u);
    // The answer carries the database's own message, which shows that the second statement was
    // reached and the first had already run.
    EXPECT_NE(failed[0].find("no such table: missing"), std::string::npos) << failed[0];
    // Row 20 is from the operation before. Row 21 is absent although its own INSERT was valid,
    // because both statements share one transaction.
    EXPECT_EQ(rows(), Lines{"20"});

    for (const char* type : {"1", "5"})
        EXPECT_EQ(operation({type, kLibrary, "wait=0.5"}), Lines{"operation ok"}) << type;
}

TEST_F(SongvaultdOperationProcessTest, AClientsTransactionIsUsedAndLeftOpen) {
    // The operation joins T1 through in=T1, and the query in T1 then sees its row. After the
    // rollback the row must be gone; had the operation committed by itself, 22 would still be
    // there.
    Lines lines = steps(kAllowed, {"begin", kLibrary, "0", "operation", "3", kLibrary, "in=T1",
                                   "sql=INSERT INTO t VALUES (22, 'inside')", "query", "T1",
                                   "SELECT title FROM t WHERE n = 22", "end", "T1", "rollback"});
    EXPECT_EQ(lines, (Lines{"begin T1 ok", "operation ok", "query [[\"inside\"]] ok", "end ok"}));
    EXPECT_EQ(rows(), Lines{});
}

TEST_F(SongvaultdOperationProcessTest, TheSerialOptionPicksTheSerialQueue) {
    EXPECT_EQ(operation({"1", kLibrary, "serial"}), Lines{"operation ok"});
    EXPECT_EQ(operation({"1", kLibrary}), Lines{"operation ok"});
    // The log is read after both operations, so one copy serves both checks. The searched text
    // stops after the class name, as what follows it may differ from run to run.
    const std::string log = daemonLog();
    EXPECT_NE(log.find("database operation to the service's serial queue: "
                       "<SVDTestDatabaseOperation"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("database operation to the service's concurrent queue: "
                       "<SVDTestDatabaseOperation"),
              std::string::npos);
}

// Starts each test with tracks 1 and 2, titled 'one' and 'two'. They are inserted by a plain
// statement, which records no revision, so every revision a test finds comes from its own
// requests.
class SongvaultdSetValuesProcessTest : public SongvaultdOperationProcessTest {
protected:
    void SetUp() override {
        SongvaultdOperationProcessTest::SetUp();
        ASSERT_EQ(
            operation({"3", kLibrary,
                       "sql=INSERT INTO item (item_pid, title) VALUES (1, 'one'), (2, 'two')"}),
            Lines{"operation ok"});
    }
    Lines setValues(const Lines& words) {
        // The class is given first so that a case can name another one later in its words; for the
        // unknown class the later word is the one that counts.
        Lines args = {"2", kLibrary, "class=SV3Track"};
        args.insert(args.end(), words.begin(), words.end());
        return operation(args);
    }
    Lines titles() { return column(kLibrary, "SELECT title FROM item ORDER BY item_pid"); }
    // Each line is the track's ID and the revision type, in the order the changes were recorded:
    // 2:0 is a type 0 revision of track 2.
    Lines revisions() {
        return column(kLibrary, "SELECT entity_pid || ':' || revision_type FROM entity_revision "
                                "ORDER BY revision");
    }
};

TEST_F(SongvaultdSetValuesProcessTest, RequestsThatSetNothing) {
    // Each answer is only the beginning of the expected line, so the unknown column's "error "
    // accepts any code and text. The names with a quote or a space would change the meaning of a
    // statement if they were pasted into it, so they must be refused as unknown columns.
    const struct {
        const char* name;
        Lines words;
        std::string answer;
    } cases[] = {
        {"values and properties of unequal length",
         {"ids=1", "props=title,item_stats.user_rating", "values=s:x"},
         "error 500 Values and properties arrays are not equal length."},
        {"no values", {"ids=1", "props=title", "values="}, "ok"},
        {"no ids",
         {"ids=", "props=title", "values=s:x"},
         "error local the daemon answered failure without an error"},
        {"an unknown class",
         {"class=SV3Nothing", "ids=1", "props=title", "values=s:x"},
         "error 200 no table for (null) / title"},
        {"a name with a quote",
         {"ids=1", "props=ti'tle", "values=s:x"},
         "error 200 no column for SV3Track / ti'tle"},
        {"a name with a space",
         {"ids=1", "props=title = 'x' --", "values=s:x"},
         "error 200 no column for SV3Track / title = 'x' --"},
        {"only unsettable properties",
         {"ids=1", "props=ROWID", "values=7"},
         "error local the daemon answered failure without an error"},
        {"an unknown column", {"ids=1", "props=title,nothing", "values=s:x,1"}, "error "},
        // The first ID is changed, the second fails: both roll back.
        {"an ID that is no number after one that is",
         {"ids=1,s:x", "props=title", "values=s:x"},
         "error local the daemon answered failure without an error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines answer = setValues(c.words);
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].rfind("operation " + c.answer, 0), 0u) << answer[0];
    }
    // No case may leave a trace, so the rows need no reset between cases and one check at the end
    // covers them all.
    EXPECT_EQ(titles(), (Lines{"one", "two"}));
    EXPECT_EQ(revisions(), Lines{});
}

TEST_F(SongvaultdSetValuesProcessTest, ValuesAreBoundAndEachChangeIsRecorded) {
    // The apostrophe would end a quoted SQL string early; arriving unchanged in both titles, it
    // shows that the value was not pasted into the statement.
    EXPECT_EQ(setValues({"ids=1,2", "props=title", "values=s:it's new"}), Lines{"operation ok"});
    EXPECT_EQ(titles(), (Lines{"it's new", "it's new"}));
    // A table beside the track's own: its row is made, then changed.
    for (const char* rating : {"80", "60"})
        EXPECT_EQ(
            setValues({"ids=1", "props=item_stats.user_rating", std::string("values=") + rating}),
            Lines{"operation ok"});
    // A single row with 60 means that the second request changed the row the first had made, and
    // did not add another.
    EXPECT_EQ(column(kLibrary, "SELECT item_pid || ':' || user_rating FROM item_stats"),
              Lines{"1:60"});
    // Content, content, then dynamic twice.
    EXPECT_EQ(revisions(), (Lines{"1:0", "2:0", "1:1", "1:1"}));
}

// The second ID fails in its second table. In the client's transaction the first ID's change
// stays for the client to commit and the second's first table is undone; in the operation's
// own transaction nothing stays.
TEST_F(SongvaultdSetValuesProcessTest, AFailingIDUndoesItsOwnTablesOrTheWholeRun) {
    // The trigger refuses only track 2's row in item_stats, so track 1 passes both tables and
    // track 2 fails after its title was set. RAISE(ABORT) undoes just the refused statement, so
    // taking back that title is left to the operation.
    ASSERT_EQ(exec(kLibrary, "CREATE TRIGGER refuse BEFORE INSERT ON item_stats WHEN "
                             "new.item_pid = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              "");
    const Lines words = {"operation",      "2",       kLibrary,
                         "class=SV3Track", "ids=1,2", "props=title,item_stats.user_rating",
                         "values=s:x,80"};
    struct Case {
        const char* name;
        bool inClientsTransaction;
        Lines titles;
        Lines revisions;
    };
    // The order matters: the first case leaves the library as it was, while the second commits a
    // change. The single revision 1:0 stands for both of track 1's tables.
    const Case cases[] = {
        {"the operation's own", false, {"one", "two"}, {}},
        {"the client's, committed", true, {"x", "two"}, {"1:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines args = words;
        // The begin goes before the operation's words, and in=T1 right behind them so that it
        // still belongs to the operation. The end and commit follow as steps of their own.
        if (c.inClientsTransaction) {
            args.insert(args.begin(), {"begin", kLibrary, "0"});
            args.insert(args.end(), {"in=T1", "end", "T1", "commit"});
        }
        const Lines lines = steps(kAllowed, args);
        // The trigger's refusal, as SQLite reported it.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.rfind("operation error ", 0) == 0 &&
                                           line.find("refused") != std::string::npos;
                                }),
                  1)
            << testing::PrintToString(lines);
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(revisions(), c.revisions);
    }
}

TEST_F(SongvaultdOperationProcessTest, ArtworkInterestDataIsStoredAndCleared) {
    ASSERT_EQ(operation({"3", kLibrary, "sql=INSERT INTO artwork (artwork_token) VALUES ('a1')"}),
              Lines{"operation ok"});
    const std::string token = "attr:SVDatabaseOperationAttributeArtworkTokenKey=";
    const std::string data = "attr:SVDatabaseOperationAttributeArtworkInterestDataKey=";
    const std::string refused =
        "operation error 500 SVDUpdateArtworkInterestDataOperation requires an artworkToken "
        "attribute and an artwork interest data blob";
    // An absent value reads as 'none', which a plain query could not show as text. There is no
    // WHERE, so an additional artwork row would show up as a second line.
    const auto interest = [&] {
        return column(kLibrary, "SELECT coalesce(interest_data, 'none') FROM artwork");
    };
    // The cases build on each other and must keep their order: "data" stores xy, the unknown token
    // must leave it there, and the null object clears it. The d: prefix gives data and s: text,
    // which is refused even with the same characters.
    const struct {
        const char* name;
        Lines words;
        std::string answer;
        std::string stored;
    } cases[] = {
        {"no token", {data + "d:xy"}, refused, "none"},
        {"an empty token", {token + "s:", data + "d:xy"}, refused, "none"},
        {"no data", {token + "a1"}, refused, "none"},
        {"text for data", {token + "a1", data + "s:xy"}, refused, "none"},
        {"data", {token + "a1", data + "d:xy"}, "operation ok", "xy"},
        {"a token of no artwork", {token + "zz", data + "d:qq"}, "operation ok", "xy"},
        {"the null object clears", {token + "a1", data + "null"}, "operation ok", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines words = {"6", kLibrary};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(operation(words), Lines{c.answer});
        EXPECT_EQ(interest(), Lines{c.stored});
    }
}

// Containers 1-3 are remote through the sync source only, 4 also has a store identity, 5 is
// local.
TEST_F(SongvaultdOperationProcessTest, PlaylistsLoseTheirSourceAndThoseLeftWithoutOneGo) {
    const std::string containers =
        "sql=INSERT INTO container (container_pid, sync_id, store_id, store_cloud_id, "
        "is_source_remote) VALUES (1, 11, 0, 0, 1), (2, 12, 0, 0, 1), (3, 13, 0, 0, 1), "
        "(4, 14, 0, 44, 1), (5, 0, 0, 0, 0)";
    const std::string source = "attr:SVDatabaseOperationAttributeTrackSourceKey=";
    // Source 0 removes containers whatever else they have, so 4 goes in spite of its store
    // identity. The sync source removes only those left with no other: 1 to 3 go, 4 stays through
    // its store_cloud_id of 44, and 5 never had that source. With IDs given, the rest are not
    // touched.
    const struct {
        const char* name;
        Lines words;
        std::string answer;
        Lines left;
    } cases[] = {
        {"no source",
         {},
         "operation error 500 SVDRemovePlaylistsOperation requires a track "
         "source attribute",
         {"1", "2", "3", "4", "5"}},
        {"source 0, every container", {source + "0"}, "operation ok", {}},
        {"source 0, the containers given",
         {source + "0", "ids=2,4"},
         "operation ok",
         {"1", "3", "5"}},
        {"the sync source, every container", {source + "1"}, "operation ok", {"4", "5"}},
        {"the sync source, the containers given",
         {source + "1", "ids=1,4"},
         "operation ok",
         {"2", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same five containers, as the one before may have removed some
        // or cleared their source.
        ASSERT_EQ(operation({"3", kLibrary, "sql=DELETE FROM container"}), Lines{"operation ok"});
        ASSERT_EQ(operation({"3", kLibrary, containers}), Lines{"operation ok"});
        Lines words = {"7", kLibrary};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(operation(words), Lines{c.answer});
        EXPECT_EQ(column(kLibrary, "SELECT container_pid FROM container ORDER BY container_pid"),
                  c.left);
    }
    // This looks at what the last case left, where container 4 was among those given: it lost its
    // sync_id of 14 but kept its row.
    EXPECT_EQ(column(kLibrary, "SELECT sync_id FROM container WHERE container_pid = 4"),
              Lines{"0"});
}

} // namespace
} // namespace svdtest
