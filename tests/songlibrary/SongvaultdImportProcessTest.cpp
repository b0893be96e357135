// songvaultd's import queue through the daemon: the test import's steps and outcome, the
// empty operation, cancelling by source and by client, and the suspension of imports for a
// higher-priority transaction with their fresh start once clients fall quiet.
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <algorithm>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;

// Progress runs from 0 to 0.9 in tenths; the end brings no progress line, only the import's
// answer. I1 names the first import of a client run, so each steps() call in these tests sees I1
// again.
const Lines kTenSteps = {"I1 progress 0",   "I1 progress 0.1", "I1 progress 0.2", "I1 progress 0.3",
                         "I1 progress 0.4", "I1 progress 0.5", "I1 progress 0.6", "I1 progress 0.7",
                         "I1 progress 0.8", "I1 progress 0.9"};
const char* kCancelled =
    "import I1 error 400 Operation was cancelled by the media library service.";

class SongvaultdImportProcessTest : public SongvaultdProcessFixture {
protected:
    // Slow enough that a request lands while the test import runs: 50 ms steps, 0.5 s idle.
    SongvaultdImportProcessTest() : SongvaultdProcessFixture(0.1) {}

    bool logged(const std::string& text) const {
        return daemonLog().find(text) != std::string::npos;
    }
    // The lines after the first `marker`.
    static Lines after(const Lines& lines, const std::string& marker) {
        // A missing marker gives an empty list, which cannot equal the non-empty lines a test
        // expects, and at + 1 is formed only when the marker was found.
        auto at = std::find(lines.begin(), lines.end(), marker);
        return at == lines.end() ? Lines{} : Lines(at + 1, lines.end());
    }
};

TEST_F(SongvaultdImportProcessTest, TheTestImportReportsTenStepsAndCommits) {
    Lines expected = kTenSteps;
    expected.push_back("import I1 ok");
    EXPECT_EQ(steps(kAllowed, {"import", "4", kLibrary}), expected);
    EXPECT_TRUE(logged("Successfully executed import operation")) << daemonLog();
}

TEST_F(SongvaultdImportProcessTest, UnknownSourcesRunTheEmptyOperation) {
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits.
    for (const char* source : {"0", "10", "4294967296"}) {
        SCOPED_TRACE(source);
        // The whole output is this one line: the empty operation must not report any progress
        // before its ok.
        EXPECT_EQ(steps(kAllowed, {"import", source, kLibrary}), Lines{"import I1 ok"});
    }
    EXPECT_TRUE(logged("Warning: Empty import operation started.")) << daemonLog();
}

TEST_F(SongvaultdImportProcessTest, ImportsOutsideTheMediaLibraryAreRefused) {
    EXPECT_EQ(steps(kAllowed, {"import", "4", "/private/var/root/Library.db"}),
              Lines{"import I1 error 200 Database path is outside the media library."});
}

TEST_F(SongvaultdImportProcessTest, CancellingBySourceEndsTheRunningImportWith400) {
    // The started import has source 4. Cancelling source 7 is answered ok too, so the answer alone
    // does not tell whether an import was stopped.
    const Lines lines =
        steps(kAllowed, {"import-async", "4", kLibrary, "progress", "I1", "1", "cancel-import", "7",
                         "cancel-import", "4", "await-import", "I1"});
    Lines outcome;
    // How many steps run before the cancel lands depends on timing, so progress lines are dropped
    // and only the answers are compared, in their order.
    std::copy_if(
        lines.begin(), lines.end(), std::back_inserter(outcome),
        [](const std::string& line) { return line.find("progress") == std::string::npos; });
    EXPECT_EQ(outcome, (Lines{"cancel-import ok", "cancel-import ok", kCancelled}));
    EXPECT_TRUE(logged("Cancelling operations for import source 4"));
    // A cancelled import must not also be queued as suspended, or it could start again later.
    EXPECT_FALSE(logged("suspended--adding to suspension queue"));
}

TEST_F(SongvaultdImportProcessTest, APriorityBeginLeavesImportsThatCannotBeSuspended) {
    const Lines lines =
        steps(kAllowed, {"import-async", "4", kLibrary, "progress", "I1", "1", "begin", kLibrary,
                         "0", "@priority=1", "end", "T1", "commit", "await-import", "I1"});
    // The begin waits for the import's transaction to end.
    Lines expected = kTenSteps;
    // All ten steps stand before the begin's answer because the import was not interrupted. The
    // import's own ok comes last because await-import is the last word of the script.
    expected.insert(expected.end(), {"begin T1 ok", "end ok", "import I1 ok"});
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(logged("is not suspendable - skipping")) << daemonLog();
    EXPECT_TRUE(logged("Waiting for suspended import operations to finish...\n"));
    EXPECT_TRUE(logged("Suspended import operations finished.\n"));
    EXPECT_FALSE(logged("Suspending import operation "));
}

TEST_F(SongvaultdImportProcessTest, ASuspendedImportStartsAgainOnceClientsFallQuiet) {
    // The word suspendable is the only difference from the script of the test above, so it alone
    // accounts for the other outcome.
    const Lines lines = steps(kAllowed, {"import-async", "4", kLibrary, "suspendable", "progress",
                                         "I1", "1", "begin", kLibrary, "0", "@priority=1", "end",
                                         "T1", "commit", "await-import", "I1"});
    Lines expected = kTenSteps;
    expected.push_back("import I1 ok");
    // Nothing of the first run reaches the client but its progress; the second run is whole.
    EXPECT_EQ(after(lines, "end ok"), expected) << testing::PrintToString(lines);
    // This line comes before the "end ok" marker, among a number of first-run progress lines that
    // varies with timing, so it is searched for rather than compared by position.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "begin T1 ok"), lines.end());
    EXPECT_TRUE(logged("Suspending current import operations for higher priority client "
                       "transaction."))
        << daemonLog();
    EXPECT_TRUE(logged("suspended--adding to suspension queue."));
    EXPECT_TRUE(logged("Resuming 1 suspended import operation(s)"));
}

// Only a writing database operation of some priority stops a running import.
TEST_F(SongvaultdImportProcessTest, APriorityOperationSuspendsImportsUnlessItOnlyReads) {
    const std::string priority = "opt:SVDatabaseOperationOptionPriorityLevelKey=";
    struct Case {
        std::string name;
        Lines words;
        // How many more times the suspension message must be in the log after this case than
        // before it.
        size_t suspensions;
    };
    const Case cases[] = {
        {"no priority", {priority + "0"}, 0},
        {"read-only", {priority + "1", "readonly"}, 0},
        {"writing", {priority + "1"}, 1},
    };
    const std::string message =
        "Suspending current import operations for higher priority database operation.";
    // The log keeps growing over the three cases, so each is judged by its increase: totals of 0,
    // 0 and 1 give differences of 0, 0 and 1.
    size_t before = 0;
    for (const auto& c : cases) {
        Lines words = {"import-async", "4", kLibrary,    "suspendable", "progress",
                       "I1",           "1", "operation", "1",           kLibrary};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {"await-import", "I1"});
        const Lines lines = steps(kAllowed, words);
        // A suspended import repeats its progress lines, so the operation's answer has no fixed
        // position; only the import's final ok does.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "operation ok"), lines.end()) << c.name;
        EXPECT_EQ(lines.back(), "import I1 ok") << c.name;
        const std::string log = daemonLog();
        size_t now = 0;
        // The search goes on one character past the last hit, as starting at the hit itself would
        // find it again without end.
        for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1))
            ++now;
        EXPECT_EQ(now - before, c.suspensions) << c.name;
        before = now;
    }
}

// The client holds the writer the import waits for; its priority begin must not stop it from
// ending that transaction.
TEST_F(SongvaultdImportProcessTest, APriorityBeginFromTheWritersHolderDoesNotDeadlock) {
    // The first begin has no priority and holds the writer. The second is begin-async so that the
    // script can go on to end T1; a begin that waited for its answer there would keep the client
    // from ever freeing the writer.
    const Lines lines = steps(
        kAllowed, {"validate",    kLibrary, "begin",       kLibrary,       "0",      "import-async",
                   "4",           kLibrary, "suspendable", "begin-async",  kLibrary, "0",
                   "@priority=1", "end",    "T1",          "commit",       "await",  "T2",
                   "end",         "T2",     "commit",      "await-import", "I1"});
    // Calling back() on an empty vector is undefined, so the test stops here if the client printed
    // nothing.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "import I1 ok") << testing::PrintToString(lines);
    // One end is for T1 and one for T2, so both transactions were finished and the priority begin
    // was answered exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "end ok"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "begin T2 ok"), 1);
}

// Its client gone, a suspended import is dropped unanswered; the queue it was suspended in
// serves the next client.
TEST_F(SongvaultdImportProcessTest, AGoneClientsSuspendedImportIsDroppedAndTheQueueServesOthers) {
    int exitCode = 0;
    steps(kAllowed,
          {"import-async", "4", kLibrary, "suspendable", "progress", "I1", "1", "begin", kLibrary,
           "0", "@priority=1", "kill-self"},
          &exitCode);
    // 128 plus the signal number is the usual way to report a process ended by a signal; 9 is
    // SIGKILL, so the client had no chance to say goodbye to the daemon.
    EXPECT_EQ(exitCode, 128 + 9);
    Lines expected = kTenSteps;
    expected.push_back("import I1 ok");
    // A second client gets a whole run under the name I1, with no lines of the dropped import
    // mixed in.
    EXPECT_EQ(steps(kAllowed, {"import", "4", kLibrary}), expected) << daemonLog();
    EXPECT_TRUE(logged("Cancelling any active or suspended import operations in progress for "
                       "process "));
    // This is checked after the second client's import, so the dropped one had that whole run in
    // which it might have been resumed.
    EXPECT_FALSE(logged("Resuming 1 suspended import operation(s)")) << daemonLog();
}

} // namespace
} // namespace svdtest
