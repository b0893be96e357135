/*
 * Steps a migration watchdog through time on a manual clock and checks when it fires, what it logs
 * and which stackshot reports it leaves. Firings are delivered through the main queue, so the
 * queue is drained after each clock step before the log lines are counted. The reports are looked
 * for at the end, across both cases.
 */
#include "migrator/KQMigrationWatchdog.h"

#include "migrator/KQDiagnostics.h"
#include "platform/crashreport/FaultnoteInstall.h"
#include "platform/crashreport/StackshotReport.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/migrator/MigratorTestLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

using carryover::KQMigrationWatchdog;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Runs what the main queue holds now.
void drainMainQueue() {
    bool drained = false;
    // The marker goes in behind the blocks already queued, so once it has run, they have run too.
    // Capturing the local by reference works because the function does not return before the
    // marker has run.
    platform::dispatch::MainQueue::shared()->async([&] { drained = true; });
    platform::dispatch::runMainUntil([&] { return drained; });
}

TEST(KQMigrationWatchdogTest, FiresAfterFiveTimesEstimatePlusAMinuteThenEveryTwoMinutes) {
    testsupport::TempDir dir("watchdog");
    ASSERT_TRUE(platform::createFreshDeviceRoot(dir.file("root")).ok());
    platform::setDeviceRoot(dir.file("root"));
    ASSERT_TRUE(platform::crashreport::installFaultnote(dir.file("root")).ok());
    carryover::KQDiagnostics::sharedInstance().resetForTesting();
    carryover_test::MigratorTestLog log;
    const std::string line = "Migration incomplete after the estimated migration time. Taking a "
                             "stackshot in case migration is hung or deadlocked. Plugin: ";

    struct Case {
        double estimate;
        seconds first;
    };
    // Small estimates do not follow the plain sum: five times 12.7 plus 60 would be 123.5 seconds,
    // yet the first firing is due at 360. With an estimate of zero it is due at 300.
    const Case cases[] = {{0, seconds(300)}, {12.7, seconds(360)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.estimate);
        // The log spans both cases, so earlier firings are subtracted.
        size_t before = log.count(3, line);
        auto fires = [&] { return log.count(3, line) - before; };
        // Has to be installed before the watchdog is created, because the wait counts from
        // creation.
        auto clock = platform::Clock::installManual();
        KQMigrationWatchdog watchdog(c.estimate);
        watchdog.setCurrentMigrationPluginDescription("com.velbin.migration.x (x.migrator)");
        // It counts from its creation, and delivers nothing before it is resumed.
        clock->advance(c.first - nanoseconds(1));
        drainMainQueue();
        watchdog.resume();
        drainMainQueue();
        EXPECT_EQ(fires(), 0u);
        // One nanosecond completes the first wait, so resume() did not start it over.
        clock->advance(nanoseconds(1));
        drainMainQueue();
        EXPECT_EQ(fires(), 1u);
        clock->advance(seconds(120) - nanoseconds(1));
        drainMainQueue();
        EXPECT_EQ(fires(), 1u);
        clock->advance(nanoseconds(1));
        drainMainQueue();
        EXPECT_EQ(fires(), 2u);
        watchdog.cancel();
        // Long enough for eight more firings had cancel() not stopped them.
        clock->advance(seconds(1000));
        drainMainQueue();
        EXPECT_EQ(fires(), 2u);
    }
    // Two cases with two firings each.
    EXPECT_EQ(log.count(3, line + "com.velbin.migration.x (x.migrator)"), 4u);

    // Its incident is of the migration watchdog's kind, told by its text.
    const std::string reason = "Migration time exceeded estimated duration, and migration might be "
                               "hung or deadlocked. Plugin: com.velbin.migration.x (x.migrator)";
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Counted from zero at each poll, since reports may still be arriving. One is expected per
        // firing, with the reason as its first line.
        size_t found = 0;
        for (const auto& path :
             platform::crashreport::StackshotReport::reportsOf("stackshot", ::getpid())) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            found += text.str().rfind("Reason: " + reason + "\n", 0) == 0;
        }
        return found == 4;
    }));
}

} // namespace
