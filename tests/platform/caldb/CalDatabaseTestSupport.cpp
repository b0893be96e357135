/*
 * Gives each test a temporary device root with a calendar database in it, and starts the separate
 * client program against that same root. SetUp sets the root before it opens the first handle,
 * because opening takes no path. The root is shared state of the process: dbPath and runClient
 * read it when they are called, so changing it redirects them too.
 */
#include "tests/platform/caldb/CalDatabaseTestSupport.h"

#include "platform/foundation/DevicePath.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"

#include <fstream>
#include <sstream>

namespace caldbtest {

void CalDatabaseFixture::SetUp() {
    platform::setDeviceRoot(root_.path());
    db_ = open("A");
    ASSERT_TRUE(db_);
}

CalDatabaseRef CalDatabaseFixture::open(const std::string& client) {
    auto db = CalDatabaseCreateWithOptions(6);
    if (db)
        CalDatabaseSetClientIdentifier(db, client);
    return db;
}

void CalDatabaseFixture::save(const CalDatabaseRef& db) {
    auto error =
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    // An ASSERT leaves only the function it stands in, so after a failed save the calling test is
    // marked failed but runs on.
    ASSERT_FALSE(error) << error->description();
}

CalEventRef CalDatabaseFixture::addEvent(const CalDatabaseRef& db, const std::string& uid) {
    auto ev = CalDatabaseCreateEvent(db);
    CalCalendarItemSetUniqueIdentifier(ev, uid);
    CalCalendarItemSetSummary(ev, "summary " + uid);
    CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db), ev);
    save(db);
    return ev;
}

std::string CalDatabaseFixture::dbPath() const {
    return platform::DevicePath(kCalDatabaseDevicePath);
}

ClientRun runClient(const std::vector<std::string>& args) {
    // Numbers the output files, so a second run under the same root writes client-2.out and leaves
    // client-1.out alone.
    static int counter = 0;
    std::string out = platform::deviceRoot() + "/client-" + std::to_string(++counter) + ".out";
    testsupport::Process::Launch launch;
    launch.argv = {testsupport::builtProgram("tests/platform/caldb/caldb_client")};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = testsupport::environmentWith({"VELBIN_ROOT=" + platform::deviceRoot()});
    launch.stdoutPath = out;
    launch.stderrPath = out + ".err";
    ClientRun run;
    // A client that cannot be started gives the defaults, status -1 and no output.
    auto process = testsupport::Process::start(launch);
    if (!process)
        return run;
    auto status = (*process)->wait(std::chrono::seconds(60));
    // No status from the wait also reads as -1; whatever the client had written by then is still
    // returned.
    run.status = status ? *status : -1;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

std::vector<int64_t> rows(const std::vector<CalRecordIDRef>& ids) {
    std::vector<int64_t> out;
    for (const auto& id : ids)
        out.push_back(CalRecordIDGetRowID(id));
    return out;
}

} // namespace caldbtest
