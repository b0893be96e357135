/*
 * Checks how the migrator's plug-in listing joins two sources: the whitelist tables, which fix the
 * rows and their order, and the plug-in directory, which settles whether a row has a usable
 * bundle. Each test works on a temporary device root, gives the migrator scripted answers about
 * the device, and calls _loadPlugins. The first two tests fill the directory beforehand and the
 * last leaves it empty. Results are read from the returned plug-ins and from the captured log, so
 * the level and opening words of the log lines are held fixed too.
 */
#include "migrator/KQMigrator.h"
#include "migrator/KQPluginSpecifier.h"
#include "migrator/KQPluginWhitelist.h"
#include "tests/migrator/MigratorTestLog.h"
#include "tests/platform/migration/fixtures/MigrationFixtures.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

using carryover::KQMigrator;
using carryover::KQMigratorEnvironment;
using carryover::RelocatekitPlugin;
namespace fs = std::filesystem;

constexpr const char* kAgnostic = "com.velbin.migration.radios";          // user-agnostic row 6
constexpr const char* kPlain = "com.velbin.migration.contacts";           // row 5, estimate 5
constexpr const char* kQuick = "com.velbin.migration.preferences";        // row 2, time-out 30
constexpr const char* kPlainNoEstimate = "com.velbin.migration.accounts"; // row 3
constexpr const char* kHidden = "com.velbin.migration.notes";
constexpr const char* kUnsigned = "com.velbin.migration.mail";
constexpr const char* kGroupWritable = "com.velbin.migration.messages";

// The multi-user answer comes first and the sign-in pane second. Both are plain bools, so swapped
// arguments would still compile and quietly test another case.
KQMigratorEnvironment answering(bool multiUser, bool signinPane) {
    return {[multiUser] { return multiUser; }, [signinPane] { return signinPane; }};
}

class KQMigratorLoadPluginsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::makeMigrationDevice(root_); }

    // Puts ten items in the plug-in directory. Four end up as plug-ins that can run: agnostic,
    // contacts, quick and accounts. The stranger is built like them but has no table row, and the
    // other five are each passed over for a reason of their own.
    void makeDirectory() {
        testsupport::makePluginBundle("agnostic.migrator", kAgnostic);
        testsupport::makePluginBundle("contacts.migrator", kPlain);
        testsupport::makePluginBundle("quick.migrator", kQuick);
        testsupport::makePluginBundle("accounts.migrator", kPlainNoEstimate);
        testsupport::makePluginBundle("stranger.migrator", "com.velbin.migration.stranger");
        testsupport::makePluginBundle(".hidden.migrator", kHidden);
        testsupport::makePluginBundle("unsigned.migrator", kUnsigned,
                                      testsupport::FixtureLibrary::Unsigned);
        std::string writable = testsupport::makePluginBundle("writable.migrator", kGroupWritable);
        ::chmod(writable.c_str(), 0775);
        // A bundle's parent is the plug-in directory itself, so what is created here is listed
        // beside the bundles. x.migrator has the right suffix but is an empty directory; README
        // has no such suffix.
        fs::path directory = fs::path(writable).parent_path();
        fs::create_directory(directory / "x.migrator");
        std::ofstream(directory / "README") << "not a bundle";
    }

    // Two plug-ins with one identifier would collapse into the later one, so row counts are
    // checked on the vector and not on this map.
    static std::map<std::string, std::shared_ptr<RelocatekitPlugin>>
    byIdentifier(const std::vector<std::shared_ptr<RelocatekitPlugin>>& plugins) {
        std::map<std::string, std::shared_ptr<RelocatekitPlugin>> map;
        for (const auto& p : plugins)
            map[p->identifier()] = p;
        return map;
    }

    testsupport::TempDir dir_{"load-plugins"};
    // Initialised from dir_, which therefore has to be declared before it.
    std::string root_ = dir_.file("root");
    carryover_test::MigratorTestLog log_;
};

TEST_F(KQMigratorLoadPluginsTest, TheTablesDecideWhatRunsAndTheDirectoryWhatExists) {
    makeDirectory();
    KQMigrator migrator(answering(false, false));
    auto plugins = migrator._loadPlugins();
    EXPECT_TRUE(migrator.hasPlugins());

    // Always every table row, in table order.
    const auto& agnostic = carryover::KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers();
    const auto& specific = carryover::KQPluginWhitelist::orderedUserSpecificPluginSpecifiers();
    // 10 user-agnostic rows and 64 user-specific ones. An assertion, because the loop below
    // indexes the tables by position in this list.
    ASSERT_EQ(plugins.size(), 74u);
    for (size_t i = 0; i < plugins.size(); ++i) {
        // The user-agnostic table comes first: plug-in 9 is its last row, and plug-in 10 is
        // specific[0].
        const auto& row = i < 10 ? agnostic[i] : specific[i - 10];
        EXPECT_EQ(plugins[i]->identifier(), kqps_identifier(row.asDictionary()));
        EXPECT_EQ(plugins[i]->isUserAgnostic(), i < 10);
    }

    struct Case {
        const char* identifier;
        bool exists;
        float estimate;
        double timeout;
    };
    const Case cases[] = {
        {kAgnostic, true, 0.1f, 0},
        {kPlain, true, 5, 0},
        {kQuick, true, 0.1f, 30},
        {kPlainNoEstimate, true, 0.1f, 0},
        {kHidden, false, 0, 0},
        {kUnsigned, false, 0, 0},
        {kGroupWritable, false, 0, 0},
        // Absent: estimate 0 whatever the table says; the time-out stays.
        {"com.velbin.migration.installation", false, 0, 0},
        {"com.velbin.migration.privacyconsent", false, 0, 60},
    };
    auto map = byIdentifier(plugins);
    EXPECT_EQ(map.count("com.velbin.migration.stranger"), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // A row without a usable bundle is still listed, so even the hidden one counts 1 here.
        // Stopping on a miss matters: operator[] below would insert a null pointer, which is then
        // dereferenced.
        ASSERT_EQ(map.count(c.identifier), 1u);
        const auto& plugin = map[c.identifier];
        EXPECT_EQ(plugin->existsAndShouldRun(), c.exists);
        EXPECT_FLOAT_EQ(plugin->timeEstimate(), c.estimate);
        EXPECT_EQ(plugin->timeout(), c.timeout);
    }

    // These have the suffix and a visible name, so a bundle is attempted: each gives one error and
    // is then ignored.
    for (const char* name : {"x.migrator", "unsigned.migrator", "writable.migrator"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            log_.count(3, std::string("Error instantiating bundle for migration plugin ") + name),
            1u);
        EXPECT_EQ(log_.count(7, std::string("Ignoring plugin directory item: ") + name), 1u);
    }
    // Ignored without an attempt to open them as bundles, hence no error line.
    for (const char* name : {".hidden.migrator", "README"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            log_.count(3, std::string("Error instantiating bundle for migration plugin ") + name),
            0u);
        EXPECT_EQ(log_.count(7, std::string("Ignoring plugin directory item: ") + name), 1u);
    }
    EXPECT_EQ(log_.count(7, "Found 10 items in migration plugin directory."), 1u);
    // Ten items less the five ignored above leaves five; the stranger, which no table names,
    // brings it to four.
    EXPECT_EQ(log_.count(7, "Gathered 4 migration plugins"), 1u);
    EXPECT_EQ(log_.count(6, "Will run user agnostic migration plugins"), 1u);
}

TEST_F(KQMigratorLoadPluginsTest, UserAgnosticPluginsRunOnASingleUserDeviceOrInTheSigninPane) {
    makeDirectory();
    // A bundle for every user-agnostic row.
    const auto& agnosticRows = carryover::KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers();
    // makeDirectory has already made the bundle for kAgnostic, so that row is skipped to keep one
    // bundle per identifier.
    for (size_t i = 0; i < agnosticRows.size(); ++i) {
        std::string identifier = kqps_identifier(agnosticRows[i].asDictionary());
        if (identifier != kAgnostic)
            testsupport::makePluginBundle("agnostic" + std::to_string(i) + ".migrator", identifier);
    }
    struct Case {
        const char* name;
        bool multiUser;
        bool signinPane;
        bool run;
    };
    // On a multi-user device the sign-in pane decides; on a single-user device the plug-ins run
    // without it.
    const Case cases[] = {
        {"single user", false, false, true},
        {"multi-user, sign-in pane", true, true, true},
        {"multi-user, a user's session", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQMigrator::shouldRunUserAgnosticPlugins(answering(c.multiUser, c.signinPane)),
                  c.run);
        // The log keeps growing across the cases, so the announcement is measured as a difference.
        // The count is taken after the direct call above, which leaves only the listing's own
        // lines in it.
        size_t announced = log_.count(6, "Will run user agnostic migration plugins");
        // The migrator is a temporary and is gone after this statement; the shared pointers keep
        // the plug-ins alive for the checks below.
        auto plugins = KQMigrator(answering(c.multiUser, c.signinPane))._loadPlugins();
        ASSERT_EQ(plugins.size(), 74u);
        EXPECT_EQ(log_.count(6, "Will run user agnostic migration plugins") - announced,
                  c.run ? 1u : 0u);
        for (size_t i = 0; i < agnosticRows.size(); ++i) {
            SCOPED_TRACE(plugins[i]->identifier());
            EXPECT_TRUE(plugins[i]->isUserAgnostic());
            EXPECT_EQ(plugins[i]->existsAndShouldRun(), c.run);
            // Taken from the table because the rows differ: one states its own estimate and the
            // rest use the default. A plug-in that is not to run reports 0 even though its bundle
            // exists.
            float estimate = kqps_estimate(agnosticRows[i].asDictionary());
            EXPECT_FLOAT_EQ(plugins[i]->timeEstimate(), c.run ? estimate : 0.0f);
        }
        // The user's own plug-ins are not affected.
        EXPECT_TRUE(byIdentifier(plugins)[kPlain]->existsAndShouldRun());
    }
}

TEST_F(KQMigratorLoadPluginsTest, AnEmptyDirectoryStillListsEveryRowAndWakesTheWaiter) {
    KQMigrator migrator(answering(false, false));
    auto plugins = migrator._loadPlugins();
    // Called on the thread that did the listing, so nothing else could wake it: if an empty
    // directory skipped the signal, the test would hang here.
    migrator.waitUntilPluginsListed();
    EXPECT_FALSE(migrator.hasPlugins());
    ASSERT_EQ(plugins.size(), 74u);
    for (const auto& plugin : plugins)
        EXPECT_FALSE(plugin->existsAndShouldRun());
    // A second listing does not wait for the first to be undone.
    EXPECT_EQ(migrator._loadPlugins().size(), 74u);
}

} // namespace
