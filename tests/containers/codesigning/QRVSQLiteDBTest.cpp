/*
 * These tests drive a code signing database through its own calls and then check the rows beneath
 * it with plain SQL on the same connection. Each test starts with a new database in a temporary
 * directory. Entries go in and come out through the fixture's add and lookUp, while exec and
 * scalar bypass the class to count rows, damage them or plant a trigger. Together they pin how
 * parents, children and blobs are kept in step, which error codes and wrapped errors come back,
 * and that a failed or repeated call leaves the connection usable.
 */
#include "containers/codesigning/QRVSQLiteDB.h"

#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/front/QRVError.h"
#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace crated;
using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::fs::FileURL;

namespace {

Dictionary infoNamed(const std::string& name) {
    return Dictionary{
        {"com.velbin.Hullkeeper.Entitlements", Value(Dictionary{{"name", Value(name)}})}};
}

// The child array holds only identifiers. A child needs no entry of its own for its parent to be
// stored, and several tests below rely on that.
QRVCodeSigningEntry entryWithChildren(const std::string& name, Array children) {
    QRVCodeSigningEntry entry(infoNamed(name));
    entry.setChildBundleIdentifiers(Value(std::move(children)));
    return entry;
}

// A database of its own in a temporary library directory.
class QRVSQLiteDBTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // db without checking it for null.
    void SetUp() override {
        db = QRVSQLiteDB::initWithParentDirectoryURL(FileURL::fileURLWithPath(dir.path(), true));
        ASSERT_TRUE(db);
    }

    // Runs SQL on the daemon's own connection (the file is locked to it).
    void exec(const std::string& sql) {
        char* message = nullptr;
        // ASSERT_EQ returns from this helper only. A failing statement marks the test as failed,
        // but the test body carries on with its next line.
        ASSERT_EQ(sqlite3_exec(db->connectionForTesting(), sql.c_str(), nullptr, nullptr, &message),
                  SQLITE_OK)
            << (message ? message : "");
    }

    // Gives the first column of the first row, or -1 if there is no row. A statement that fails to
    // prepare stays null; stepping it yields no row and finalizing it does nothing, so that case
    // also ends in -1. A COUNT(*) query has a row even for an empty table, so 0 and -1 stay
    // distinct.
    int64_t scalar(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(
            sqlite3_prepare_v2(db->connectionForTesting(), sql.c_str(), -1, &statement, nullptr),
            SQLITE_OK);
        int64_t value = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // A statement left on a row would keep its read open on the connection that the database
        // calls also use.
        sqlite3_finalize(statement);
        return value;
    }

    int64_t rowIdOf(const std::string& identifier) {
        // The identifier is pasted into the SQL text, so this works only for identifiers without a
        // single quote. An unknown one gives -1.
        return scalar("SELECT id FROM code_signing_info WHERE code_signing_id_text='" + identifier +
                      "'");
    }

    void add(const std::string& identifier, const QRVCodeSigningEntry& entry) {
        Error error;
        ASSERT_TRUE(db->addCodeSigningEntry(&entry, identifier, &error)) << error.description();
    }

    std::shared_ptr<QRVCodeSigningEntry> lookUp(const std::string& identifier,
                                                Error* error = nullptr) {
        return db->codeSigningEntryWithIdentifier(identifier, error);
    }

    // Members are destroyed in reverse order, so dir must stay declared before db: the database
    // object then goes before the directory object its file lies in.
    testsupport::TempDir dir{"csdb"};
    std::unique_ptr<QRVSQLiteDB> db;
};

} // namespace

TEST_F(QRVSQLiteDBTest, OpensContainersSqlite3InTheDirectory) {
    EXPECT_EQ(db->url().path(), dir.file("containers.sqlite3"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("containers.sqlite3")));
    // A directory that does not exist cannot hold it.
    EXPECT_FALSE(QRVSQLiteDB::initWithParentDirectoryURL(
        FileURL::fileURLWithPath(dir.file("missing/deeper"), true)));
    EXPECT_FALSE(QRVSQLiteDB::initWithParentDirectoryURL(FileURL()));
}

TEST_F(QRVSQLiteDBTest, AddingAgainUpdatesTheRowInPlaceAndReplacesTheBlob) {
    add("com.example.app", QRVCodeSigningEntry(infoNamed("first"), 2));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM code_signing_info"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM code_signing_data"), 1);
    // Read between the two adds, so that the comparison below shows the second add kept the
    // existing row.
    const int64_t id = rowIdOf("com.example.app");

    // The second entry differs from the first in info, class and both flags, so a column that the
    // update forgot would show up in isEqual.
    QRVCodeSigningEntry updated(infoNamed("second"), 4);
    updated.setPlaceholder(true);
    updated.setRegisteredByCaller(true);
    add("com.example.app", updated);
    EXPECT_EQ(rowIdOf("com.example.app"), id);
    // The info row and the blob are in separate tables. A count of 2 here would mean the old blob
    // was left behind beside the new one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM code_signing_data"), 1);

    auto stored = lookUp("com.example.app");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isEqual(updated)) << stored->description();
    EXPECT_FALSE(stored->childBundleIdentifiers()) << "no children: no child array";
}

TEST_F(QRVSQLiteDBTest, AChildMovesToItsNewParent) {
    // Neither child is ever added as an entry. Both parents name com.example.plugin, and the later
    // add takes it from the earlier parent.
    add("com.example.a", entryWithChildren("a", {Value("com.example.plugin")}));
    add("com.example.b",
        entryWithChildren("b", {Value("com.example.plugin"), Value("com.example.other")}));

    Error error;
    // A parent left without children answers with an error here rather than an empty list,
    // although com.example.a itself is still stored.
    EXPECT_FALSE(db->childIdentifiersForParentIdentifier("com.example.a", &error));
    EXPECT_EQ(error.code(), 67); // kQRVErrorNoCodeSigningEntry
    auto children = db->childIdentifiersForParentIdentifier("com.example.b", nullptr);
    ASSERT_TRUE(children);
    // The order matters too: children come back in the order of the array they were added with.
    EXPECT_EQ(*children, (std::vector<std::string>{"com.example.plugin", "com.example.other"}));
    EXPECT_FALSE(lookUp("com.example.a")->childBundleIdentifiers());
}

TEST_F(QRVSQLiteDBTest, DeletingAMissingIdentifierIs66Wrapping68) {
    Error error;
    // The outer code says that the database operation failed, the wrapped one why: the delete met
    // no row for this identifier.
    EXPECT_FALSE(db->deleteCodeSigningEntryWithIdentifier("com.example.none", &error));
    EXPECT_EQ(error.domain(), kQRVErrorDomain);
    EXPECT_EQ(error.code(), 66); // kQRVErrorCodeSigningDatabase
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), 68); // kQRVErrorUnexpectedRowCount
}

TEST_F(QRVSQLiteDBTest, DeletingAParentTakesItsBlobAndChildRowsButNotTheChildren) {
    // The plugin is stored both as a child link of the app and as an entry of its own, so the test
    // can tell whether the delete removed the link or the entry.
    add("com.example.app", entryWithChildren("app", {Value("com.example.plugin")}));
    add("com.example.plugin", QRVCodeSigningEntry(infoNamed("plugin")));
    ASSERT_TRUE(db->deleteCodeSigningEntryWithIdentifier("com.example.app", nullptr));

    Error error;
    EXPECT_FALSE(lookUp("com.example.app", &error));
    EXPECT_EQ(error.code(), 67); // kQRVErrorNoCodeSigningEntry
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM child_bundles"), 0);
    // Two blobs were stored, and the one left is the plugin's.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM code_signing_data"), 1);
    EXPECT_TRUE(lookUp("com.example.plugin"));
}

TEST_F(QRVSQLiteDBTest, InvalidatingAParentWithTwoChildrenMarksAllThree) {
    // The parent is added before its children have entries, so the links have to work by
    // identifier and not depend on the order of the adds.
    add("com.example.app",
        entryWithChildren("app", {Value("com.example.p1"), Value("com.example.p2")}));
    add("com.example.p1", QRVCodeSigningEntry(infoNamed("p1")));
    add("com.example.p2", QRVCodeSigningEntry(infoNamed("p2")));
    add("com.example.unrelated", QRVCodeSigningEntry(infoNamed("u")));

    Error error;
    ASSERT_TRUE(db->invalidateCodeSigningForIdentifierAndAllChildren("com.example.app", &error))
        << error.description();
    for (const char* id : {"com.example.app", "com.example.p1", "com.example.p2"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(lookUp(id)->isInvalid());
    }
    EXPECT_FALSE(lookUp("com.example.unrelated")->isInvalid());

    // Nothing to invalidate is no failure.
    EXPECT_TRUE(db->invalidateCodeSigningWithIdentifier("com.example.none", nullptr));
    EXPECT_TRUE(db->invalidateCodeSigningForIdentifierAndAllChildren("com.example.none", nullptr));
    // The four entries added above. A fifth row would mean that invalidating an unknown identifier
    // had created one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM code_signing_info"), 4);
}

TEST_F(QRVSQLiteDBTest, TheClassIsStoredAs32BitsAndReadBackSignExtended) {
    struct Case {
        const char* name;
        uint64_t stored;
        uint64_t readBack;
    };
    // In the second case 2^32 + 3 is 0x100000003, whose low 32 bits are 3. In the third,
    // 0xFFFFFFFE is -2 as a signed 32-bit number, and widening -2 to 64 bits fills the upper half
    // with ones.
    const Case cases[] = {
        {"small", 14, 14},
        {"above 2^32 keeps the low half", (uint64_t(1) << 32) + 3, 3},
        {"negative as 32 bits", 0xFFFFFFFEu, 0xFFFFFFFFFFFFFFFEull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The identifier stays the same, so each case overwrites the row of the one before.
        add("com.example.app", QRVCodeSigningEntry(infoNamed("x"), c.stored));
        EXPECT_EQ(lookUp("com.example.app")->dataContainerClass(), c.readBack);
    }
}

TEST_F(QRVSQLiteDBTest, UnreadableStoredValues) {
    add("com.example.app", QRVCodeSigningEntry(infoNamed("x")));
    // The UPDATE needs no WHERE clause because there is one blob in the table. Its four bytes
    // cannot be read back as an entry, and the look-up must report that as corrupt data instead of
    // a missing entry.
    exec("UPDATE code_signing_data SET data=x'00010203'");
    Error error;
    EXPECT_FALSE(lookUp("com.example.app", &error));
    EXPECT_EQ(error.code(), 66); // kQRVErrorCodeSigningDatabase
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->domain(), kQRVFoundationErrorDomain);
    EXPECT_EQ(error.underlyingError()->code(), kQRVFoundationFileReadCorruptError);

    // A row without a blob is invisible.
    exec("DELETE FROM code_signing_data");
    // The info row still exists, yet the answer changes from 66 to 67, the same as for an
    // identifier that was never added.
    EXPECT_FALSE(lookUp("com.example.app", &error));
    EXPECT_EQ(error.code(), 67); // kQRVErrorNoCodeSigningEntry
}

TEST_F(QRVSQLiteDBTest, IdentifiersAreBoundNotSpliced) {
    // Spliced into a statement, the quote and bracket would close the literal and the rest would
    // run as SQL. The text serves as entry identifier and inside the child identifier, so adding,
    // looking up and deleting all have to bind it.
    const std::string hostile = "x'); DROP TABLE code_signing_info; --\"";
    add(hostile, entryWithChildren("h", {Value(hostile + ".child")}));
    auto stored = lookUp(hostile);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->childBundleIdentifiers(), Value(Array{Value(hostile + ".child")}));
    EXPECT_TRUE(db->deleteCodeSigningEntryWithIdentifier(hostile, nullptr));
}

TEST_F(QRVSQLiteDBTest, MissingArgumentsAre38) {
    Error error;
    EXPECT_FALSE(db->addCodeSigningEntry(nullptr, "com.example.app", &error));
    EXPECT_EQ(error.code(), 38); // kQRVErrorInvalidArgument
    // A valid entry, so that the empty identifier is the one thing wrong with the next call.
    const QRVCodeSigningEntry entry(infoNamed("x"));
    EXPECT_FALSE(db->addCodeSigningEntry(&entry, "", &error));
    EXPECT_EQ(error.code(), 38); // kQRVErrorInvalidArgument
    EXPECT_FALSE(db->deleteCodeSigningEntryWithIdentifier("", &error));
    EXPECT_EQ(error.code(), 38); // kQRVErrorInvalidArgument
}

// A COMMIT that fails (here a deferred foreign key that a trigger breaks) must not leave the
// connection inside the transaction: later adds would all fail at BEGIN.
TEST_F(QRVSQLiteDBTest, AFailedCommitIsRolledBack) {
    // A deferred foreign key is checked at COMMIT, not at the insert. The row -1 refers to no
    // entry, so the add gets through its inserts and fails at the last step.
    exec("CREATE TABLE breaker(ref INTEGER REFERENCES code_signing_info(id) DEFERRABLE INITIALLY "
         "DEFERRED)");
    exec("CREATE TRIGGER break_commit AFTER INSERT ON code_signing_info BEGIN INSERT INTO "
         "breaker(ref) VALUES (-1); END");

    const QRVCodeSigningEntry entry(infoNamed("x"));
    Error error;
    EXPECT_FALSE(db->addCodeSigningEntry(&entry, "com.example.app", &error));
    EXPECT_EQ(error.code(), 66); // kQRVErrorCodeSigningDatabase
    EXPECT_EQ(error.localizedDescription(), "failed _sqliteExec commit");
    // SQLite leaves the transaction open when COMMIT fails on a deferred key, so a rollback has to
    // follow. Autocommit is non-zero only outside a transaction.
    EXPECT_NE(sqlite3_get_autocommit(db->connectionForTesting()), 0)
        << "still inside the transaction";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM code_signing_info"), 0);

    exec("DROP TRIGGER break_commit");
    // The same entry goes in once the trigger is gone, which shows that BEGIN works again on this
    // connection.
    add("com.example.app", entry);
    EXPECT_TRUE(lookUp("com.example.app"));
}

TEST_F(QRVSQLiteDBTest, TheWalkSeesEveryEntryWithChildrenAndLetsTheBlockWrite) {
    add("com.example.app", entryWithChildren("app", {Value("com.example.plugin")}));
    add("com.example.plugin", QRVCodeSigningEntry(infoNamed("plugin")));
    // An info row without a blob. The walk has to pass over it, hence two entries seen below and
    // not three.
    exec("INSERT INTO code_signing_info (code_signing_id_text) VALUES ('com.example.noblob')");

    std::map<std::string, std::shared_ptr<QRVCodeSigningEntry>> seen;
    auto error = db->enumerateIdentifiersAndCodeSigningInfoUsingBlock(
        [&](const std::string& identifier, const std::shared_ptr<QRVCodeSigningEntry>& entry) {
            seen[identifier] = entry;
            // The block updates the rows being walked, on the same connection, so the walk must
            // neither fail nor lose its place when they change under it.
            EXPECT_TRUE(db->invalidateCodeSigningWithIdentifier(identifier, nullptr));
        });
    EXPECT_FALSE(error) << error->description();
    // Fatal, because operator[] on a missing key would insert a null entry that the next lines
    // would then dereference.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["com.example.app"]->childBundleIdentifiers(),
              Value(Array{Value("com.example.plugin")}));
    EXPECT_FALSE(seen["com.example.plugin"]->childBundleIdentifiers());
    EXPECT_TRUE(lookUp("com.example.app")->isInvalid());
    EXPECT_TRUE(lookUp("com.example.plugin")->isInvalid());
}

// Look-ups repeat for every request; what they answer must still follow every change of a row,
// and the entries handed out are the caller's to change.
TEST_F(QRVSQLiteDBTest, RepeatedLookUpsFollowEveryChangeOfTheRows) {
    add("com.example.app", entryWithChildren("first", {Value("com.example.plugin")}));
    auto first = lookUp("com.example.app");
    ASSERT_TRUE(first);
    // Changes the returned object without adding it back. If look-ups handed out one shared
    // object, the next one would see these changes.
    first->setInvalid(true);
    first->setChildBundleIdentifiers(std::nullopt);
    auto again = lookUp("com.example.app");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isInvalid()) << "a caller's change is its own";
    EXPECT_TRUE(again->childBundleIdentifiers());

    Error error;
    // The failed look-up comes first on purpose: a remembered "not found" must not outlive the add
    // that follows.
    EXPECT_FALSE(lookUp("com.example.none", &error));
    EXPECT_EQ(error.code(), 67); // kQRVErrorNoCodeSigningEntry
    add("com.example.none", QRVCodeSigningEntry(infoNamed("late")));
    EXPECT_TRUE(lookUp("com.example.none")) << "added after a look-up found none";

    ASSERT_TRUE(db->invalidateCodeSigningWithIdentifier("com.example.app", nullptr));
    EXPECT_TRUE(lookUp("com.example.app")->isInvalid());
    // This change goes round the class's own methods, so an answer kept from an earlier look-up
    // cannot rely on those methods alone to be dropped.
    exec("DELETE FROM child_bundles");
    EXPECT_FALSE(lookUp("com.example.app")->childBundleIdentifiers())
        << "a statement of the connection's own changed the rows";
    ASSERT_TRUE(db->deleteCodeSigningEntryWithIdentifier("com.example.app", nullptr));
    EXPECT_FALSE(lookUp("com.example.app", &error));
    EXPECT_EQ(error.code(), 67); // kQRVErrorNoCodeSigningEntry
}
