// Who reaches the daemon and which files it opens for them.
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>

namespace svdtest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Drives the daemon with the client program and checks which callers and database paths it
// accepts, and that a library's writer is free again after calls without a reply handler or the
// death of a client. The steps of one call run in order in one client process, and its
// transactions are named T1, T2 and so on in the order they begin. Most tests therefore finish
// with a second client whose begin could not succeed while an earlier transaction still held the
// writer.
class SongvaultdFrontProcessTest : public SongvaultdProcessFixture {};

TEST_F(SongvaultdFrontProcessTest, OnlyPathsInTheMediaLibraryAreOpened) {
    fs::create_directories(host("/private/var/tmp"));
    // Escape lies under Media by name, but its link leads to /private/var/tmp. That folder is
    // created first, so a refusal can't come from a missing target.
    fs::create_symlink(host("/private/var/tmp"), host("/private/var/mobile/Media/Escape"));
    const std::string outside = "error 200 Database path is outside the media library.";
    const struct {
        const char* path;
        std::string answer;
    } cases[] = {
        {"-", "error 200 No database path provided to start the transaction."},
        {"/private/var/tmp/Library.db", outside},
        {"/private/var/mobile/Media/Escape/Library.db", outside},
        {"/var/mobile/Media/Songvault/Library.db", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The rollback matters for the accepted path, where it gives the writer back. Just the
        // first line is compared, because ending T1 after a refused begin has an answer of its
        // own.
        Lines lines = steps(kAllowed, {"begin", c.path, "0", "end", "T1", "rollback"});
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "begin T1 " + c.answer);
    }
    // Two of the refused paths lead to this file, so its absence shows that the daemon refused
    // before opening or creating anything.
    EXPECT_FALSE(fs::exists(host("/private/var/tmp/Library.db")));
}

TEST_F(SongvaultdFrontProcessTest, APeerWithoutTheEntitlementIsRefusedAndLogged) {
    for (const char* client : {kPlain, kFalse}) {
        SCOPED_TRACE(client);
        Lines lines = steps(client, {"begin", kLibrary, "0"});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("begin T1 failed ", 0), 0u) << lines[0];
    }
    const std::string log = daemonLog();
    size_t refusals = 0;
    for (size_t at = log.find("Refusing connection from pid"); at != std::string::npos;
         at = log.find("Refusing connection from pid", at + 1))
        ++refusals;
    // One refusal for each of the two clients above; a higher count would mean repeated attempts
    // or another caller turned away.
    EXPECT_EQ(refusals, 2u) << log;
    EXPECT_EQ(steps(kAllowed, {"begin", kLibrary, "0"}), Lines{"begin T1 ok"})
        << "others are served";
}

// A begin or a query sent with no reply handler could never be answered: the daemon says so
// and runs nothing for it.
TEST_F(SongvaultdFrontProcessTest, CallsSentWithoutAReplyHandlerRunNothing) {
    // Had the unanswered DELETE run inside T1, the count would be 0 instead of 10.
    Lines lines = steps(kAllowed, {"begin", kLibrary, "0", "query-unanswered", "T1", "DELETE FROM t",
                                   "begin-unanswered", kLibrary, "0", "query", "T1",
                                   "SELECT count(*) FROM t", "end", "T1", "commit"});
    EXPECT_EQ(lines, (Lines{"begin T1 ok", "query-unanswered sent", "begin-unanswered sent",
                            "query [[10]] ok", "end ok"}));
    // Nothing is sent back for these two calls, so their log lines may appear after the client has
    // finished and have to be polled for.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const std::string log = daemonLog();
        return log.find("attempted to begin a transaction without a completion handler. SVWriter "
                        "will deadlock without a way to give identifier back to client.") !=
                   std::string::npos &&
               log.find("attempted to execute query without completion handler. Results will be "
                        "thrown in the bit bucket without a way to give them to the client.") !=
                   std::string::npos;
    })) << daemonLog();
    const std::string log = daemonLog();
    EXPECT_NE(log.find("Warning: songvault_clien"), std::string::npos) << log;
    // An unanswered begin that had taken the writer would leave this one waiting.
    EXPECT_EQ(steps(kAllowed, {"begin", kLibrary, "0", "query", "T1", "SELECT count(*) FROM t"}),
              (Lines{"begin T1 ok", "query [[10]] ok"}))
        << "the writer is free and the rows are all there";
}

// Both hold a library's only writer: one left open would stall every later writer there.
TEST_F(SongvaultdFrontProcessTest, AKilledClientsTransactionsAllRollBack) {
    const char* second = "/private/var/mobile/Media/Songvault/Second.db";
    makeLibrary(second);
    int exitCode = 0;
    Lines lines = steps(kAllowed,
                        {"begin", kLibrary, "0", "update", "T1", "DELETE FROM t", "begin", second,
                         "0", "update", "T2", "DELETE FROM t", "kill-self"},
                        &exitCode);
    // Death by a signal is reported as 128 plus its number, so SIGKILL, which is 9, gives 137.
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    EXPECT_EQ(lines, (Lines{"begin T1 ok", "update ok", "begin T2 ok", "update ok"}));

    // Both failures would show here: a transaction left open would block the begin, and a
    // committed one would give 0 rows instead of 10.
    lines = steps(kAllowed, {"begin", kLibrary, "0", "query", "T1", "SELECT count(*) FROM t", "end",
                             "T1", "commit", "begin", second, "0", "query", "T2",
                             "SELECT count(*) FROM t", "end", "T2", "commit"});
    EXPECT_EQ(lines, (Lines{"begin T1 ok", "query [[10]] ok", "end ok", "begin T2 ok",
                            "query [[10]] ok", "end ok"}));
}

// A begin that waits for the writer while its caller dies gets the writer only to give it back:
// kept, nobody would ever end it.
TEST_F(SongvaultdFrontProcessTest, ABeginWhoseCallerDiedWhileItWaitedReturnsTheWriter) {
    const std::string out = device.scratch("holder.out");
    auto launch = device.launch({program(kAllowed), "begin", kLibrary, "0", "hold"});
    // The holder keeps running, so its output goes to a file the test can poll while it lives.
    launch.stdoutPath = out;
    auto holder = testsupport::Process::start(launch);
    ASSERT_TRUE(holder.ok()) << holder.error().description();
    // The second client may start only once the writer is taken; otherwise its begin could be
    // answered at once and would never wait.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::readText(out).find("holding") != std::string::npos; }));

    // A request answered after the begin on the same connection: the begin has reached the
    // daemon's begin queue, where it waits for the writer.
    int exitCode = 0;
    Lines lines = steps(
        kAllowed,
        {"begin-async", kLibrary, "0", "query", "none", "SELECT 1", "pending", "T1", "kill-self"},
        &exitCode);
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    ASSERT_EQ(lines.size(), 2u);
    // No transaction is called "none", so an error is the expected answer; what counts is that it
    // arrived after the begin.
    EXPECT_EQ(lines[0].rfind("query [] error 200 ", 0), 0u) << lines[0];
    // Confirms that the begin was still unanswered when the client killed itself. The holder is
    // killed after that, so the writer is released to a caller already gone.
    EXPECT_EQ(lines[1], "T1 pending");
    (*holder)->kill(SIGKILL);
    (*holder)->wait(std::chrono::seconds(10));

    // Succeeds only when the writer has been given up twice, by the killed holder and by the begin
    // of the dead client.
    EXPECT_EQ(steps(kAllowed, {"begin", kLibrary, "0", "end", "T1", "commit"}),
              (Lines{"begin T1 ok", "end ok"}));
    EXPECT_NE(daemonLog().find("Zombie process with ID "), std::string::npos) << daemonLog();
}

} // namespace
} // namespace svdtest
