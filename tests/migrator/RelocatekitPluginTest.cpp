/*
 * Runs a single plug-in out of process and checks what comes back: no incident on success, or one
 * whose kind and details say how the run ended. The fixture bundle behaves as its context tells it
 * (crash, hang, answer yes or no), while a manual clock lets time-outs pass without real waiting.
 * Since a run blocks its caller, the hang tests start it on another thread, wait for the wrapper's
 * pid to be recorded, and only then move the clock or kill the wrapper. Stackshots are found by
 * their reason line, which repeats the incident's details.
 */
#include "migrator/RelocatekitPlugin.h"

#include "migrator/KQDiagnostics.h"
#include "platform/crashreport/FaultnoteInstall.h"
#include "platform/crashreport/StackshotReport.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/prefs/Preferences.h"
#include "tests/migrator/MigratorTestLog.h"
#include "tests/platform/migration/fixtures/MigrationFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

using carryover::KQIncident;
using carryover::RelocatekitPlugin;
using platform::crashreport::StackshotReport;
using std::chrono::seconds;

constexpr int kError = 3;

// A file that cannot be opened gives an empty string, which matches no reason and so counts as not
// yet written.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RelocatekitPluginTest : public ::testing::Test {
protected:
    // The watchdog preference and the diagnostics are process-wide, so both are reset here;
    // otherwise one test's state would carry over into the next. The device comes first because
    // the crash-report library and the bundle are placed on it.
    void SetUp() override {
        testsupport::makeMigrationDevice(root_);
        ASSERT_TRUE(platform::crashreport::installFaultnote(root_).ok());
        RelocatekitPlugin::resetWatchdogPreferenceForTesting();
        carryover::KQDiagnostics::sharedInstance().resetForTesting();
        bundle_ = testsupport::makePluginBundle("a.migrator", "com.velbin.migration.a");
    }

    RelocatekitPlugin plugin(double timeout) {
        RelocatekitPlugin p("com.velbin.migration.a",
                            platform::migration::KQPluginFileSystemRep::repAtPath(bundle_), false);
        p.setTimeout(timeout);
        return p;
    }

    // The text of this process's stackshot whose reason is `reason`, once it is written.
    std::string stackshotWithReason(const std::string& reason) {
        // The report is written asynchronously, so the directory is polled. If none appears before
        // the wait gives up, the result is empty, and callers test for that.
        std::string found;
        testsupport::waitUntil([&] {
            for (const auto& path : StackshotReport::reportsOf("stackshot", ::getpid())) {
                std::string text = readText(path);
                // The newline makes the whole reason match, not just its beginning.
                if (text.rfind("Reason: " + reason + "\n", 0) == 0)
                    found = text;
            }
            return !found.empty();
        });
        return found;
    }

    // Waits for a run other than `previous` to start; its wrapper's pid.
    pid_t nextStartedWrapper(pid_t previous) {
        // After a retry the file may still hold the old wrapper's pid, so a pid equal to the
        // previous one does not count as a new start.
        pid_t wrapper = 0;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            wrapper = testsupport::startedPids(started_).first;
            return wrapper > 0 && wrapper != previous;
        }));
        return wrapper;
    }

    testsupport::TempDir dir_{"plugin-runs"};
    std::string root_ = dir_.file("root");
    std::string started_ = dir_.file("started");
    std::string bundle_;
    carryover_test::MigratorTestLog log_;
};

TEST_F(RelocatekitPluginTest, ErrorsAreRetriedTwiceAndANoIsNot) {
    auto clock = platform::Clock::installManual();
    const std::string desc = "com.velbin.migration.a (a.migrator)";
    struct Case {
        const char* name;
        std::string behaviour;
        int crashes;
        std::optional<uint32_t> kind;
        std::string details;
        size_t retries;
    };
    // The crash count is the number of runs that fail before one succeeds. Three crashes use up
    // the first run and both retries, so an incident remains; one crash costs a single retry and
    // leaves none. A "no" is an answer and not an error, so it is final at once. The crash text
    // has a long dash where the "no" text has a hyphen.
    const Case cases[] = {
        {"three errors", "crash", 3, carryover::kKQIncidentKindCrashed, desc + " \u2014 Crashed",
         2},
        {"one error, then success", "crash", 1, std::nullopt, "", 1},
        {"no", "no", 0, carryover::kKQIncidentKindReturnedNo,
         desc + " - Returned NO from -performMigration:", 0},
        {"yes", "yes", 0, std::nullopt, "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log spans all the cases, so each one counts only the retries added since this point.
        size_t retriesBefore =
            log_.count(kError, "Will retry out-of-process execution for " + desc);
        RelocatekitPlugin p = plugin(30);
        // A fresh file for each case, so that crashes counted in one do not use up those of the
        // next.
        std::string counter = dir_.file("counter" + std::to_string(n++));
        auto incident = p.performMigrationWithContext(
            platform::Value(testsupport::fixtureContext(c.behaviour, {}, c.crashes, counter)));
        EXPECT_EQ(log_.count(kError, "Will retry out-of-process execution for " + desc) -
                      retriesBefore,
                  c.retries);
        ASSERT_EQ(incident != nullptr, c.kind.has_value());
        if (incident) {
            EXPECT_EQ(incident->kind(), *c.kind);
            EXPECT_EQ(incident->details(), c.details);
            EXPECT_EQ(incident->responsiblePluginRep(), p.fileSystemRep());
            EXPECT_FALSE(stackshotWithReason(c.details).empty());
        }
        // An early completion leaves no time-out behind.
        clock->advance(seconds(60));
        // 60 seconds is past the 30-second time-out, so a timer left armed would have fired and
        // logged this line.
        EXPECT_EQ(log_.count(kError, "Out-of-process execution will watchdog"), 0u);
    }
}

TEST_F(RelocatekitPluginTest, AHangPastItsTimeoutIsStackshotThenKilledWithoutRetry) {
    auto clock = platform::Clock::installManual();
    RelocatekitPlugin p = plugin(30);
    // performMigrationWithContext does not return while the plug-in hangs, so it needs its own
    // thread; this one has to stay free to advance the clock.
    auto run = std::async(std::launch::async, [&] {
        return p.performMigrationWithContext(
            platform::Value(testsupport::fixtureContext("hang", started_)));
    });
    pid_t wrapper = nextStartedWrapper(0);
    // One second short of the limit the wrapper must still be alive; the next step reaches exactly
    // 30 and ends it.
    clock->advance(seconds(29));
    EXPECT_FALSE(testsupport::processIsGone(wrapper));
    clock->advance(seconds(1));
    auto incident = run.get();

    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->kind(), carryover::kKQIncidentKindPluginWatchdog);
    std::string details = "com.velbin.migration.a (a.migrator) - Got Watchdogged, pid " +
                          std::to_string(wrapper) + ", after 30 seconds";
    EXPECT_EQ(incident->details(), details);
    // Written before the kill: the hung wrapper is in it.
    std::string stackshot = stackshotWithReason(details);
    // The newline before and the " (" after keep pid 123 from matching inside 4123 or 1234.
    EXPECT_NE(stackshot.find("\n" + std::to_string(wrapper) + " ("), std::string::npos)
        << stackshot;
    EXPECT_TRUE(testsupport::processIsGone(wrapper));
    EXPECT_EQ(log_.count(kError, "Out-of-process execution did get watchdogged for"), 1u);
    EXPECT_EQ(log_.count(kError, "Will retry"), 0u);
    // A watchdogged run is reported as that alone: it is neither logged as a failure nor tried
    // again.
    EXPECT_EQ(log_.count(kError, "Out-of-process execution did fail"), 0u);
}

TEST_F(RelocatekitPluginTest, WithTheWatchdogPreferenceOffAHangRunsOn) {
    // Set before the plug-in is made and run, so that the value is in place when the run looks for
    // it.
    platform::prefs::setAppValue(carryover::kKQWatchdogPluginsAfterTimeoutKey, false,
                                 platform::migration::kKQMigrationPreferencesDomain,
                                 platform::prefs::kRootUser);
    ASSERT_TRUE(platform::prefs::appSynchronize(platform::migration::kKQMigrationPreferencesDomain,
                                                platform::prefs::kRootUser));
    auto clock = platform::Clock::installManual();
    RelocatekitPlugin p = plugin(30);
    auto run = std::async(std::launch::async, [&] {
        return p.performMigrationWithContext(
            platform::Value(testsupport::fixtureContext("hang", started_)));
    });
    pid_t wrapper = nextStartedWrapper(0);
    // 120 times the plug-in's time-out, yet the wrapper must survive and no watchdog line may
    // appear.
    clock->advance(seconds(3600));
    EXPECT_FALSE(testsupport::processIsGone(wrapper));
    EXPECT_EQ(log_.count(kError, "Out-of-process execution will watchdog"), 0u);
    // Only ending the wrapper from outside ends the run; each end is an error, so it is
    // run three times.
    for (int i = 0; i < 3; ++i) {
        ::kill(wrapper, SIGKILL);
        // The third kill ends the last attempt, so there is no further wrapper to wait for.
        if (i < 2)
            wrapper = nextStartedWrapper(wrapper);
    }
    auto incident = run.get();
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->kind(), carryover::kKQIncidentKindCrashed);
}

TEST_F(RelocatekitPluginTest, WithoutTheCrashReportLibraryTheIncidentComesWithoutAStackshot) {
    // Undoes part of SetUp before the run, so the library is missing when the incident wants a
    // stackshot.
    std::filesystem::remove(platform::DevicePath(platform::crashreport::kFaultnoteLibraryPath));
    RelocatekitPlugin p = plugin(0);
    auto incident =
        p.performMigrationWithContext(platform::Value(testsupport::fixtureContext("no")));
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->kind(), carryover::kKQIncidentKindReturnedNo);
    EXPECT_EQ(log_.count(kError, "failed to load Faultnote framework"), 1u);
    EXPECT_EQ(
        log_.count(kError,
                   "failed to load WriteStackshotReportWithPID_async, so not taking stackshot."),
        1u);
    // The incident is still returned in full; only the report is lost.
    EXPECT_TRUE(StackshotReport::reportsOf("stackshot", ::getpid()).empty());
}

TEST_F(RelocatekitPluginTest, DescriptionNamesTheRecordAndTheTable) {
    auto rep = platform::migration::KQPluginFileSystemRep::repAtPath(bundle_);
    struct Case {
        RelocatekitPlugin plugin;
        std::string description;
    };
    // Without a file system record the bundle name is replaced by a placeholder, while the
    // identifier and the user-agnostic mark do not depend on it.
    const Case cases[] = {
        {RelocatekitPlugin("com.velbin.migration.a", rep, false),
         "com.velbin.migration.a (a.migrator)"},
        {RelocatekitPlugin("com.velbin.migration.a", rep, true),
         "com.velbin.migration.a (a.migrator, user-agnostic)"},
        {RelocatekitPlugin("com.velbin.migration.b", nullptr, true),
         "com.velbin.migration.b (<absent plugin>, user-agnostic)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plugin.description(), c.description);
}

} // namespace
