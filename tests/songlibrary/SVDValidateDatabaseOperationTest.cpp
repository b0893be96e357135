// One validation on a library file of a temporary folder, with the device's answers (build,
// running processes, the person at the dialog, the truncation) stood in for.
#include "songlibrary/Daemon/validation/SVDValidateDatabaseOperation.h"

#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

namespace svdtest {
namespace {

namespace medialib = platform::medialib;
using platform::mediaservices::JTRSystemDialogResponse;
using songvaultd::SVDValidateDatabaseOperation;
using songvaultd::SVDValidationCollaborators;

class SVDValidateDatabaseOperationTest : public ::testing::Test {
protected:
    SVDValidateDatabaseOperationTest() {
        medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
        collaborators.isInternalInstall = [this] { return internal; };
        collaborators.isProcessRunning = [this](const std::string& name) {
            return running.count(name) != 0;
        };
        collaborators.askUser = [this](const platform::mediaservices::JTRSystemDialogOptions& o,
                                       platform::Clock::Duration) {
            // Records the titles of both buttons; an empty askedWith therefore means that the
            // dialog was not shown.
            askedWith = o.defaultButtonTitle + "/" + o.alternateButtonTitle;
            return answer;
        };
        // Only gives the answer; the file itself is left alone.
        collaborators.truncateDatabase = [this](const std::string&) { return truncates; };
        collaborators.truncationWait = {};
    }

    // Opens and closes its own connection on each call, so none is left open when an operation
    // starts. It creates the file if there is none. The result is empty when no row came back and
    // begins with "error: " when the SQL failed, so callers can compare it as text.
    std::string exec(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        std::string value;
        // Called once per row and keeps the first column, so the last row that is not NULL there
        // wins. It captures nothing, which lets it pass as a C function pointer; the string
        // travels through the first argument.
        auto keep = [](void* out, int n, char** values, char**) {
            if (n > 0 && values[0])
                *static_cast<std::string*>(out) = values[0];
            return 0;
        };
        char* message = nullptr;
        // A failure replaces whatever value an earlier statement in the same text had left.
        if (sqlite3_exec(db, sql.c_str(), keep, &value, &message) != SQLITE_OK)
            value = std::string("error: ") + (message ? message : "");
        // The message is allocated by SQLite and has to be freed by it; with null this does
        // nothing.
        sqlite3_free(message);
        sqlite3_close(db);
        return value;
    }

    // Makes a fresh operation over the same path each time and returns it after start, for the
    // test to read its outcome.
    std::shared_ptr<SVDValidateDatabaseOperation> run(bool truncate = false) {
        auto operation = SVDValidateDatabaseOperation::initWithLibrary(
            medialib::SV3Tunestack::initWithPath(path), collaborators);
        operation->setTruncateBeforeValidating(truncate);
        operation->start();
        return operation;
    }

    testsupport::TempDir dir{"svd-validate"};
    // Taken from dir, which has to be declared first.
    std::string path = dir.file("Library.db");
    SVDValidationCollaborators collaborators;
    // These defaults describe the one setting in which the dialog is shown and agreed to: an
    // internal build, the home screen running, no migrator, and the default button.
    bool internal = true;
    std::set<std::string> running = {"Launchyard"};
    int64_t answer = JTRSystemDialogResponse::kDefault;
    bool truncates = true;
    std::string askedWith;
};

TEST_F(SVDValidateDatabaseOperationTest, AFailingTruncationEndsIn301WithoutValidating) {
    exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    truncates = false;
    auto operation = run(true);
    EXPECT_FALSE(operation->success());
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->domain(), songvaultd::SVWriterErrorDomain);
    EXPECT_EQ(operation->error()->code(), songvaultd::SVWriterErrorDatabaseException);
    EXPECT_EQ(operation->error()->localizedDescription(), "failed to truncate database files");
    // A validated file carries version 1, as the rebuild test shows. Version 0 and the surviving
    // row mean that the operation stopped before it changed anything.
    EXPECT_EQ(exec("PRAGMA user_version"), "0");
    EXPECT_EQ(exec("SELECT x FROM t"), "1");
}

TEST_F(SVDValidateDatabaseOperationTest, CompletionBlocksRunInOrderAndCanBeReplaced) {
    // Made by hand instead of through run, because the blocks have to be added before start.
    auto operation = SVDValidateDatabaseOperation::initWithLibrary(
        medialib::SV3Tunestack::initWithPath(path), collaborators);
    std::string calls;
    operation->addCompletionBlock([&] { calls += "a"; });
    operation->addCompletionBlock([&] { calls += "b"; });
    EXPECT_EQ(operation->completionBlocks().size(), 2u);
    operation->start();
    EXPECT_EQ(calls, "ab");
    // Replaces both earlier blocks with one, so the count goes from 2 to 1.
    operation->setCompletionBlock([] {});
    EXPECT_EQ(operation->completionBlocks().size(), 1u);
}

// The preprocessing's three steps share one transaction: indexes that cannot be made undo the
// sort map rebuilt before them.
TEST_F(SVDValidateDatabaseOperationTest, FailingIndexesRollTheSortMapBack) {
    // The first run gives the file the tables that the next statement changes.
    ASSERT_TRUE(run()->success());
    // The stray row is the one to watch. A table now takes the name item_by_album, and since
    // SQLite keeps tables and indexes in one namespace, the index of that name cannot be made
    // again. An empty result means that all the statements succeeded.
    ASSERT_EQ(exec("INSERT INTO sort_map (name, name_order, sort_key) VALUES ('stray', 999, "
                   "x'00'); UPDATE db_properties SET value = 'xx' WHERE key = "
                   "'SVSystemPlaylistLanguage'; DROP INDEX item_by_album; CREATE TABLE "
                   "item_by_album(x);"),
              "");
    auto operation = run();
    EXPECT_FALSE(operation->success());
    // The failed run must leave the stray row with its own order, 999, as if the sort map had not
    // been touched.
    EXPECT_EQ(exec("SELECT name_order FROM sort_map WHERE name = 'stray'"), "999");
}

// A file of a newer schema: only an internal build with the home screen up and no migrator
// running asks, and only "Rebuild Library" deletes and validates afresh. An unanswered
// dialog comes back as no button, like "Ignore".
TEST_F(SVDValidateDatabaseOperationTest, ANewerSchemaIsRebuiltOnlyWhenThePersonAgrees) {
    struct Case {
        const char* name;
        bool internal;
        std::set<std::string> running;
        int64_t answer;
        bool asked;
        bool rebuilt;
    };
    const Case cases[] = {
        {"agreed", true, {"Launchyard"}, JTRSystemDialogResponse::kDefault, true, true},
        {"ignored", true, {"Launchyard"}, JTRSystemDialogResponse::kAlternate, true, false},
        {"unanswered", true, {"Launchyard"}, JTRSystemDialogResponse::kNone, true, false},
        {"migrating",
         true,
         {"Launchyard", "com.velbin.carryover"},
         JTRSystemDialogResponse::kDefault,
         false,
         false},
        {"no home screen", true, {}, JTRSystemDialogResponse::kDefault, false, false},
        {"customer build", false, {"Launchyard"}, JTRSystemDialogResponse::kDefault, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The agreed row leaves a rebuilt library behind, so every row starts from a new file.
        std::remove(path.c_str());
        // Creates the file again. Version 99 is newer than the 1 that a rebuilt library carries.
        exec("CREATE TABLE future(x); PRAGMA user_version = 99");
        internal = c.internal;
        running = c.running;
        answer = c.answer;
        // Clears the titles of the row before, which would otherwise look like a question asked in
        // this one.
        askedWith.clear();
        auto operation = run();
        EXPECT_EQ(askedWith, c.asked ? "Rebuild Library/Ignore" : "");
        EXPECT_EQ(operation->success(), c.rebuilt)
            << (operation->error() ? operation->error()->description() : "");
        if (c.rebuilt) {
            EXPECT_FALSE(operation->error());
            EXPECT_EQ(exec("PRAGMA user_version"), "1");
            // Version 1 alone could also come from a change made in place; the missing table shows
            // that the old contents are gone.
            EXPECT_EQ(exec("SELECT count(*) FROM sqlite_master WHERE name = 'future'"), "0");
        } else {
            ASSERT_TRUE(operation->error());
            EXPECT_EQ(operation->error()->domain(), medialib::SV3DatabaseErrorDomain);
            EXPECT_EQ(operation->error()->code(), medialib::SV3DatabaseErrorNewerSchema);
            // Without agreement the operation reports the newer schema and leaves the file's
            // version as it was.
            EXPECT_EQ(exec("PRAGMA user_version"), "99");
        }
    }
}

// Whatever lies at the path ends in an error, never an escaping exception.
TEST_F(SVDValidateDatabaseOperationTest, UnreadableFilesEndInAnError) {
    const std::string garbage(8192, '\x5a');
    const std::string header = "SQLite format 3";
    // SQLite's opening mark is 16 bytes, the 15 characters plus a NUL, which is added apart
    // because a string built from a literal stops at the first NUL. With 200 more bytes the file
    // has 216, less than the smallest page of 512. So this content starts like a database and
    // breaks off, while the other lacks the mark altogether.
    const std::string cut = header + std::string(1, '\0') + std::string(200, '\x01');
    for (const std::string& content : {garbage, cut}) {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the operation opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        auto operation = run();
        EXPECT_FALSE(operation->success());
        ASSERT_TRUE(operation->error());
        EXPECT_EQ(operation->error()->domain(), songvaultd::SVWriterErrorDomain);
        EXPECT_EQ(operation->error()->code(), songvaultd::SVWriterErrorDatabaseException);
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix check; the words after the prefix are left open.
        EXPECT_EQ(operation->error()->localizedDescription().rfind("*** Database Exception: ", 0),
                  0u)
            << operation->error()->localizedDescription();
    }
}

} // namespace
} // namespace svdtest
