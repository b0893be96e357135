// The phone's changes applied to a temporary database: updates by status against what is
// stored, overrides, the reset of synced state, the sync version, and the fatal-error wait.
#include "consent/PRVDSyncAccessChanges.h"

#include "consent/PRVServiceTable.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/kz/KZDeletedObject.h"
#include "tests/consent/PRVOperationFixture.h"

#include <thread>

namespace {

using grantd::PRVDSyncOverrideAccessAction;
using grantd::PRVDSyncUpdateAccessAction;
namespace gj = platform::extensionhost;

struct Echo {
    std::string service;
    std::string client;
    int clientType;
    bool operator==(const Echo&) const = default;
};

class PRVDSyncAccessChangesTest : public prvtest::PRVOperationFixture {
protected:
    PRVDSyncUpdateAccessAction update(const std::string& service, uint32_t status,
                                      std::optional<std::string> client = "com.a",
                                      int clientType = 0) {
        PRVDSyncUpdateAccessAction action(service, "com.phone.a", std::move(client), clientType);
        action.setUpdateAccessActionStatus(status);
        return action;
    }
    // (allowed, prompt_count) of the pair, or (-1, -1) without a row.
    std::pair<int64_t, int64_t> row(const std::string& service,
                                    const std::string& client = "com.a") {
        const std::string where =
            " FROM access WHERE service = '" + service + "' AND client = '" + client + "'";
        if (count("SELECT COUNT(*)" + where) == 0)
            return {-1, -1};
        return {count("SELECT allowed" + where), count("SELECT prompt_count" + where)};
    }
    int64_t overrides(const std::string& service) {
        return count("SELECT COUNT(*) FROM access_overrides WHERE service = '" + service + "'");
    }

    std::vector<Echo> echoes;
    // What discovery finds; `answers` false: it never calls back.
    std::vector<std::shared_ptr<gj::GJPlugIn>> plugIns;
    std::optional<platform::Error> discoveryError;
    bool answers = true;
    platform::Dictionary askedAttributes;
    grantd::PRVDSyncAccessChanges changes{
        db, rows,
        [this](const platform::Dictionary& attributes, uint32_t, gj::GJHost::FoundHandler found) {
            askedAttributes = attributes;
            if (!answers)
                return;
            auto error = discoveryError;
            auto found_ = plugIns;
            std::thread([found, found_, error] {
                found(found_, error ? &*error : nullptr);
            }).detach();
        },
        [this](const std::string& s, const std::string& c, int t) {
            echoes.push_back({s, c, t});
        }};
};

// Each status against no row, a granted row and a denied row: what is stored after, whether
// the client was ended and whether the phone was asked to reset the pair.
TEST_F(PRVDSyncAccessChangesTest, UpdatesByStatusAgainstTheStoredRow) {
    struct Case {
        const char* name;
        int stored; // -1 none, else allowed
        uint32_t status;
        bool kill;
        std::pair<int64_t, int64_t> after;
        bool terminated;
        bool echoed;
    };
    const Case cases[] = {
        {"allow into no row", -1, 2, true, {1, 1}, true, false},
        {"allow into no row without the kill flag", -1, 2, false, {1, 1}, false, false},
        {"deny into no row", -1, 3, true, {0, 1}, true, false},
        {"allow over a denial", 0, 2, true, {-1, -1}, true, true},
        {"deny over a grant", 1, 3, true, {-1, -1}, true, true},
        {"allow over a grant", 1, 2, true, {1, 5}, false, false},
        {"master_set_deny over a grant", 1, 5, true, {0, 1}, true, false},
        {"master_set_allow over a denial", 0, 4, true, {1, 1}, true, false},
        {"error", 1, 0, true, {1, 5}, false, false},
        {"reset", 1, 1, true, {-1, -1}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM access");
        terminated.clear();
        echoes.clear();
        if (c.stored >= 0)
            exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, " +
                 std::to_string(c.stored) + ", 5, NULL, NULL)");
        const int postsBefore = posts;
        changes.grantd_sync_do_update_from_RequestAccessAction(
            update("kPRVServiceCamera", c.status), c.kill);
        EXPECT_EQ(row("kPRVServiceCamera"), c.after);
        EXPECT_EQ(!terminated.empty(), c.terminated);
        EXPECT_EQ(echoes.size(), c.echoed ? 1u : 0u);
        if (c.echoed) {
            EXPECT_EQ(echoes[0], (Echo{"kPRVServiceCamera", "com.a", 0}));
        }
        // Any write of a row tells clients that cache decisions.
        EXPECT_EQ(posts > postsBefore, c.after != std::make_pair(int64_t(1), int64_t(5)));
    }
}

// A decision the database does not store is no applied change: the controller must not take
// it from the phone. One that is taken but not applied (an invalid client) is not that.
TEST_F(PRVDSyncAccessChangesTest, AnUpdateThatIsNotWrittenIsReportedUnapplied) {
    exec("CREATE TRIGGER refuse BEFORE INSERT ON access WHEN NEW.client = 'com.refused' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(changes.updateDatabase(update("kPRVServiceCamera", 2, "com.refused"), 0, true));
    EXPECT_EQ(row("kPRVServiceCamera", "com.refused"), std::make_pair(int64_t(-1), int64_t(-1)));
    EXPECT_TRUE(loggedLine("was not stored"));
    EXPECT_TRUE(changes.updateDatabase(update("kPRVServiceCamera", 2, "com.a"), 0, true));
    EXPECT_EQ(row("kPRVServiceCamera"), std::make_pair(int64_t(1), int64_t(1)));
    EXPECT_TRUE(
        changes.updateDatabase(update("kPRVServiceCamera", 2, "/usr/bin/tool", 1), 0, true));
}

// What the phone may not change here: a path client, no watch client, a service that is no
// row of the table. A reset may still name every service and every client.
TEST_F(PRVDSyncAccessChangesTest, UpdatesThatAreNotApplied) {
    changes.grantd_sync_do_update_from_RequestAccessAction(
        update("kPRVServiceCamera", 2, "/usr/bin/tool", 1), true);
    EXPECT_TRUE(loggedLine("an invalid client type: 1"));
    changes.grantd_sync_do_update_from_RequestAccessAction(
        update("kPRVServiceCamera", 2, std::nullopt), true);
    EXPECT_TRUE(loggedLine("because the client identifier is nil"));
    changes.grantd_sync_do_update_from_RequestAccessAction(update("kPRVServiceInvented", 4), true);
    EXPECT_TRUE(loggedLine("Ignoring a sync change for an unknown service: kPRVServiceInvented"));
    changes.grantd_sync_do_update_from_RequestAccessAction(update("kPRVServiceAll", 4), true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM access"), 0);

    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL)");
    exec("INSERT INTO access VALUES ('kPRVServiceMotion', 'com.b', 0, 0, 1, NULL, NULL)");
    changes.grantd_sync_do_update_from_RequestAccessAction(
        update("kPRVServiceAll", 1, std::string(grantd::kPRVClientAll)), true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM access"), 0);
}

TEST_F(PRVDSyncAccessChangesTest, OverridesFollowTheUpdateType) {
    PRVDSyncOverrideAccessAction motion("kPRVServiceMotion");
    for (uint64_t type : {0u, 1u, 0u}) {
        const int before = posts;
        ASSERT_TRUE(changes.updateDatabase(motion, type, true));
        EXPECT_EQ(overrides("kPRVServiceMotion"), 1);
        EXPECT_GT(posts, before);
    }
    changes.updateDatabase(motion, 2, true);
    EXPECT_EQ(overrides("kPRVServiceMotion"), 0);
    changes.updateDatabase(PRVDSyncOverrideAccessAction("kPRVServiceInvented"), 0, true);
    EXPECT_EQ(overrides("kPRVServiceInvented"), 0);
    EXPECT_TRUE(terminated.empty());
    EXPECT_FALSE(changes.updateDatabase(platform::kz::KZDeletedObject("x"), 0, true));
}

// A reset sync: the motion override and the rows of installed paired-device apps go; other
// bundle clients, path clients and other overrides stay.
TEST_F(PRVDSyncAccessChangesTest, ResetSyncDeletesOnlyPairedDeviceAppState) {
    exec("INSERT INTO access_overrides VALUES ('kPRVServiceMotion'), ('kPRVServiceCamera')");
    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.dial', 0, 1, 1, NULL, NULL), "
         "('kPRVServiceMotion', 'com.dial', 0, 0, 1, NULL, NULL), "
         "('kPRVServiceCamera', 'com.other', 0, 1, 1, NULL, NULL), "
         "('kPRVServiceCamera', '/usr/bin/tool', 1, 1, 1, NULL, NULL)");
    exec("INSERT INTO access_times VALUES ('kPRVServiceCamera', 'com.dial', 0, 100, NULL)");
    plugIns = {
        std::make_shared<gj::GJPlugIn>(gj::GJPlugInRecord{
            "com.dial.ext", "/p", "com.dial", "/a", {{"DQAppBundleIdentifier", "com.dial"}}}),
        std::make_shared<gj::GJPlugIn>(
            gj::GJPlugInRecord{"com.none.ext", "/q", "com.none", "/b", {}})};
    const int before = posts;
    changes.grantd_slave_sync_delete_all_synced_state();
    EXPECT_EQ(askedAttributes,
              (platform::Dictionary{{"JXExtensionPointName", "com.velbin.dialkit"}}));
    EXPECT_EQ(overrides("kPRVServiceMotion"), 0);
    EXPECT_EQ(overrides("kPRVServiceCamera"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM access WHERE client = 'com.dial'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM access_times"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM access"), 2);
    EXPECT_TRUE(loggedLine("unsupported CLIENT_TYPE_EXECUTABLE_PATH for client: /usr/bin/tool"));
    EXPECT_GT(posts, before);
    EXPECT_TRUE(terminated.empty());
}

// A discovery that fails, or never answers within its bound, deletes no client row.
TEST_F(PRVDSyncAccessChangesTest, AFailedOrSilentDiscoveryDeletesNoClientRows) {
    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.dial', 0, 1, 1, NULL, NULL)");
    plugIns = {std::make_shared<gj::GJPlugIn>(gj::GJPlugInRecord{
        "com.dial.ext", "/p", "com.dial", "/a", {{"DQAppBundleIdentifier", "com.dial"}}})};
    discoveryError = platform::Error::posix(EIO, "broken");
    changes.grantd_slave_sync_delete_all_synced_state();
    EXPECT_EQ(count("SELECT COUNT(*) FROM access"), 1);
    EXPECT_TRUE(loggedLine("Discovery of plugins fails: "));

    answers = false;
    auto clock = platform::Clock::installManual();
    std::thread reset([&] { changes.grantd_slave_sync_delete_all_synced_state(); });
    clock->waitForTimedWaiters(1);
    clock->advance(grantd::PRVDSyncAccessChanges::kDiscoveryWait);
    reset.join();
    EXPECT_EQ(count("SELECT COUNT(*) FROM access"), 1);
    EXPECT_TRUE(loggedLine("Discovery of plugins fails: no answer in time"));
}

TEST_F(PRVDSyncAccessChangesTest, TheSyncVersionIsReadOnceAndWrittenWhenItChanges) {
    EXPECT_EQ(changes.grantd_sync_get_version(), 0);
    exec("INSERT INTO admin VALUES ('sync_version', 7)");
    EXPECT_EQ(changes.grantd_sync_get_version(), 0); // read once
    changes.grantd_sync_set_version(3);
    EXPECT_EQ(changes.grantd_sync_get_version(), 3);
    EXPECT_EQ(count("SELECT value FROM admin WHERE key = 'sync_version'"), 3);
    EXPECT_TRUE(loggedLine("Changing sync version from 0 to 3"));
}

// A fatal bind on the database queue while another queue waits on that statement: the
// shutdown hook, which needs that other queue, gets its bounded wait, then the process ends.
TEST(PRVDatabaseFatalTest, AFatalBindAbortsAfterABoundedShutdownWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir home{"grantd-fatal"};
    auto fatalWhileWaited = [&] {
        platform::Clock::setScaleForTesting(0.001);
        grantd::PRVDatabase db(home.path(), platform::dispatch::Queue::serial("db"), {});
        auto controller = platform::dispatch::Queue::serial("controller");
        db.setWillShutdown([controller] { controller->sync([] {}); }, std::chrono::seconds(5));
        controller->sync([&] {
            db.db_eval(
                "SELECT NULL FROM access_overrides WHERE service = ?",
                [&](sqlite3_stmt* s) { db.bindText(s, 10, "x"); }, nullptr, 0);
        });
    };
    EXPECT_DEATH(fatalWhileWaited(), "willShutdown did not finish in time");
    auto fatalWithAFreeQueue = [&] {
        grantd::PRVDatabase db(home.path(), platform::dispatch::Queue::serial("db"), {});
        db.setWillShutdown([] { std::fprintf(stderr, "saved the pending state\n"); },
                           std::chrono::seconds(5));
        db.db_eval(
            "SELECT NULL FROM access_overrides WHERE service = ?",
            [&](sqlite3_stmt* s) { db.bindText(s, 10, "x"); }, nullptr, 0);
    };
    EXPECT_DEATH(fatalWithAFreeQueue(), "saved the pending state");
}

} // namespace
